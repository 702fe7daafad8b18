#include "info/verdict.h"

#include "app/stop_lines.h"
#include "update/firmware_image.h"
#include "update/image_messages.h"
#include "update/image_transfer.h"

namespace {

Verdict Stop(const char* line)
{
    Verdict verdict;
    verdict.action = VerdictAction::Stop;
    verdict.line = WithoutLineEnd(line);
    return verdict;
}

}  // namespace

const BridgeFacts* UpdaterBridge(const InfoFacts& facts)
{
    for (const BridgeFacts& bridge : facts.bridges) {
        if (bridge.updaterOpens)
            return &bridge;
    }
    return nullptr;
}

std::string WithoutLineEnd(const char* line)
{
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string ImageFirmwareText(uint8_t versionByte)
{
    return "1." + std::to_string(versionByte);
}

Verdict BridgeVerdict(const InfoFacts& facts, const BridgeFacts& bridge)
{
    if (!bridge.updaterOpens) {
        Verdict verdict;
        const BridgeFacts* opened = UpdaterBridge(facts);
        verdict.opensBridge = opened != nullptr ? opened->number : 0;
        return verdict;
    }
    // The updater's steps, in its order: open, configuration, the board, the latch, the image.
    if (bridge.open == OpenResult::InUse)
        return Stop(kInUseLine);
    if (bridge.open != OpenResult::Opened)
        return Stop(kOpenErrorLine);
    if (!bridge.configured)
        return Stop(kConfigureErrorLine);
    if (bridge.board == BoardState::NotAnswering)
        return Stop(kNoBoardLine);
    if (bridge.latch < 0)
        return Stop(kLatchErrorLine);
    if (bridge.image.result != ImageResult::Ok)
        return Stop(ImageRefusalMessage(bridge.image.result));
    Verdict verdict;
    verdict.action = VerdictAction::Update;
    if (bridge.board == BoardState::Running)
        verdict.fromFirmware = std::to_string(bridge.major) + "." + std::to_string(bridge.minor);
    verdict.toFirmware = ImageFirmwareText(bridge.image.versionByte);
    verdict.file = bridge.image.file;
    verdict.blocks = bridge.image.blocks;
    verdict.pausesMs = UpdatePausesMs(bridge.image.blocks);
    return verdict;
}

Verdict UpdaterVerdict(const InfoFacts& facts)
{
    const BridgeFacts* opened = UpdaterBridge(facts);
    return opened != nullptr ? BridgeVerdict(facts, *opened) : Stop(kOpenErrorLine);
}
