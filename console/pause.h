#pragma once
// The pause at the end of a run.

// Prints the closing prompt and waits for one character (returns at once at end of input). What
// was typed at a console or terminal before the prompt does not count.
void PauseBeforeExit();
