#include "console/run_environment.h"

#include <cstdio>

namespace {

ConsoleFacts g_console;

// Standard output unbuffered: a line reaches the console (or a log that also takes standard error)
// in the order it was printed, before any error line that follows it.
void UnbufferStandardOutput()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

}  // namespace

const ConsoleFacts& RunConsole()
{
    return g_console;
}

void SetRunConsole(const ConsoleFacts& facts)
{
    g_console = facts;
}

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <mmsystem.h>

namespace {

bool g_timerRaised = false;
HANDLE g_input = INVALID_HANDLE_VALUE;
DWORD g_inputMode = 0;
volatile LONG g_inputModeChanged = 0;

ConsoleFacts ProbeConsole()
{
    ConsoleFacts facts;
    DWORD mode = 0;
    facts.outputIsConsole = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    DWORD processes[4];
    facts.consoleProcesses = GetConsoleProcessList(processes, 4);
    facts.inputIsConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    return facts;
}

void RestoreInputMode()
{
    if (InterlockedExchange(&g_inputModeChanged, 0) != 0)
        SetConsoleMode(g_input, static_cast<DWORD>(InputModeToRestore(g_inputMode)));
}

// Ctrl-C, Ctrl-Break and a closed window end the process without passing through main's end.
BOOL WINAPI RestoreOnConsoleEvent(DWORD)
{
    RestoreInputMode();
    return FALSE;  // the default handling ends the process as before
}

void TurnQuickEditOff()
{
    g_input = GetStdHandle(STD_INPUT_HANDLE);
    if (!InputIsTyped(g_console) || !GetConsoleMode(g_input, &g_inputMode))
        return;
    const DWORD runMode = static_cast<DWORD>(InputModeForRun(g_inputMode));
    if (runMode == g_inputMode)
        return;
    SetConsoleCtrlHandler(RestoreOnConsoleEvent, TRUE);
    if (SetConsoleMode(g_input, runMode))
        g_inputModeChanged = 1;
}

}  // namespace

void UseBinaryStandardStreams()
{
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void BeginRunEnvironment()
{
    UseBinaryStandardStreams();
    UnbufferStandardOutput();
    g_console = ProbeConsole();
    TurnQuickEditOff();
    // The default tick of about 15.6 ms would stretch every 5 ms pause to three times its length.
    g_timerRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
}

void EndRunEnvironment()
{
    RestoreInputMode();
    SetConsoleCtrlHandler(RestoreOnConsoleEvent, FALSE);
    if (g_timerRaised)
        timeEndPeriod(1);
    g_timerRaised = false;
}

void DiscardTypedInput()
{
    if (InputIsTyped(g_console))
        FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
}

#else
#include <termios.h>
#include <unistd.h>

void UseBinaryStandardStreams()
{
}

void BeginRunEnvironment()
{
    UnbufferStandardOutput();
    g_console.inputIsTerminal = isatty(STDIN_FILENO) == 1;
}

void EndRunEnvironment()
{
}

void DiscardTypedInput()
{
    if (InputIsTyped(g_console))
        tcflush(STDIN_FILENO, TCIFLUSH);
}

#endif
