/*
 * Builds the plain text the station prints: one line per unit event, the image, stop and arrival
 * lines, and the closing table. CountResults is the shared tally behind the table, the running
 * counts and the JSON end event. It skips units whose attempt runs again, so each unit counts
 * once, by its last attempt. Every public function ends its text with a line end; the helpers
 * UnitName, FinishedText and ProblemText return text without one.
 */
#include "station/display/unit_lines.h"

#include "station/unit/line_text.h"
#include "update/failure_lines.h"
#include "update/reboot_instruction.h"

#include <algorithm>
#include <array>

namespace {

std::string UnitName(const std::string& slot, bool hasSerial, const std::string& serial)
{
    // Slot 3 with serial A1 gives slot 3, serial A1; a unit without a serial gives slot 3, no
    // serial.
    return "slot " + slot + (hasSerial ? ", serial " + serial : ", no serial");
}

std::string FinishedText(const UnitState& unit)
{
    // A unit still Pending or Writing has no finished text and gets an empty string.
    switch (unit.result) {
    case UnitResult::Pending:
    case UnitResult::Writing:
        break;
    case UnitResult::Updated:
        if (unit.confirmation == Confirmation::Off)
            return "updated to FW version " + unit.toFirmware + ". " + kRebootInstruction + ".";
        if (unit.confirmation == Confirmation::Confirmed)
            return "confirmed: after its power cycle it runs FW version " + unit.afterPowerCycle + ".";
        if (unit.confirmation == Confirmation::SameVersion)
            return "written again: after its power cycle it runs FW version " + unit.afterPowerCycle +
                   ", as before, so its version cannot confirm the write.";
        // The update went through but was not confirmed: the stop line says why, and a unit that
        // will be written again says so.
        return unit.stopLine + (unit.again ? " Updating it again." : "");
    case UnitResult::UpToDate:
        // updatedEarlier separates a unit written earlier in this run from one that already ran
        // this version, so each message names the option that would write it.
        if (unit.updatedEarlier)
            return "updated earlier in this run, and runs FW version " + unit.toFirmware +
                   ": left alone (--again writes it).";
        return "already runs FW version " + unit.toFirmware + ": nothing written (--reinstall writes it again).";
    case UnitResult::Newer:
        return "runs FW version " + unit.fromFirmware + ", newer than the image's " + unit.toFirmware +
               ": nothing written (--downgrade writes it).";
    case UnitResult::Failed:
        return "failed: " + unit.stopLine;
    case UnitResult::Abandoned:
    case UnitResult::NotStarted:
        return unit.stopLine;
    case UnitResult::InUse:
        return "left alone: another program held it throughout.";
    }
    return "";
}

std::string ProblemText(ImageResult result)
{
    // The failure line comes with its own end, which is dropped because ImageLine adds one.
    return WithoutLineEnd(FailureLine(UpdateStep::LoadImage, ImageCause(result)));
}

}  // namespace

UnitCounts CountResults(const std::vector<UnitState>& units)
{
    UnitCounts counts;
    for (const UnitState& unit : units) {
        if (unit.again)
            continue;  // its next attempt counts
        switch (unit.result) {
        case UnitResult::Pending:
        case UnitResult::Writing:
            break;
        case UnitResult::Updated:
            ++counts.updated;
            // Confirmation is tallied only among updated units, and Off adds to none of the three,
            // so confirmed, notConfirmed and sameVersion together never exceed updated.
            if (unit.confirmation == Confirmation::Confirmed)
                ++counts.confirmed;
            else if (unit.confirmation == Confirmation::SameVersion)
                ++counts.sameVersion;
            else if (unit.confirmation != Confirmation::Off)
                ++counts.notConfirmed;
            break;
        case UnitResult::UpToDate:
            ++counts.upToDate;
            break;
        case UnitResult::Newer:
            ++counts.newer;
            break;
        case UnitResult::Failed:
            ++counts.failed;
            break;
        case UnitResult::Abandoned:
            ++counts.abandoned;
            break;
        case UnitResult::NotStarted:
            ++counts.notStarted;
            break;
        case UnitResult::InUse:
            ++counts.inUse;
            break;
        }
    }
    return counts;
}

std::string ImageLine(const StationImage& image)
{
    const std::string name = image.file + " (variant " + std::to_string(image.variant) + "): ";
    // When the loader could tell what kind of file it was instead, that kind is named.
    if (image.result == ImageResult::NotFirmware && image.image.notFirmwareKind != nullptr)
        return name + image.image.notFirmwareKind + ", not a firmware image\n";
    if (image.result != ImageResult::Ok)
        return name + ProblemText(image.result) + "\n";
    // Only an Ok image has a version, hash and block count to show; exactly 1 block takes the
    // singular.
    return name + "FW version " + image.version + ", " + std::to_string(image.image.bytes.size()) + " bytes, " +
           std::to_string(image.blocks) + (image.blocks == 1 ? " block" : " blocks") + ", SHA-256 " + image.sha256 +
           "\n";
}

std::string UnitEventLine(const UnitEvent& event)
{
    const UnitState& unit = event.state;
    std::string text;
    switch (event.kind) {
    case UnitEventKind::InUse:
        text = "in use by another program: waiting until it has finished.";
        break;
    case UnitEventKind::Read:
        text = "variant " + std::to_string(unit.variant) + ", " +
               (unit.inBootloader ? std::string("waiting in its bootloader") : "FW version " + unit.fromFirmware) +
               "; image " + unit.file + ", FW version " + unit.toFirmware + ".";
        break;
    case UnitEventKind::Updating:
        text = "updating to FW version " + unit.toFirmware + ". Do not unplug USB cable or power cable.";
        break;
    case UnitEventKind::Progress:
        text = std::to_string(unit.percent) + " %";
        break;
    case UnitEventKind::AwaitingPowerCycle:
        text = "updated to FW version " + unit.toFirmware + ". " + kRebootInstruction +
               ". Waiting for it to come back to confirm its version.";
        break;
    case UnitEventKind::Finished:
        text = FinishedText(unit);
        break;
    }
    return UnitName(unit.slot, unit.hasSerial, unit.serial) + ": " + text + "\n";
}

std::string StopLine(StopLevel level)
{
    switch (level) {
    case StopLevel::None:
        break;
    case StopLevel::Finish:
        return "Stopping: no new update starts; the running ones finish. Ctrl-C again abandons them.\n";
    case StopLevel::Abandon:
        return "Abandoning the running updates: their boards wait in their bootloader, and the next run "
               "finishes them.\n";
    }
    return "";
}

std::string SummaryTable(const std::vector<UnitState>& units)
{
    // The header row comes first, so its labels count toward each column's width.
    std::vector<std::array<std::string, 7>> rows = {
        {"Slot", "Serial", "Variant", "From", "To", "Result", "Confirmation"}};
    for (const UnitState& unit : units) {
        const std::string confirmation = ConfirmationName(unit.confirmation);
        rows.push_back({unit.slot, unit.hasSerial ? unit.serial : "-",
                        unit.variant == 0 ? "-" : std::to_string(unit.variant),
                        !unit.boardRead ? "-" : (unit.inBootloader ? "bootloader" : unit.fromFirmware),
                        unit.toFirmware.empty() ? "-" : unit.toFirmware, UnitResultName(unit.result),
                        confirmation.empty() ? "-" : confirmation});
    }
    // Each width is the longest cell in its column, header included.
    std::array<size_t, 7> widths{};
    for (const auto& row : rows) {
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    }
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            // Every column but the last is padded to its width plus two spaces, so no line ends in
            // spaces; with a width of 4, a cell of 2 characters is followed by 4 spaces.
            if (column + 1 < row.size())
                line += std::string(widths[column] - row[column].size() + 2, ' ');
        }
        table += line + "\n";
    }
    const UnitCounts c = CountResults(units);
    table += std::to_string(c.updated) + " updated, " + std::to_string(c.upToDate) + " up to date, " +
             std::to_string(c.newer) + " newer, " + std::to_string(c.failed) + " failed, " +
             std::to_string(c.abandoned) + " abandoned, " + std::to_string(c.notStarted) + " not started, " +
             std::to_string(c.inUse) + " in use";
    // The confirmation part appears only when some updated unit was counted under a confirmation
    // result.
    if (c.confirmed + c.notConfirmed + c.sameVersion > 0)
        table +=
            "; " + std::to_string(c.confirmed) + " confirmed, " + std::to_string(c.notConfirmed) + " not confirmed";
    if (c.sameVersion > 0)
        table += ", " + std::to_string(c.sameVersion) + " written again on the same version";
    return table + "\n";
}

std::string RunningCounts(const std::vector<UnitState>& units, bool confirming)
{
    const UnitCounts c = CountResults(units);
    // Updated units that came back unconfirmed count as failed, and those written on the same
    // version are shown apart, so done is what remains: 5 updated, 1 not confirmed and 1 same
    // version give done 3, with 1 added to failed.
    const int done = c.updated - c.notConfirmed - c.sameVersion;
    const int failed = c.failed + c.abandoned + c.notConfirmed;
    // Skipped gathers every result that wrote nothing and did not fail.
    const int skipped = c.upToDate + c.newer + c.notStarted + c.inUse;
    const std::string sameVersion =
        c.sameVersion > 0 ? ", written again on the same version " + std::to_string(c.sameVersion) : "";
    return std::string(confirming ? "Confirmed " : "Updated ") + std::to_string(done) + sameVersion + ", failed " +
           std::to_string(failed) + ", skipped " + std::to_string(skipped) + ".\n";
}

std::string ArrivalLine(const BridgeListing& bridge, Arrival arrival)
{
    // Stays empty only for a value outside the two arrivals.
    const char* text = "";
    switch (arrival) {
    case Arrival::Taken:
        text = "plugged in.";
        break;
    case Arrival::NotChosen:
        text = "plugged in; not one of the chosen units: left alone.";
        break;
    }
    return UnitName(bridge.slot, bridge.hasSerial, bridge.serial) + ": " + text + "\n";
}
