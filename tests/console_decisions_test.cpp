// What the run makes of its console, from faked answers of the system.
#include "console/console_decisions.h"

#include <gtest/gtest.h>

namespace {

// Builds the facts as the system would report them. A process count of 0 is what the "could not be
// had" case passes, and the Linux cases pass it too.
ConsoleFacts Facts(bool outputIsConsole, unsigned long processes, bool inputIsConsole, bool inputIsTerminal)
{
    ConsoleFacts facts;
    facts.outputIsConsole = outputIsConsole;
    facts.consoleProcesses = processes;
    facts.inputIsConsole = inputIsConsole;
    facts.inputIsTerminal = inputIsTerminal;
    return facts;
}

// In this table a console counts as ours alone only when output goes to a console and exactly one
// process shares it, whatever the input. Input counts as typed when it is a console or a terminal.
TEST(ConsoleDecisions, OnlyAConsoleWindowOfThisRunAloneCountsAsOurs)
{
    struct Case {
        const char* name;
        ConsoleFacts facts;
        bool oursAlone;
        bool inputTyped;
    };
    const Case cases[] = {
        {"double-clicked: a window of its own", Facts(true, 1, true, false), true, true},
        {"from a Command Prompt", Facts(true, 2, true, false), false, true},
        {"from a Command Prompt into a log file", Facts(false, 2, true, false), false, true},
        {"output piped, own console", Facts(false, 1, true, false), false, true},
        {"output to a console, input redirected", Facts(true, 1, false, false), true, false},
        {"the process list could not be had", Facts(true, 0, true, false), false, true},
        {"Linux terminal", Facts(false, 0, false, true), false, true},
        {"Linux, input piped", Facts(false, 0, false, false), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConsoleIsOursAlone(c.facts), c.oursAlone) << c.name;
        EXPECT_EQ(InputIsTyped(c.facts), c.inputTyped) << c.name;
    }
}

TEST(ConsoleDecisions, QuickEditIsOffForTheRunAndComesBackAsItWas)
{
    constexpr unsigned long kLineInput = 0x0002, kEchoInput = 0x0004, kInsertMode = 0x0020;
    const unsigned long windows10Default = 0x01F7;  // QuickEdit, insert, extended flags and more
    // With the extended flags already set, the run's mode only clears QuickEdit, and the mode to
    // restore is the one read.
    EXPECT_EQ(InputModeForRun(windows10Default), windows10Default & ~kQuickEditMode);
    EXPECT_EQ(InputModeToRestore(windows10Default), windows10Default);

    // A console reporting its mode without the extended flags: QuickEdit is cleared only with them
    // set, and given back only with them set too.
    const unsigned long bare = kLineInput | kEchoInput | kInsertMode | kQuickEditMode;
    // Without the extended flags, the run's mode adds them so that clearing QuickEdit takes hold.
    // The mode to restore adds them too, so the QuickEdit bit it carries is given back.
    EXPECT_EQ(InputModeForRun(bare), kLineInput | kEchoInput | kInsertMode | kExtendedFlags);
    EXPECT_EQ(InputModeToRestore(bare), bare | kExtendedFlags);

    const unsigned long quickEditOff = kLineInput | kEchoInput | kExtendedFlags;
    EXPECT_EQ(InputModeForRun(quickEditOff), quickEditOff);
    // A console with QuickEdit already off keeps its mode for the run, and restoring does not turn
    // QuickEdit on.
    EXPECT_EQ(InputModeToRestore(quickEditOff) & kQuickEditMode, 0u);
}

}  // namespace
