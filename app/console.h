#pragma once
// The run's ways out.

// Prints the closing prompt and waits for one character (returns at once at end of input). What
// was typed at a console or terminal before the prompt does not count.
void PauseBeforeExit();

// The common failure exit: the message on standard error, close the bridge, pause. Returns -1.
int FailRun(const char* message);

// The failure exit that does not wait for a key: the message, close the bridge, -1. In a console
// window that closes with the run it waits all the same, so the lines can be read.
int FailRunAtOnce(const char* message);
