#include "station/quit_key.h"

#include "station/stop_request.h"

#include <atomic>
#include <io.h>
#include <thread>
#include <windows.h>

namespace {

// How often the watcher looks whether it is still wanted.
constexpr DWORD kLookMs = 100;

}  // namespace

struct QuitKey::Watch {
    HANDLE console = INVALID_HANDLE_VALUE;
    std::atomic<bool> done{false};
    std::thread thread;
};

// The console's input records are read as they are, so its modes stay as they were: Ctrl-C still
// comes as a console event, and nothing is echoed.
QuitKey::QuitKey(int input, unsigned run)
{
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(input));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || GetConsoleMode(console, &mode) == 0)
        return;
    watch_ = std::make_unique<Watch>();
    watch_->console = console;
    watch_->thread = std::thread([watch = watch_.get(), run] {
        while (!watch->done) {
            if (WaitForSingleObject(watch->console, kLookMs) != WAIT_OBJECT_0)
                continue;
            INPUT_RECORD record = {};
            DWORD got = 0;
            if (ReadConsoleInputW(watch->console, &record, 1, &got) == 0 || got == 0)
                break;
            if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
                IsQuitKey(record.Event.KeyEvent.uChar.UnicodeChar))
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
}
