/*
 * Turns the station's events into single JSON lines for a supervising program: the start with both
 * images, each unit's state change, stop requests, log failure and recovery, records saved at the
 * end, and the closing counts. Each builder fills an ordered_json object key by key, so fields
 * come out in the order assigned, and hands it to Line for one compact line. Values not yet known
 * are written as null rather than left out, so each unit event carries the same keys.
 */
#include "station/display/json_events.h"

#include "station/display/unit_lines.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string Line(const Json& event)
{
    // Indent -1 keeps the object on one line, ensure_ascii false leaves non-ASCII text as UTF-8,
    // and the replace handler puts U+FFFD in place of invalid UTF-8 bytes instead of throwing.
    return event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json TextOrNull(const std::string& text)
{
    // An empty string stands for unknown and becomes null.
    return text.empty() ? Json() : Json(text);
}

Json ImageObject(const StationImage& image)
{
    const bool ok = image.result == ImageResult::Ok;
    Json object;
    object["file"] = image.file;
    object["variant"] = image.variant;
    object["ok"] = ok;
    object["version"] = TextOrNull(image.version);
    // Size and block count are given only for an image that loaded Ok; any other result gives
    // null.
    object["size"] = ok ? Json(image.image.bytes.size()) : Json();
    object["blocks"] = ok ? Json(image.blocks) : Json();
    object["sha256"] = TextOrNull(image.sha256);
    return object;
}

const char* KindName(UnitEventKind kind)
{
    switch (kind) {
    case UnitEventKind::InUse:
        return "in-use";
    case UnitEventKind::Read:
        return "read";
    case UnitEventKind::Updating:
        return "updating";
    case UnitEventKind::Progress:
        return "progress";
    case UnitEventKind::AwaitingPowerCycle:
        return "awaiting-power-cycle";
    case UnitEventKind::Finished:
        return "finished";
    }
    // Reached only for a value outside the listed kinds, which gives an empty event name.
    return "";
}

}  // namespace

std::string JsonStartEvent(const StationImages& images)
{
    Json event;
    event["event"] = "start";
    event["program"] = "vornic-station";
    event["version"] = VORNIC_VERSION;
    event["images"] = Json::array({ImageObject(images.variant1), ImageObject(images.variant2)});
    return Line(event);
}

std::string JsonUnitEvent(const UnitEvent& unitEvent)
{
    const UnitState& unit = unitEvent.state;
    Json event;
    event["event"] = KindName(unitEvent.kind);
    event["unit"] = unit.number;
    event["slot"] = unit.slot;
    event["serial"] = unit.hasSerial ? Json(unit.serial) : Json();
    // Variant 0 means not yet known and gives null.
    event["variant"] = unit.variant == 0 ? Json() : Json(unit.variant);
    event["board"] = !unit.boardRead ? Json() : Json(unit.inBootloader ? "bootloader" : "running");
    event["fromFirmware"] = TextOrNull(unit.fromFirmware);
    event["toFirmware"] = TextOrNull(unit.toFirmware);
    event["file"] = TextOrNull(unit.file);
    event["percent"] = unit.percent;
    // While the result is Pending, the result and the three timings below are null.
    event["result"] = unit.result == UnitResult::Pending ? Json() : Json(UnitResultName(unit.result));
    event["confirmation"] = TextOrNull(ConfirmationName(unit.confirmation));
    event["afterPowerCycle"] = TextOrNull(unit.afterPowerCycle);
    event["again"] = unit.again;
    event["stopLine"] = TextOrNull(unit.stopLine);
    event["durationMs"] = unit.result == UnitResult::Pending ? Json() : Json(unit.durationMs);
    event["overshootUs"] = unit.result == UnitResult::Pending ? Json() : Json(unit.overshootUs);
    event["longestOvershootUs"] = unit.result == UnitResult::Pending ? Json() : Json(unit.longestOvershootUs);
    // Only a Finished event says whether its record reached the log; other kinds have no logged
    // key.
    if (unitEvent.kind == UnitEventKind::Finished)
        event["logged"] = unit.logged;
    return Line(event);
}

std::string JsonStopEvent(StopLevel level)
{
    Json event;
    event["event"] = "stop";
    // Every level other than Abandon, None included, reads finish.
    event["level"] = level == StopLevel::Abandon ? "abandon" : "finish";
    return Line(event);
}

std::string JsonLogFailedEvent(const std::string& path)
{
    Json event;
    event["event"] = "log-failed";
    event["path"] = path;
    return Line(event);
}

std::string JsonLogResumedEvent(const std::string& path)
{
    Json event;
    event["event"] = "log-resumed";
    event["path"] = path;
    return Line(event);
}

std::string JsonRecordsSavedEvent(const std::string& path, size_t count, const std::string& file)
{
    Json event;
    event["event"] = "records-saved";
    event["path"] = path;
    event["records"] = count;
    event["file"] = TextOrNull(file);
    return Line(event);
}

std::string JsonEndEvent(int status, const std::vector<UnitState>& units)
{
    // Units marked again are left out, as CountResults skips them.
    const UnitCounts c = CountResults(units);
    Json event;
    event["event"] = "end";
    event["status"] = status;
    event["updated"] = c.updated;
    event["upToDate"] = c.upToDate;
    event["newer"] = c.newer;
    event["failed"] = c.failed;
    event["abandoned"] = c.abandoned;
    event["notStarted"] = c.notStarted;
    event["inUse"] = c.inUse;
    event["confirmed"] = c.confirmed;
    event["notConfirmed"] = c.notConfirmed;
    event["sameVersion"] = c.sameVersion;
    return Line(event);
}
