#include "station/stop/stop_signals.h"

#include "station/stop/stop_request.h"

#include <windows.h>

#include <atomic>

namespace {

// Windows ends the process a few seconds after a close, log-off or shutdown event's handler returns
// (or when it takes too long): the handler holds on until the station has written its records.
constexpr DWORD kCloseGraceMs = 4500;
constexpr DWORD kCloseCheckMs = 50;
std::atomic<bool> g_running{false};

BOOL WINAPI OnConsoleEvent(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        OnStopEvent(StopEvent::Interrupt);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        OnStopEvent(StopEvent::HangUp);
        for (DWORD waited = 0; g_running.load() && waited < kCloseGraceMs; waited += kCloseCheckMs)
            Sleep(kCloseCheckMs);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

StopSignals::StopSignals()
{
    g_running.store(true);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_running.store(false);
}

int DeliverConsoleEvent(unsigned long type)
{
    return OnConsoleEvent(type);
}
