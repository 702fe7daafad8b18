#pragma once
// A record the station has shown must outlive a power cut: written through to the disk, not only to
// the system's cache.
#include <cstdio>

// Flushes `file` and has the system write it through to the disk; false when either fails.
bool SyncToDisk(std::FILE* file);
