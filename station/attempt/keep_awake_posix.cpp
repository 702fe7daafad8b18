#include "station/attempt/keep_awake.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// systemd-inhibit holds its lock for as long as the command it runs: here cat, reading the pipe we
// keep open. Closing our end, or our process ending in any way, ends cat and so the lock; nothing
// can outlive the station. The holder gets a process group of its own so that a Ctrl-C at the
// terminal, which lets the running updates finish, does not also end the lock under them.
KeepAwake::KeepAwake()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    char* const arguments[] = {const_cast<char*>("systemd-inhibit"),
                               const_cast<char*>("--what=sleep:idle"),
                               const_cast<char*>("--who=vornic-station"),
                               const_cast<char*>("--why=Units are being written"),
                               const_cast<char*>("--mode=block"),
                               const_cast<char*>("cat"),
                               nullptr};
    pid_t child = -1;
    const bool spawned = posix_spawnp(&child, "systemd-inhibit", &actions, &attributes, arguments, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (!spawned) {
        close(ends[1]);
        return;
    }
    holder_ = child;
    hold_ = ends[1];
}

KeepAwake::~KeepAwake()
{
    if (holder_ < 0)
        return;
    close(hold_);
    while (waitpid(holder_, nullptr, 0) < 0 && errno == EINTR) {}
}
