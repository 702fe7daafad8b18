// The claim on Linux: an exclusive flock on the bridge's hidraw node. It belongs to the open file
// description, so another open of the node (in this process or another) cannot take it.
#include "hidsmbus/bridge_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

struct BridgeLock {
    int fd = -1;
};

BridgeLockResult TakeBridgeLock(const std::string& path, BridgeLock** lock)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return kBridgeLockFailed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool inUse = errno == EWOULDBLOCK;
        close(fd);
        return inUse ? kBridgeLockInUse : kBridgeLockFailed;
    }
    *lock = new BridgeLock{fd};
    return kBridgeLockTaken;
}

void ReleaseBridgeLock(BridgeLock* lock)
{
    if (lock == nullptr)
        return;
    close(lock->fd);
    delete lock;
}
