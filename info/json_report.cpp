/*
 * Builds vornic-info's JSON report from the gathered facts with nlohmann's ordered_json, so keys
 * come out in the order they are assigned. Every key is written each time, with null where a fact
 * was not read or does not apply, so scripts always see the same shape; only "timing" depends on
 * the option. Each bridge's verdict and the updater's are worked out here from the facts, through
 * verdict.h.
 */
#include "info/json_report.h"

#include "info/verdict.h"
#include "update/firmware_image.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// Failed has no return in the switch, so it, and any value outside the enum, falls to "failed"
// below.
const char* OpenName(OpenResult open)
{
    switch (open) {
    case OpenResult::Opened:
        return "ok";
    case OpenResult::InUse:
        return "in-use";
    case OpenResult::Denied:
        return "denied";
    case OpenResult::WrongPart:
        return "wrong-part";
    case OpenResult::Failed:
        break;
    }
    return "failed";
}

// Returns Json rather than a string so that NotRead, reaching the end, becomes JSON null.
Json BoardName(BoardState board)
{
    switch (board) {
    case BoardState::Running:
        return "running";
    case BoardState::Bootloader:
        return "bootloader";
    case BoardState::NotAnswering:
        return "not-answering";
    case BoardState::NotRead:
        break;
    }
    return nullptr;
}

// Ok has no problem name and gives nullptr, which ImageJson writes as null.
const char* ProblemName(ImageResult result)
{
    switch (result) {
    case ImageResult::Ok:
        break;
    case ImageResult::NotFound:
        return "not-found";
    case ImageResult::Empty:
        return "empty";
    case ImageResult::TooLarge:
        return "too-large";
    case ImageResult::ShortRead:
        return "short-read";
    case ImageResult::NotFirmware:
        return "not-firmware";
    }
    return nullptr;
}

Json ImageJson(const ImageFacts& image)
{
    const bool ok = image.result == ImageResult::Ok;
    Json json;
    json["file"] = image.file;
    // Present means the file was found, so an empty, too large or non-firmware file still counts
    // as present.
    json["present"] = image.result != ImageResult::NotFound;
    json["size"] = ok ? Json(image.size) : Json(nullptr);
    json["blocks"] = ok ? Json(image.blocks) : Json(nullptr);
    json["versionByte"] = ok ? Json(image.versionByte) : Json(nullptr);
    json["version"] = ok ? Json(ImageFirmwareText(image.versionByte)) : Json(nullptr);
    const char* problem = ok ? nullptr : ProblemName(image.result);
    json["problem"] = problem != nullptr ? Json(problem) : Json(nullptr);
    // Taken from the facts as they are, not gated on the result like the fields above.
    json["looksLike"] = image.notFirmwareKind != nullptr ? Json(image.notFirmwareKind) : Json(nullptr);
    return json;
}

Json VerdictJson(const Verdict& verdict)
{
    const bool update = verdict.action == VerdictAction::Update;
    const auto ifUpdate = [update](const Json& value) { return update ? value : Json(nullptr); };
    Json json;
    // Anything that is neither Update nor Stop, such as NotOpened, is written as "none".
    json["action"] = update ? "update" : verdict.action == VerdictAction::Stop ? "stop" : "none";
    json["line"] = verdict.action == VerdictAction::Stop ? Json(verdict.line) : Json(nullptr);
    const char* cause = verdict.action == VerdictAction::Stop ? CauseName(verdict.cause) : nullptr;
    json["cause"] = cause != nullptr ? Json(cause) : Json(nullptr);
    // An update from the bootloader has no firmware to start from, so an empty fromFirmware
    // becomes null.
    json["fromFirmware"] = update && !verdict.fromFirmware.empty() ? Json(verdict.fromFirmware) : Json(nullptr);
    json["toFirmware"] = ifUpdate(verdict.toFirmware);
    json["file"] = ifUpdate(verdict.file);
    json["blocks"] = ifUpdate(verdict.blocks);
    json["pausesMs"] = ifUpdate(verdict.pausesMs);
    return json;
}

Json TimingJson(const Timing& timing)
{
    // One flag covers the three report lengths; the descriptor length has its own rule below, with
    // 0 meaning not shown.
    const auto known = [&timing](uint16_t value) { return timing.lengthsKnown ? Json(value) : Json(nullptr); };
    Json json;
    json["inputReportLength"] = known(timing.inputLength);
    json["outputReportLength"] = known(timing.outputLength);
    json["featureReportLength"] = known(timing.featureLength);
    json["reportDescriptorLength"] = timing.descriptorLength > 0 ? Json(timing.descriptorLength) : Json(nullptr);
    json["reads"] = Json::array();
    for (const TimedRead& read : timing.reads) {
        Json one;
        one["address"] = read.address;
        one["register"] = read.reg;
        one["bytes"] = read.bytesWanted;
        one["ok"] = read.ok;
        one["notBusyAfterUs"] = read.reachedNotBusy ? Json(read.notBusyAfterUs) : Json(nullptr);
        // False, not null, when no status response got off the bus, since then no failure was
        // seen.
        one["transferFailed"] = read.reachedNotBusy && read.transferFailed;
        one["busyStatusResponses"] = read.busyStatusResponses;
        one["readResponses"] = read.readResponses;
        one["bytesReceived"] = read.bytesReceived;
        one["emptyResponseAfter"] = read.emptyResponseAfter;
        json["reads"].push_back(one);
    }
    return json;
}

Json BridgeJson(const InfoFacts& facts, const BridgeFacts& bridge, bool timing)
{
    const bool opened = bridge.open == OpenResult::Opened;
    const bool read = opened && bridge.configured;
    Json json;
    json["number"] = bridge.number;
    json["path"] = bridge.listing.path;
    json["serial"] = bridge.listing.hasSerial ? Json(bridge.listing.serial) : Json(nullptr);
    json["manufacturer"] = bridge.listing.manufacturer;
    json["product"] = bridge.listing.product;
    json["slot"] = bridge.listing.slot;
    json["slotIsDevicePath"] = bridge.listing.slotIsPath;
    json["updaterOpens"] = bridge.updaterOpens;
    json["open"] = OpenName(bridge.open);
    json["partNumber"] = bridge.versionKnown ? Json(bridge.partNumber) : Json(nullptr);
    json["deviceVersion"] = bridge.versionKnown ? Json(bridge.deviceVersion) : Json(nullptr);
    json["configured"] = opened ? Json(bridge.configured) : Json(nullptr);
    json["board"] = BoardName(bridge.board);
    json["firmware"] = bridge.board == BoardState::Running
                           ? Json(std::to_string(bridge.major) + "." + std::to_string(bridge.minor))
                           : Json(nullptr);
    // Latch reads happen only on a configured bridge, so the latch is null unless the bridge was
    // opened and configured and the read gave a value of 0 or more.
    json["latch"] = read && bridge.latch >= 0 ? Json(bridge.latch) : Json(nullptr);
    json["variant"] = bridge.variant > 0 ? Json(bridge.variant) : Json(nullptr);
    json["image"] = bridge.imageChecked ? ImageJson(bridge.image) : Json(nullptr);
    // The key appears only with --timing, and is then null for a bridge that was not timed, such
    // as one not opened.
    if (timing)
        json["timing"] = bridge.timed ? TimingJson(bridge.timing) : Json(nullptr);
    json["verdict"] = VerdictJson(BridgeVerdict(facts, bridge));
    return json;
}

}  // namespace

std::string JsonReport(const InfoFacts& facts, bool timing)
{
    Json json;
    json["program"] = "vornic-info";
    json["version"] = VORNIC_VERSION;
    // The same status the process exits with, from InfoExitStatus.
    json["status"] = static_cast<int>(InfoExitStatus(facts));
    const BridgeFacts* updater = UpdaterBridge(facts);
    json["updaterBridge"] = updater != nullptr ? Json(updater->number) : Json(nullptr);
    json["verdict"] = VerdictJson(UpdaterVerdict(facts));
    json["bridges"] = Json::array();
    for (const BridgeFacts& bridge : facts.bridges)
        json["bridges"].push_back(BridgeJson(facts, bridge, timing));
    // Indented by two spaces and ended with a newline, so the output is one document on whole
    // lines.
    return json.dump(2) + "\n";
}
