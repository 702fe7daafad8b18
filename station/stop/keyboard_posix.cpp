/*
 * Puts a terminal into key-by-key, no-echo mode and reads single bytes with a timeout; the saved
 * settings come back when the TerminalKeys object is destroyed.
 */
#include "station/stop/keyboard.h"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

class TerminalKeys final : public Keyboard {
public:
    TerminalKeys(int input, const termios& saved) : input_(input), saved_(saved) {}
    ~TerminalKeys() override { tcsetattr(input_, TCSANOW, &saved_); }
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    int NextKey(int waitMs) override
    {
        pollfd ready = {input_, POLLIN, 0};
        // A timeout and a poll error both count as nothing typed.
        if (poll(&ready, 1, waitMs) <= 0)
            return kNoKey;
        unsigned char key = 0;
        const ssize_t got = read(input_, &key, 1);
        // A read interrupted by a signal counts as no key; end of input (0 bytes) or any other
        // error means the terminal is gone.
        if (got < 0 && errno == EINTR)
            return kNoKey;
        return got == 1 ? key : kGone;
    }

private:
    int input_;
    termios saved_;
};

}  // namespace

std::unique_ptr<Keyboard> Keyboard::Open(int input)
{
    termios saved = {};
    if (isatty(input) == 0 || tcgetattr(input, &saved) != 0)
        return nullptr;
    // Key by key and without echo; Ctrl-C still raises SIGINT (ISIG stays).
    termios keys = saved;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With VMIN 1 and VTIME 0, a read waits for one byte, which poll has already seen to be ready.
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(input, TCSANOW, &keys) != 0)
        return nullptr;
    return std::make_unique<TerminalKeys>(input, saved);
}
