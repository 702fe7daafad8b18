/*
 * Fills a UnitReading one step at a time: SMBus settings, board state, variant latch, then the
 * latch's image. Preflight is checked after each step, so the reading stops exactly where the
 * updater would.
 */
#include "station/attempt/unit_reading.h"

#include "update/device_commands.h"

UnitReading ReadUnit(Bridge& bridge, const StationImages& images)
{
    UnitReading read;
    read.openTried = true;
    read.configureTried = true;
    read.configureCause = bridge.Configure() == 0 ? Cause::None : bridge.LastCause();
    if (Preflight(read).action == PlanAction::Stop)
        return read;
    if (ReadVersion(bridge, &read.major, &read.minor) == Cause::None) {
        read.board = BoardState::Running;
    } else {
        read.boardCause = ProbeBootloader(bridge);
        // A board that neither reports a version nor answers the bootloader probe is NotAnswering,
        // and the probe's cause is kept.
        read.board = read.boardCause == Cause::None ? BoardState::Bootloader : BoardState::NotAnswering;
    }
    if (Preflight(read).action == PlanAction::Stop)
        return read;
    read.latchTried = true;
    read.latch = bridge.ReadVariantLatch();
    // A negative latch marks a failed read, whose cause is taken from the bridge.
    read.latchCause = read.latch < 0 ? bridge.LastCause() : Cause::None;
    if (Preflight(read).action == PlanAction::Stop)
        return read;
    const StationImage& image = images.Of(VariantOfLatch(read.latch));
    read.imageTried = true;
    read.image = image.result;
    read.imageFile = image.file.c_str();
    read.imageSize = image.image.bytes.size();
    read.versionByte = image.result == ImageResult::Ok ? ImageVersionByte(image.image) : 0;
    return read;
}
