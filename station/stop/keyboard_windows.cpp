#include "station/stop/keyboard.h"

#include <io.h>
#include <windows.h>

namespace {

// The console's input records are read as they are, so its modes stay as they were: Ctrl-C still
// comes as a console event, and nothing is echoed.
class ConsoleKeys final : public Keyboard {
public:
    explicit ConsoleKeys(HANDLE console) : console_(console) {}

    int NextKey(int waitMs) override
    {
        if (WaitForSingleObject(console_, static_cast<DWORD>(waitMs)) != WAIT_OBJECT_0)
            return kNoKey;
        INPUT_RECORD record = {};
        DWORD got = 0;
        if (ReadConsoleInputW(console_, &record, 1, &got) == 0 || got == 0)
            return kGone;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown)
            return kNoKey;
        return record.Event.KeyEvent.uChar.UnicodeChar;
    }

private:
    HANDLE console_;
};

}  // namespace

std::unique_ptr<Keyboard> Keyboard::Open(int input)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands its descriptors' handles over as integers.
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(input));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || GetConsoleMode(console, &mode) == 0)
        return nullptr;
    return std::make_unique<ConsoleKeys>(console);
}
