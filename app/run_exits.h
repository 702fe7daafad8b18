#pragma once
// The run's ways out.

// The common failure exit: the message on standard error, close the bridge, pause. Returns -1.
int FailRun(const char* message);

// The failure exit that does not wait for a key: the message, close the bridge, -1. In a console
// window that closes with the run it waits all the same, so the lines can be read.
int FailRunAtOnce(const char* message);
