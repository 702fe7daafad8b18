// The claim on Windows: a named mutex in the Global\ namespace, keyed by the device path, so that it
// holds across the sessions of one PC. Wine does not enforce share modes on HID devices; the mutex
// is what keeps a second copy out there.
#include "hidsmbus/bridge_lock.h"

#include <windows.h>

struct BridgeLock {
    HANDLE mutex = nullptr;
};

namespace {

// Object names take no backslash after the namespace, and device paths differ only in case.
std::string MutexName(const std::string& path)
{
    std::string name = "Global\\vornic-bridge-";
    for (char c : path)
        name.push_back(c == '\\' ? '/' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return name;
}

}  // namespace

BridgeLockResult TakeBridgeLock(const std::string& path, BridgeLock** lock)
{
    HANDLE mutex = CreateMutexA(nullptr, TRUE, MutexName(path).c_str());
    if (mutex == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED ? kBridgeLockInUse : kBridgeLockFailed;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return kBridgeLockInUse;
    }
    *lock = new BridgeLock{mutex};
    return kBridgeLockTaken;
}

void ReleaseBridgeLock(BridgeLock* lock)
{
    if (lock == nullptr)
        return;
    ReleaseMutex(lock->mutex);
    CloseHandle(lock->mutex);
    delete lock;
}
