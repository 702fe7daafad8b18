/*
 * Runs vornic-info on argv past the program name, inside the run environment.
 */
#include "console/run_environment.h"
#include "info/info_run.h"

int main(int argc, char** argv)
{
    BeginRunEnvironment();
    const int status = RunInfo(std::vector<std::string>(argv + 1, argv + argc));
    EndRunEnvironment();
    return status;
}
