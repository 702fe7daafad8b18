#include "station/quit_key.h"

#include "station/stop_request.h"

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// How often the watcher looks whether it is still wanted.
constexpr int kLookMs = 100;

}  // namespace

struct QuitKey::Watch {
    int input = -1;
    termios saved = {};
    std::atomic<bool> done{false};
    std::thread thread;
};

QuitKey::QuitKey(int input, unsigned run)
{
    termios saved = {};
    if (isatty(input) == 0 || tcgetattr(input, &saved) != 0)
        return;
    // Key by key and without echo; Ctrl-C still raises SIGINT (ISIG stays).
    termios keys = saved;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(input, TCSANOW, &keys) != 0)
        return;
    watch_ = std::make_unique<Watch>();
    watch_->input = input;
    watch_->saved = saved;
    watch_->thread = std::thread([watch = watch_.get(), run] {
        while (!watch->done) {
            pollfd ready = {watch->input, POLLIN, 0};
            if (poll(&ready, 1, kLookMs) <= 0)
                continue;
            char key = 0;
            const ssize_t got = read(watch->input, &key, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;  // the terminal went away: nothing more will be typed
            if (IsQuitKey(key))
                OnStopEventOfRun(run, StopEvent::Quit);
        }
    });
}

QuitKey::~QuitKey()
{
    if (!watch_)
        return;
    watch_->done = true;
    watch_->thread.join();
    tcsetattr(watch_->input, TCSANOW, &watch_->saved);
}
