/*
 * Chooses units from the bridge listing alone: --all takes every index, and otherwise each named
 * slot and serial must match exactly one bridge, or the whole choice is refused with a line naming
 * what is attached. ChosenArrival applies the same names to a single bridge at a time for a
 * station that keeps going.
 */
#include "station/choice/unit_choice.h"

#include "station/attempt/power_cycle_watch.h"

#include <algorithm>

namespace {

std::string Named(const BridgeListing& bridge)
{
    return bridge.slot + (bridge.hasSerial ? " (serial " + bridge.serial + ")" : " (no serial)");
}

void Take(std::vector<size_t>& indices, size_t index)
{
    // Keeps each index once, so a unit named both by slot and by serial is updated once.
    if (std::find(indices.begin(), indices.end(), index) == indices.end())
        indices.push_back(index);
}

// Every listed bridge for which `fits` holds.
template <typename Fits> std::vector<size_t> Matching(const std::vector<BridgeListing>& attached, Fits fits)
{
    std::vector<size_t> found;
    for (size_t index = 0; index < attached.size(); ++index) {
        if (fits(attached[index]))
            found.push_back(index);
    }
    return found;
}

UnitChoice Refuse(std::string reason)
{
    UnitChoice choice;
    choice.refused = true;
    choice.reason = std::move(reason);
    return choice;
}

}  // namespace

std::string AttachedList(const std::vector<BridgeListing>& attached)
{
    if (attached.empty())
        return "none";
    std::string list;
    for (const BridgeListing& bridge : attached)
        list += (list.empty() ? "" : ", ") + Named(bridge);
    return list;
}

UnitChoice ChooseUnits(const std::vector<BridgeListing>& attached, const UnitChoiceRequest& request)
{
    UnitChoice choice;
    if (request.all) {
        // --all returns here, so any slots or serials given with it are neither checked nor able
        // to refuse the choice.
        for (size_t index = 0; index < attached.size(); ++index)
            choice.indices.push_back(index);
        return choice;
    }
    for (const std::string& slot : request.slots) {
        const std::vector<size_t> found = Matching(attached, [&](const BridgeListing& b) { return b.slot == slot; });
        // The first name that fails refuses the whole choice, and indices already taken are
        // dropped with it.
        if (found.empty())
            return Refuse("no unit in slot " + slot + "; attached: " + AttachedList(attached));
        // One port holds one device; the listing's path stands in for the slot where the system names
        // none, and two paths are never equal, so more than one is a listing we do not understand.
        if (found.size() > 1)
            return Refuse("slot " + slot + " names " + std::to_string(found.size()) +
                          " bridges: " + Named(attached[found[0]]) + " and " + Named(attached[found[1]]));
        // Only found[0] exists at this point, since zero and several matches have returned.
        Take(choice.indices, found[0]);
    }
    for (const std::string& serial : request.serials) {
        const std::vector<size_t> found =
            Matching(attached, [&](const BridgeListing& b) { return b.hasSerial && b.serial == serial; });
        if (found.empty())
            return Refuse("no unit with serial " + serial + "; attached: " + AttachedList(attached));
        if (found.size() > 1) {
            std::string slots;
            for (size_t index : found)
                slots += (slots.empty() ? "" : " and ") + attached[index].slot;
            // A serial shared by 1-1 and 2-1 gives "serial X is shared by the units in slots 1-1
            // and 2-1", telling the technician to use slots instead.
            return Refuse("serial " + serial + " is shared by the units in slots " + slots + ": choose them by slot");
        }
        Take(choice.indices, found[0]);
    }
    // Slots are taken before serials, so sorting restores the listing order that UnitChoice
    // promises.
    std::sort(choice.indices.begin(), choice.indices.end());
    return choice;
}

bool ChosenArrival(const BridgeListing& bridge, const UnitChoiceRequest& request, const std::vector<BridgeListing>& now)
{
    // With no names given, every arrival is taken, as --all would take it.
    if (request.slots.empty() && request.serials.empty())
        return true;
    if (std::find(request.slots.begin(), request.slots.end(), bridge.slot) != request.slots.end())
        return true;
    // A named slot is taken at once, but a named serial counts only when SerialTellsApart holds
    // for the bridge among those in `now`.
    return bridge.hasSerial &&
           std::find(request.serials.begin(), request.serials.end(), bridge.serial) != request.serials.end() &&
           SerialTellsApart(bridge, now);
}
