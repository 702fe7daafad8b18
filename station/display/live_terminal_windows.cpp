/*
 * Turns on ANSI processing for the console behind standard error or standard output and keeps its
 * old mode to give back. If any step fails, the lines stay plain at 80 columns. The width is the
 * visible window's span, with both edges counted.
 */
#include "station/display/live_terminal.h"

#include <windows.h>

LiveTerminal::LiveTerminal(std::FILE* output)
{
    const HANDLE console = GetStdHandle(output == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return;
    console_ = console;
    modeBefore_ = mode;
    // An older console that does not take the sequences keeps plain lines.
    if (!SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return;
    inPlace_ = true;
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (GetConsoleScreenBufferInfo(console, &info) && info.srWindow.Right > info.srWindow.Left)
        columns_ = static_cast<size_t>(info.srWindow.Right - info.srWindow.Left) + 1;
}

LiveTerminal::~LiveTerminal()
{
    // Only a console whose mode was changed gets its old mode back.
    if (!inPlace_)
        return;
    SetConsoleMode(static_cast<HANDLE>(console_), static_cast<DWORD>(modeBefore_));
}
