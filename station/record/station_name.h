#pragma once
// The bench's name for the log when none is given: the computer's name.
#include <string>

std::string DefaultStationName();
