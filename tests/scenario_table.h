#pragma once
// Whole runs of the tool, each with its unit, its image file and the exact result. One table for
// every face of the emulated unit: the suite runs each scenario in-process against the hidapi face
// (scenario_test.cpp), and scripts/test-vm.sh runs the shipped programs against the USB face in a
// test machine, through vornic-scenario (scenario_tool.cpp). The checks of a run: scenario_check.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One field of vornic-info's JSON: where (a JSON pointer, in which "key=value" picks the element of an
// array whose key has that value) and what it must hold: JSON text, or a shape: "<string>" (any
// non-empty string, for paths), "<number>" (any non-negative integer, for times and counts) or "<any>".
// `onWindows`, when not empty, is what the Windows build must give instead.
struct JsonField {
    std::string pointer;
    std::string expected;
    std::string onWindows{};
};

// A unit's settings, as VORNIC_EMU_BOARD, _VERSION, _LATCH and _FAULTS give them; empty: not set.
struct UnitSettings {
    std::string board;
    std::string version;
    std::string latch;
    std::string faults;
};

struct RunScenario {
    std::string name;
    // The unit, as VORNIC_EMU_BOARD, _VERSION, _LATCH and _FAULTS give it; empty: not set.
    std::string board;
    std::string version;
    std::string latch;
    std::string faults;
    // The image file in the working folder; no file when the name is empty.
    std::string imageName;
    size_t imageSize = 0;
    uint8_t versionByte = 0;
    // What the run must give: both streams byte for byte, the status as a shell sees it (255 for -1),
    // and how many leading bytes of the padded image the flash holds afterwards (the rest stays 0x00).
    std::string out;
    std::string err;
    int status = 0;
    size_t flashWritten = 0;
    bool onWindows = false;  // run by the Windows build in the test machine too
    // A second copy of the tool, started against the same bridge once the board has received the
    // first copy's EnterBootloader, and what it must give; it sends nothing to the bridge.
    bool secondCopy = false;
    std::string secondOut{};
    std::string secondErr{};
    int secondStatus = 0;
    // vornic-info runs instead of the updater, with these arguments (--json among them): its standard
    // output is checked field by field against `json`, its standard error byte for byte, and the board
    // must receive no write.
    std::string infoArguments{};
    std::vector<JsonField> json = {};
    // A second unit on a bridge of its own with a serial number, listed after the first: two boards.
    bool twoUnits = false;
    UnitSettings secondUnit = {};
    // Run by a user without access to the bridge's node (the test machine's Linux run); the suite
    // stands in for it with the unit's "access-denied" fault.
    bool unprivileged = false;
    // The updater's arguments, separated by spaces; none when empty.
    std::string arguments{};
    // The image file's whole content when it is not a firmware image made of imageSize and versionByte.
    std::vector<uint8_t> imageBytes = {};
    // A full-size update: the test machine also prints its duration against the sum of the pauses,
    // the gaps between data writes and, on Linux, the program's peak memory.
    bool measured = false;
};

// Whether the scenario runs vornic-info.
bool IsInfoScenario(const RunScenario& scenario);

// The words of a line of arguments (the updater's or vornic-info's).
std::vector<std::string> ArgumentWords(const std::string& line);

// The scenario's first (or only) unit.
UnitSettings ScenarioUnit(const RunScenario& scenario);

const std::vector<RunScenario>& RunScenarios();

// Null when there is no scenario of that name.
const RunScenario* FindRunScenario(const std::string& name);

// The scenario's image file content.
std::vector<uint8_t> ScenarioImage(const RunScenario& scenario);

// How many bridges the scenario attaches: 0 (none), 1, or 2 (two units, or the first without a serial
// number).
int ScenarioBridges(const RunScenario& scenario);
