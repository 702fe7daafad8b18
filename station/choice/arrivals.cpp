/*
 * Keeps, from one Look to the next, the device path each slot showed, and reports the bridges
 * whose slot was empty before or now shows another path; Hold and Release set apart the slots
 * whose unit a thread is working on.
 */
#include "station/choice/arrivals.h"

std::vector<BridgeListing> Arrivals::Look(const std::vector<BridgeListing>& now)
{
    std::vector<BridgeListing> arrived;
    std::map<std::string, std::string> seen;
    for (const BridgeListing& bridge : now) {
        seen[bridge.slot] = bridge.path;
        if (held_.count(bridge.slot) != 0)
            continue;
        const auto before = seen_.find(bridge.slot);
        // A slot missing from the last look, or now showing another path (1-1 held p1, now p2),
        // counts as an arrival.
        if (before == seen_.end() || before->second != bridge.path)
            arrived.push_back(bridge);
    }
    // A held slot's comings and goings are its thread's: what it held is kept as it was.
    for (const std::string& slot : held_) {
        const auto before = seen_.find(slot);
        if (before != seen_.end())
            seen[slot] = before->second;
    }
    seen_ = std::move(seen);
    return arrived;
}

void Arrivals::Hold(const std::string& slot)
{
    held_.insert(slot);
}

void Arrivals::Release(const std::string& slot, const std::string& path)
{
    held_.erase(slot);
    // An empty path forgets the slot, so whatever it holds is reported as new at the next Look.
    if (path.empty())
        seen_.erase(slot);
    else
        seen_[slot] = path;
}
