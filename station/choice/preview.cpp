/*
 * Builds the lines of the dry run shown before the question: each attached bridge is opened, read
 * with ReadUnit, passed through Preflight and, for a running board, through DecideVersion with the
 * technician's allowances, then described in one line with the slot and serial as its name.
 */
#include "station/choice/preview.h"

#include "station/attempt/unit_reading.h"
#include "station/unit/line_text.h"
#include "update/preflight.h"

namespace {

std::string WhatWouldHappen(const BridgeListing& listing, const StationImages& images, VersionAllowances allowed)
{
    Bridge bridge;
    const int opened = bridge.Open(listing);
    // kBridgeInUse is told apart from every other nonzero result of Open, which all read as a
    // bridge that cannot be opened.
    if (opened == kBridgeInUse)
        return "in use by another program: it would wait until it has finished";
    if (opened != 0)
        return "cannot be opened: it would be left alone";
    const UnitReading read = ReadUnit(bridge, images);
    const UpdatePlan plan = Preflight(read);
    if (plan.action != PlanAction::Update)
        return "would stop without writing: " + WithoutLineEnd(plan.line);
    // An empty fromFirmware is worded as the bootloader rather than as a version.
    const std::string from = plan.fromFirmware.empty() ? "its bootloader" : "FW version " + plan.fromFirmware;
    // Only a running board meets the version rule; a board in its bootloader falls through to the
    // update line whatever the allowances.
    if (read.board == BoardState::Running) {
        switch (DecideVersion(read.major, read.minor, read.versionByte, allowed)) {
        case VersionDecision::UpToDate:
            return "runs FW version " + plan.fromFirmware + " already: it would be left as it is";
        case VersionDecision::Newer:
            return "runs FW version " + plan.fromFirmware + ", newer than the image's: it would be left as it is";
        case VersionDecision::Update:
            break;
        }
    }
    // The variant comes from the latch read from the board, and the file and target version come
    // from Preflight's plan.
    return "variant " + std::to_string(VariantOfLatch(read.latch)) + ", " + from + ": would be updated to FW version " +
           plan.toFirmware + " with " + plan.file;
}

}  // namespace

std::vector<std::string> PreviewUnits(const std::vector<BridgeListing>& attached, const StationImages& images,
                                      VersionAllowances allowed)
{
    std::vector<std::string> lines;
    for (const BridgeListing& listing : attached) {
        const std::string name =
            "slot " + listing.slot + (listing.hasSerial ? ", serial " + listing.serial : ", no serial");
        lines.push_back("  " + name + ": " + WhatWouldHappen(listing, images, allowed) + "\n");
    }
    return lines;
}
