/*
 * Holds vornic-info's usage text and turns its argument list into InfoOptions, leaving RunInfo to
 * decide what wins: an unknown argument first, then --help, then --version.
 */
#include "info/options.h"

// The exit statuses listed here are the values of InfoStatus in info_facts.h; they must change
// together.
const char* const kInfoUsage =
    "Usage: vornic-info [--json] [--timing]\n"
    "       vornic-info --help | --version\n"
    "\n"
    "Lists every attached CP2112 bridge (USB 10c4:1a22) in the order vornic-update sees them, says\n"
    "which one vornic-update would open, and for each bridge it can open: the chip's part number and\n"
    "version, the board's state (running firmware M.m, waiting in its bootloader, or not answering),\n"
    "the latch value, the board variant and the image file vornic-update would take, and whether that\n"
    "file is in the current folder and fit to be written; then what vornic-update would do now: update\n"
    "the unit (from which firmware to which, with which file, taking how long at least), or stop before\n"
    "writing, with the line it would print. It writes nothing to any board, and leaves alone a bridge\n"
    "that another program is using.\n"
    "\n"
    "  --json     the same as one JSON document, for scripts\n"
    "  --timing   also the bridge's report lengths and timed register reads (send us the output of\n"
    "             vornic-info --timing --json from a bench with a real unit)\n"
    "  --help     this text\n"
    "  --version  the program's version\n"
    "\n"
    "Exit status:\n"
    "  0  every attached bridge was read, and vornic-update would update the unit it opens\n"
    "  1  usage error\n"
    "  2  no bridge is attached\n"
    "  3  a bridge could not be opened (in use, no permission, other) or set up\n"
    "  4  vornic-update would stop without writing (the verdict says why)\n";

InfoOptions ParseInfoOptions(const std::vector<std::string>& arguments)
{
    InfoOptions options;
    // Only exact matches count, so "--JSON" or "--json=1" is unknown; repeats are harmless, order
    // does not matter, and of several unknown arguments only the first is kept, for the error
    // message.
    for (const std::string& argument : arguments) {
        if (argument == "--help")
            options.help = true;
        else if (argument == "--version")
            options.version = true;
        else if (argument == "--json")
            options.json = true;
        else if (argument == "--timing")
            options.timing = true;
        else if (options.unknown.empty())
            options.unknown = argument;
    }
    return options;
}
