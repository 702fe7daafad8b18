/*
 * Decides from the program's arguments whether the run prints help, prints the version or updates
 * the board, and holds the help text. The arguments are scanned in order, the first recognised one
 * wins and any other is passed over.
 */
#include "app/command_line.h"

// Printed to standard output on a help request; a POSIX shell keeps 8 bits of the status, which
// turns -1 into 255.
const char* const kUpdaterUsage =
    "Usage: vornic-update\n"
    "       vornic-update --help | --version\n"
    "\n"
    "Writes new firmware into the VORNIC board of the unit attached through its USB\n"
    "bridge (CP2112, USB 10c4:1a22). Run it in the folder that holds the image files:\n"
    "it reads DATA.bin (board variant 1) or DATA1.bin (variant 2), whichever the unit\n"
    "needs, from the current folder, writes it to the board and asks you to\n"
    "power-cycle the unit. It takes no other arguments and reads no settings.\n"
    "\n"
    "vornic-info shows what is attached and what vornic-update would do; it writes\n"
    "nothing. What each message means and what to do next: the guide, TROUBLESHOOTING\n"
    "in the Windows zip, /usr/share/doc/vornic-update/troubleshooting.md on Linux.\n"
    "\n"
    "Exit status: 0 after a completed update, -1 (255 in a POSIX shell) after any\n"
    "failure.\n";

CommandLineRequest ReadCommandLine(const std::vector<std::string>& arguments)
{
    // Scanned left to right: for {"x", "--version", "-h"} the result is Version, because "x" is
    // skipped and --version comes before -h.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h" || argument == "/?")
            return CommandLineRequest::Help;
        if (argument == "--version")
            return CommandLineRequest::Version;
    }
    // No arguments, or only unrecognised ones, mean an update.
    return CommandLineRequest::Update;
}
