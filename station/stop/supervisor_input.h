#pragma once
// A program that supervises the station through its standard input (--supervised) stops it with a
// line "quit", or by closing that input: as a first Ctrl-C, no new update starts and the running
// ones finish.

// Whether `line` (with or without its line end) asks the station to stop.
bool IsQuitLine(const char* line);

// Reads standard input on a thread of its own for the station's run `run` (stop_request.h). The
// thread is left behind when the run ends, blocked on its read; what it meets then counts for nothing.
void WatchSupervisorInput(unsigned run);
