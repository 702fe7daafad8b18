#include "app/stop_lines.h"

const char* const kOpenErrorLine =
    "ERROR: Could not open device. Make sure unit is powered on and USB cable is connected\r\n";
// Another copy may be writing the board: the technician must wait, not go to the cables.
const char* const kInUseLine = "ERROR: The unit is in use by another program. Wait until it has finished.\r\n";
const char* const kConfigureErrorLine = "ERROR: Could not configure device.\r\n";
const char* const kNoBoardLine = "Cannot connect to the VORNIC. Make sure to connect power cable and USB cable\n";
// Guessing the variant could write the other board's firmware, so an unreadable latch ends the run.
const char* const kLatchErrorLine = "ERROR: Could not read the board variant from the bridge.\r\n";
