#include "app/run_environment.h"
#include "app/updater.h"

int main(int argc, char** argv)
{
    BeginRunEnvironment();
    const int status = RunUpdaterProgram(std::vector<std::string>(argv + 1, argv + argc));
    EndRunEnvironment();
    return status;
}
