#pragma once
// A claim on one bridge for as long as a program has it open, so that two copies of our tools never
// talk to one bridge at once. Windows shares a HID device between openers and hidraw gives each
// opener its own copy of every input report: neither keeps a second program out by itself. The
// operating system drops the claim when the process ends, however it ends.
#include <string>

struct BridgeLock;

enum BridgeLockResult { kBridgeLockTaken, kBridgeLockInUse, kBridgeLockFailed };

// Takes the claim on the bridge at `path` (the path its HID listing gives). kBridgeLockInUse when
// another holder has it; kBridgeLockFailed when it cannot be taken at all (no such node, no access).
BridgeLockResult TakeBridgeLock(const std::string& path, BridgeLock** lock);

// Gives it back; null is harmless.
void ReleaseBridgeLock(BridgeLock* lock);
