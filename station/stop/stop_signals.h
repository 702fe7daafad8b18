#pragma once
// The system's ways of asking a running station to stop, each sent down the one stop path
// (stop_request.h): on Linux SIGINT, SIGTERM and SIGHUP; on Windows the console's Ctrl-C and
// Ctrl-Break, its window closing, the user logging off and the system shutting down.
class StopSignals {
public:
    // Takes the signals or console events over for as long as the object lives. A signal ignored
    // when the station starts (SIGHUP under nohup) stays ignored: it was ignored on purpose.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

// A closed output (the reader of a pipe gone: `| head`, a stopped tee, a supervisor that died) ends
// only the lines, never the station: writes to it fail, and the units finish and are recorded. For
// as long as the object lives. (On Linux the write would raise SIGPIPE; Windows raises nothing.) A
// standard stream not open at all (`>&-`) is opened on the null device first, so that no file the
// station opens (the log, a bridge's node) takes its number and receives the lines.
class ClosedOutputKeepsRunning {
public:
#ifdef _WIN32
    ClosedOutputKeepsRunning() = default;  // a write to a closed pipe fails there without a signal
    ~ClosedOutputKeepsRunning() = default;
#else
    ClosedOutputKeepsRunning();
    ~ClosedOutputKeepsRunning();
#endif
    ClosedOutputKeepsRunning(const ClosedOutputKeepsRunning&) = delete;
    ClosedOutputKeepsRunning& operator=(const ClosedOutputKeepsRunning&) = delete;
};

#ifdef _WIN32
// The console control handler as Windows calls it, for the suite to deliver an event (CTRL_C_EVENT,
// ...) the way Windows does. What the handler returned.
int DeliverConsoleEvent(unsigned long type);
#endif
