#pragma once
// The one way a station is asked to stop, whatever asked: Ctrl-C, the quit key, the console's close
// or log-off events, SIGTERM or SIGHUP. It only sets a level, so a signal handler may call it.
// Unit threads read the level: at Finish no new update starts and the running ones go on; at
// Abandon the running ones stop between blocks and are never sent ExitBootloader.
enum class StopLevel { None = 0, Finish = 1, Abandon = 2 };

enum class StopEvent {
    Interrupt,  // Ctrl-C, Ctrl-Break: the first one finishes, a second one abandons
    Terminate,  // SIGTERM: finish
    HangUp,     // SIGHUP, the console window closed, the user logging off: abandon
    Quit,       // the quit key, a supervising program's "quit" line or the end of its input: finish
};

// Raises the level as `event` asks; never lowers it. Safe in a signal handler.
void OnStopEvent(StopEvent event);

StopLevel CurrentStopLevel();

// Back to None, when a station starts. Returns the number of this run, for an event that may come
// late from a thread of its own (the supervisor's input).
unsigned ResetStopLevel();

// OnStopEvent, but only while `run` is still the current run.
void OnStopEventOfRun(unsigned run, StopEvent event);
