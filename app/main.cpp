/*
 * Hands every argument after the program name to the updater inside a prepared run environment.
 */
#include "app/updater.h"
#include "console/run_environment.h"

int main(int argc, char** argv)
{
    BeginRunEnvironment();
    const int status = RunUpdaterProgram(std::vector<std::string>(argv + 1, argv + argc));
    EndRunEnvironment();
    return status;
}
