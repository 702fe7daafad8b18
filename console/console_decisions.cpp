/*
 * Pure decisions over console facts gathered elsewhere, so tests can hand in their own.
 */
#include "console/console_decisions.h"

bool ConsoleIsOursAlone(const ConsoleFacts& facts)
{
    return facts.outputIsConsole && facts.consoleProcesses == 1;
}

bool InputIsTyped(const ConsoleFacts& facts)
{
    return facts.inputIsConsole || facts.inputIsTerminal;
}

unsigned long InputModeForRun(unsigned long original)
{
    // Original 0x00E7 loses 0x0040 and keeps 0x0080, giving 0x00A7.
    return (original & ~kQuickEditMode) | kExtendedFlags;
}

unsigned long InputModeToRestore(unsigned long original)
{
    return original | kExtendedFlags;
}
