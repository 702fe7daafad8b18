#pragma once
// The pause at the end of a run, the same for both programs.
#include <cstdio>

// Prints the closing prompt on `prompt` (standard output; standard error where standard output
// carries a document) and waits for one character (returns at once at end of input). What was typed
// at a console or terminal before the prompt does not count.
void PauseBeforeExit(std::FILE* prompt);

// The same, but only in a console window whose only process is this run: Windows closes it when the
// run ends, taking the last lines with it. Anywhere else the run ends at once.
void PauseIfConsoleIsOursAlone(std::FILE* prompt);
