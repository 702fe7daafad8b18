#pragma once
// A terminal's (or console's) keys, one at a time: the OS's part of the quit key (quit_key.h).
#include <memory>

class Keyboard {
public:
    static constexpr int kNoKey = -1;  // nothing typed within the wait
    static constexpr int kGone = -2;   // the terminal went away: nothing more will be typed

    // The keys typed at `input` (a file descriptor), or nullptr when it is not a terminal or a
    // console. On a terminal, input is taken key by key without echo until the object ends.
    static std::unique_ptr<Keyboard> Open(int input);

    virtual ~Keyboard() = default;
    Keyboard() = default;
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // The next key typed within `waitMs`, kNoKey, or kGone.
    virtual int NextKey(int waitMs) = 0;
};
