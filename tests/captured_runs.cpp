#include "tests/captured_runs.h"

#include "app/updater.h"
#include "clock/virtual_clock.h"
#include "info/info_run.h"
#include "tests/replay_face/replay.h"
#include "tests/scenario_check.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

namespace {

// "key: value" from the note's lines; empty when the key is not there.
std::string NoteValue(const std::string& note, const std::string& key)
{
    std::istringstream lines(note);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + ": ", 0) == 0)
            return line.substr(key.size() + 2);
    }
    return "";
}

bool MachineField(const std::string& key)
{
    static const char* const fields[] = {"path", "manufacturer", "product", "reportDescriptorLength"};
    return std::find(std::begin(fields), std::end(fields), key) != std::end(fields) ||
           (key.size() > 2 && key.compare(key.size() - 2, 2, "Us") == 0);
}

std::string JsonDifference(const nlohmann::json& captured, const nlohmann::json& replayed, const std::string& at)
{
    if (captured.type() != replayed.type())
        return at + ": captured " + captured.dump() + ", replayed " + replayed.dump();
    if (captured.is_object()) {
        // A program that found no port (Wine) gave the device path as its slot: nothing to compare.
        const bool noPort = captured.value("slotIsDevicePath", false);
        for (const auto& [key, value] : captured.items()) {
            if (!replayed.contains(key))
                return at + "/" + key + ": not in the replayed run";
            if (MachineField(key) || (noPort && (key == "slot" || key == "slotIsDevicePath")))
                continue;
            std::string difference = JsonDifference(value, replayed[key], at + "/" + key);
            if (!difference.empty())
                return difference;
        }
        return replayed.size() == captured.size() ? "" : at + ": the replayed run has other fields";
    }
    if (captured.is_array()) {
        if (captured.size() != replayed.size())
            return at + ": " + std::to_string(captured.size()) + " elements captured, " +
                   std::to_string(replayed.size()) + " replayed";
        for (size_t i = 0; i < captured.size(); ++i) {
            std::string difference = JsonDifference(captured[i], replayed[i], at + "/" + std::to_string(i));
            if (!difference.empty())
                return difference;
        }
        return "";
    }
    return captured == replayed ? "" : at + ": captured " + captured.dump() + ", replayed " + replayed.dump();
}

}  // namespace

std::vector<std::string> CapturedRunFolders()
{
    std::vector<std::string> folders;
    for (const auto& build : std::filesystem::directory_iterator(VORNIC_CAPTURES)) {
        if (!build.is_directory())
            continue;
        for (const auto& run : std::filesystem::directory_iterator(build.path())) {
            if (std::filesystem::exists(run.path() / "bus.pcap"))
                folders.push_back(run.path().string());
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

bool LoadCapturedRun(const std::string& folder, CapturedRun* run, std::string* problem)
{
    std::string note, status;
    if (!ReadWholeFile(folder + "/note", &note) || !ReadWholeFile(folder + "/out", &run->out) ||
        !ReadWholeFile(folder + "/err", &run->err) || !ReadWholeFile(folder + "/status", &status)) {
        *problem = folder + ": a note, out, err or status file is missing";
        return false;
    }
    run->folder = folder;
    run->scenario = NoteValue(note, "scenario");
    run->windows = NoteValue(note, "build") == "windows";
    run->status = std::atoi(status.c_str());
    std::vector<UsbPacket> packets;
    // A capture begun after the plug holds no descriptor that says which device is the bridge: its
    // note names the device address instead.
    const auto device = static_cast<uint16_t>(std::atoi(NoteValue(note, "device").c_str()));
    if (!ReadUsbCapture(folder + "/bus.pcap", &packets, problem) ||
        !FindBridgeExchanges(packets, device, &run->bridge, problem))
        return false;
    // Where the bridge hung, as the kernel of the machine that took the capture named the port;
    // "device path" where it named none (the replay's own path then stands in).
    const std::string slot = NoteValue(note, "slot");
    run->bridge.slotIsPath = slot == "device path";
    run->bridge.slot = run->bridge.slotIsPath ? "" : slot;
    return true;
}

ReplayedRun ReplayScenario(const RunScenario& scenario, const CapturedBridge& bridge)
{
    ScratchFolder folder;
    if (!scenario.imageName.empty())
        folder.Write(scenario.imageName, ScenarioImage(scenario));
    VirtualClockReset();
    ReplayStart(bridge);
    ReplayedRun replayed;
    if (IsInfoScenario(scenario)) {
        const std::vector<std::string> arguments = ArgumentWords(scenario.infoArguments);
        replayed.run = Capture([&arguments] { return RunInfo(arguments); });
    } else {
        const std::vector<std::string> arguments = ArgumentWords(scenario.arguments);
        replayed.run = Capture([&arguments] { return RunUpdaterProgram(arguments); });
    }
    replayed.run.status &= 0xFF;
    replayed.difference = ReplayEnd();
    return replayed;
}

std::string CapturedRunMismatch(const CapturedRun& captured, const ToolRun& replayed, bool info)
{
    std::string difference;
    if (captured.status != replayed.status)
        difference =
            "status: captured " + std::to_string(captured.status) + ", replayed " + std::to_string(replayed.status);
    AddDifference(difference, StreamDifference("standard error", captured.err, replayed.err, "captured", "replayed"));
    if (!info) {
        AddDifference(difference,
                      StreamDifference("standard output", captured.out, replayed.out, "captured", "replayed"));
        return difference;
    }
    const nlohmann::json capturedJson = nlohmann::json::parse(captured.out, nullptr, false);
    const nlohmann::json replayedJson = nlohmann::json::parse(replayed.out, nullptr, false);
    if (capturedJson.is_discarded() || replayedJson.is_discarded())
        AddDifference(difference, "standard output: not JSON");
    else
        AddDifference(difference, JsonDifference(capturedJson, replayedJson, "JSON "));
    return difference;
}

std::string ReplayCapturedRun(const CapturedRun& captured, ReplayedRun* replayed)
{
    const RunScenario* scenario = FindRunScenario(captured.scenario);
    if (scenario == nullptr)
        return captured.folder + ": its note names no scenario \"" + captured.scenario + "\" of the table";
    ReplayedRun run = ReplayScenario(*scenario, captured.bridge);
    std::string problem = run.difference;
    AddDifference(problem, CapturedRunMismatch(captured, run.run, IsInfoScenario(*scenario)));
    if (replayed != nullptr)
        *replayed = std::move(run);
    return problem;
}
