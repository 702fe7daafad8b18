#include "info/survey.h"

#include "info/image_facts.h"
#include "info/timed_read.h"
#include "info/verdict.h"
#include "update/device_commands.h"
#include "update/firmware_image.h"
#include "update/preflight.h"

namespace {

constexpr int kTimedReads = 3;

void MeasureTiming(Bridge& open, BridgeFacts& bridge)
{
    bridge.timed = true;
    Timing& timing = bridge.timing;
    timing.lengthsKnown = open.ReadReportLengths(&timing.inputLength, &timing.outputLength, &timing.featureLength,
                                                 &timing.descriptorLength) == 0;
    // The read the board answered: the version at the firmware's address, or the bootloader's probe
    // (the only thing ever sent to 0x50). A board that answers neither is timed at the firmware's.
    const bool bootloader = bridge.board == BoardState::Bootloader;
    for (int i = 0; i < kTimedReads; ++i) {
        timing.reads.push_back(
            bootloader ? TimeRegisterRead(open, BootloaderAddress, kBootloaderProbeRegister, kBootloaderProbeLength)
                       : TimeRegisterRead(open, ApplicationAddress, kVersionRegister, kVersionLength));
    }
}

// The open bridge: its chip, its configuration, the board's state, the latch and the image.
void ReadOpenBridge(Bridge& open, BridgeFacts& bridge, bool timing)
{
    bridge.versionKnown = open.ReadChipVersion(&bridge.partNumber, &bridge.deviceVersion) == 0;
    bridge.configured = open.Configure() == 0;
    bridge.configureCause = open.LastCause();
    if (!bridge.configured)
        return;
    if (ReadVersion(open, &bridge.major, &bridge.minor) == Cause::None) {
        bridge.board = BoardState::Running;
    } else {
        bridge.boardCause = ProbeBootloader(open);
        bridge.board = bridge.boardCause == Cause::None ? BoardState::Bootloader : BoardState::NotAnswering;
    }
    bridge.latch = open.ReadVariantLatch();
    bridge.latchCause = bridge.latch < 0 ? open.LastCause() : Cause::None;
    if (bridge.latch >= 0) {
        bridge.variant = VariantOfLatch(bridge.latch);
        bridge.imageChecked = true;
        bridge.image = CheckImage(bridge.variant);
    }
    if (timing)
        MeasureTiming(open, bridge);
}

// What was read of a bridge, as the updater's preflight takes it.
UnitReading ReadingOf(const BridgeFacts& bridge, Cause openCause)
{
    UnitReading read;
    read.openTried = true;
    read.openCause = openCause;
    read.configureTried = bridge.open == OpenResult::Opened;
    read.configureCause = bridge.configureCause;
    read.board = bridge.board;
    read.major = bridge.major;
    read.minor = bridge.minor;
    read.boardCause = bridge.boardCause;
    read.latchTried = bridge.configured;
    read.latch = bridge.latch;
    read.latchCause = bridge.latchCause;
    read.imageTried = bridge.imageChecked;
    read.image = bridge.image.result;
    read.imageFile = bridge.image.file.c_str();
    read.imageSize = bridge.image.size;
    read.versionByte = bridge.image.versionByte;
    return read;
}

}  // namespace

InfoFacts SurveyBridges(bool timing)
{
    InfoFacts facts;
    // One listing: every bridge in it is opened by its path, and the updater's choice is made from it.
    const std::vector<BridgeListing> listings = ListBridges();
    const int updaterIndex = UpdaterBridgeIndex(listings);
    for (size_t index = 0; index < listings.size(); ++index) {
        BridgeFacts bridge;
        bridge.number = static_cast<int>(index) + 1;
        bridge.listing = listings[index];
        bridge.updaterOpens = static_cast<int>(index) == updaterIndex;
        Bridge open;  // closed when it goes, before the next is opened
        const int opened = open.Open(bridge.listing);
        const Cause openCause = open.LastCause();
        if (opened == 0) {
            bridge.open = OpenResult::Opened;
            ReadOpenBridge(open, bridge, timing);
        } else if (opened == kBridgeInUse) {
            bridge.open = OpenResult::InUse;
        } else if (opened == kBridgeWrongPart) {
            bridge.open = OpenResult::WrongPart;
        } else {
            bridge.open = openCause == Cause::NoPermission ? OpenResult::Denied : OpenResult::Failed;
        }
        bridge.plan = Preflight(ReadingOf(bridge, openCause));
        facts.bridges.push_back(bridge);
    }
    return facts;
}

InfoStatus InfoExitStatus(const InfoFacts& facts)
{
    if (facts.bridges.empty())
        return InfoStatus::NoBridge;
    for (const BridgeFacts& bridge : facts.bridges) {
        if (bridge.open != OpenResult::Opened || !bridge.configured)
            return InfoStatus::NotOpened;
    }
    return UpdaterVerdict(facts).action == VerdictAction::Stop ? InfoStatus::UpdaterWouldStop : InfoStatus::Read;
}
