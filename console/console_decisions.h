#pragma once
// What the run makes of the console it was started on. Pure: the platform code in run_environment
// gathers the facts, and tests hand in their own.

// What the system said about the standard streams at the start of the run.
struct ConsoleFacts {
    bool outputIsConsole = false;        // Windows: GetConsoleMode on standard output succeeded
    unsigned long consoleProcesses = 0;  // Windows: GetConsoleProcessList's count (0 when it failed)
    bool inputIsConsole = false;         // Windows: GetConsoleMode on standard input succeeded
    bool inputIsTerminal = false;        // Linux: standard input is a terminal
};

// A console window whose only process is this run: Windows started it for us (a double-click) and
// closes it when we end, taking the last lines with it. A Command Prompt counts itself too.
bool ConsoleIsOursAlone(const ConsoleFacts& facts);

// Standard input is typed at a console or terminal (not piped or redirected), so what was typed
// during the run may be dropped before the closing prompt.
bool InputIsTyped(const ConsoleFacts& facts);

// Console input mode bits (the values of Windows' console API).
constexpr unsigned long kQuickEditMode = 0x0040;
constexpr unsigned long kExtendedFlags = 0x0080;

// The input mode while the run lasts: a mouse click would start a QuickEdit selection that holds
// the next write, and with it the transfer.
unsigned long InputModeForRun(unsigned long original);

// The mode that gives the console back as we found it: the QuickEdit bit is applied only with the
// extended flags set.
unsigned long InputModeToRestore(unsigned long original);
