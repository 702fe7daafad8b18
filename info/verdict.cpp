/*
 * Turns the survey's per-bridge preflight plan into a Verdict for vornic-info. UpdaterBridge picks
 * the first bridge marked as the one the updater opens. BridgeVerdict gives that bridge its plan's
 * Stop or Update terms, and every other bridge NotOpened with the opened bridge's number. When no
 * bridge is marked, UpdaterVerdict runs Preflight on a reading whose open failed with NoBridge.
 */
#include "info/verdict.h"

namespace {

Verdict FromPlan(const UpdatePlan& plan)
{
    Verdict verdict;
    if (plan.action == PlanAction::Stop) {
        verdict.action = VerdictAction::Stop;
        verdict.line = WithoutLineEnd(plan.line);
        verdict.cause = plan.cause;
        return verdict;
    }
    verdict.action = VerdictAction::Update;
    verdict.fromFirmware = plan.fromFirmware;
    verdict.toFirmware = plan.toFirmware;
    verdict.file = plan.file;
    verdict.blocks = plan.blocks;
    verdict.pausesMs = plan.pausesMs;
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
    // Strips every trailing \n and \r, so "x\r\n" becomes "x"; an empty line stays empty.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

Verdict BridgeVerdict(const InfoFacts& facts, const BridgeFacts& bridge)
{
    if (!bridge.updaterOpens) {
        Verdict verdict;
        const BridgeFacts* opened = UpdaterBridge(facts);
        verdict.opensBridge = opened != nullptr ? opened->number : 0;
        return verdict;
    }
    return FromPlan(bridge.plan);
}

Verdict UpdaterVerdict(const InfoFacts& facts)
{
    const BridgeFacts* opened = UpdaterBridge(facts);
    if (opened != nullptr)
        return BridgeVerdict(facts, *opened);
    // No bridge the updater takes: it stops at its open.
    UnitReading none;
    none.openTried = true;
    none.openCause = Cause::NoBridge;
    return FromPlan(Preflight(none));
}
