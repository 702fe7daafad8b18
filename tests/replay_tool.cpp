// Replays captured runs, for scripts that keep them (the test machine keeps one per scenario):
//   vornic-replay DIR...   each DIR as tests/captures holds them (bus.pcap, out, err, status, note);
//                          prints "PASS replay <build> <scenario>" or "FAIL replay <build> <scenario>:
//                          <first difference>" for each, and exits 1 when any failed.
#include "tests/captured_runs.h"

#include <cstdio>

int main(int argc, char** argv)
{
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        CapturedRun captured;
        std::string problem;
        if (LoadCapturedRun(argv[i], &captured, &problem))
            problem = ReplayCapturedRun(captured);
        const char* build = captured.windows ? "windows" : "linux";
        if (problem.empty()) {
            std::printf("PASS replay %s %s\n", build, captured.scenario.c_str());
        } else {
            std::printf("FAIL replay %s %s: %s\n", build,
                        captured.scenario.empty() ? argv[i] : captured.scenario.c_str(), problem.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
