#pragma once
// What the platform needs around a run so that the console shows exact bytes, pauses last what
// they say, and the technician gets to read the last lines. The one file of both programs that
// asks the OS about the console.
#include "console/console_decisions.h"

// Standard output and standard error carry bytes as they are ("\n" stays "\n", "\r\n" stays "\r\n").
void UseBinaryStandardStreams();

// Sets the run up (binary streams; on Windows a 1 ms timer resolution and QuickEdit off) and gives
// back what it took, the console's input mode included (also on Ctrl-C, Ctrl-Break or a closed window).
void BeginRunEnvironment();
void EndRunEnvironment();

// The facts of this run's console: found by BeginRunEnvironment; a test sets its own. Until either,
// nothing is a console.
const ConsoleFacts& RunConsole();
void SetRunConsole(const ConsoleFacts& facts);

// Drops what was typed at the console or terminal before now, so a stray Enter pressed during the
// run does not answer the closing prompt. Piped or redirected input is left alone.
void DiscardTypedInput();
