#pragma once
// At a terminal (or console) the station stops on a key as on a first Ctrl-C: Q starts no new update
// and lets the running ones finish. The keys are read one by one, without echo, for as long as the
// object lives; the terminal is then given back as it was.
#include "station/stop/keyboard.h"

#include <atomic>
#include <memory>
#include <thread>

// Whether `key` is the one that stops the station: q or Q.
inline bool IsQuitKey(int key)
{
    return key == 'q' || key == 'Q';
}

class QuitKey {
public:
    // Watches the keys typed at `input` (a file descriptor) for the station's run `run`
    // (stop_request.h); watches nothing when `input` is not a terminal or a console.
    QuitKey(int input, unsigned run);
    ~QuitKey();
    QuitKey(const QuitKey&) = delete;
    QuitKey& operator=(const QuitKey&) = delete;

    bool Watching() const { return keyboard_ != nullptr; }

private:
    std::unique_ptr<Keyboard> keyboard_;
    std::atomic<bool> done_{false};
    std::thread watcher_;
};
