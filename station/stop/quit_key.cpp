#include "station/stop/quit_key.h"

#include "station/stop/stop_request.h"

namespace {

// How long the watcher waits for a key before it looks whether it is still wanted.
constexpr int kLookMs = 100;

}  // namespace

QuitKey::QuitKey(int input, unsigned run) : keyboard_(Keyboard::Open(input))
{
    if (!keyboard_)
        return;
    watcher_ = std::thread([this, run] {
        while (!done_) {
            const int key = keyboard_->NextKey(kLookMs);
            if (key == Keyboard::kGone)
                break;
            if (IsQuitKey(key))
                OnStopEventOfRun(run, StopEvent::Quit);
        }
    });
}

QuitKey::~QuitKey()
{
    if (!keyboard_)
        return;
    done_ = true;
    watcher_.join();
}
