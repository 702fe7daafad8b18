#include "station/record/station_name.h"

#include <cstdlib>
#include <fstream>

std::string DefaultStationName()
{
    // Windows keeps the computer's name in the environment; Linux in /etc/hostname.
    if (const char* name = std::getenv("COMPUTERNAME"); name != nullptr && *name != '\0')
        return name;
    std::ifstream file("/etc/hostname");
    std::string name;
    std::getline(file, name);
    return name;
}
