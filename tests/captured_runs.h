#pragma once
// The captured runs of tests/captures: each folder holds a capture of the bridge's bus (bus.pcap),
// the run's standard output, standard error and status as they came (out, err, status), and a note
// of where it was taken whose first lines name the scenario (tests/scenario_table.h), the build and
// the program ("device: N" names the bridge's device address for a capture begun after the plug).
// scripts/refresh-captures.sh takes them anew in the test machine.
#include "tests/replay_face/bridge_exchanges.h"
#include "tests/scenario_table.h"
#include "tests/test_support.h"

#include <string>
#include <vector>

struct CapturedRun {
    std::string folder;
    std::string scenario;
    bool windows = false;  // taken with the Windows build
    std::string out;
    std::string err;
    int status = 0;
    CapturedBridge bridge;
};

// The folders of tests/captures that hold a capture, in name order.
std::vector<std::string> CapturedRunFolders();

// False, with the reason, when the folder's files are not all there or its capture does not read.
bool LoadCapturedRun(const std::string& folder, CapturedRun* run, std::string* problem);

// The scenario's program run against the replay of `bridge`, in a scratch folder that holds the
// scenario's image file; `difference` is the replay's first difference, empty when there was none.
struct ReplayedRun {
    ToolRun run;
    std::string difference;
};
ReplayedRun ReplayScenario(const RunScenario& scenario, const CapturedBridge& bridge);

// Empty when the replayed run ended as the captured one did: standard error and status byte for
// byte, and standard output byte for byte, or for vornic-info field by field but for the fields
// that depend on the machine or the platform's HID stack (paths, the device's strings as the stack
// names them, the descriptor's length where Windows does not give it, times). Otherwise the first
// difference.
std::string CapturedRunMismatch(const CapturedRun& captured, const ToolRun& replayed, bool info);

// The captured run replayed with the program its scenario names: empty when the program matched the
// capture and ended as the captured run did, otherwise the replay's difference and then the run's.
// `replayed`, when not null, receives the replayed run.
std::string ReplayCapturedRun(const CapturedRun& captured, ReplayedRun* replayed = nullptr);
