/*
 * Runs the station on the arguments after the program name, inside the run environment, and
 * returns its status.
 */
#include "console/run_environment.h"
#include "station/station_run.h"

int main(int argc, char** argv)
{
    BeginRunEnvironment();
    const int status = RunStation(std::vector<std::string>(argv + 1, argv + argc));
    EndRunEnvironment();
    return status;
}
