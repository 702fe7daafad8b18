#include "emulator/hidapi_face/bench_time.h"

#include "clock/wait.h"

#include <algorithm>

namespace {

// A thread keeps looking while its last listing is this recent (the station looks twice a second, a
// unit's thread four times a second of its own clock). A program that listed once and went on with
// other things holds the bench up this long at most.
constexpr std::chrono::milliseconds kLooksWithin{1500};

}  // namespace

void BenchTime::Reset()
{
    nowUs_ = 0;
    listings_ = 0;
    clocks_.clear();
    watchers_.clear();
    changedAt_.clear();
}

uint64_t BenchTime::Now()
{
    // A test may set its thread's clock back to 0: the bench's time goes on from where it was.
    ThreadClock& clock = clocks_[std::this_thread::get_id()];
    const uint64_t own = NowUs();
    if (own < clock.lastUs)
        clock.offsetUs += clock.lastUs - own;
    clock.lastUs = own;
    nowUs_ = std::max(nowUs_, own + clock.offsetUs);
    return nowUs_;
}

void BenchTime::Listed()
{
    Watcher& watcher = watchers_[std::this_thread::get_id()];
    watcher.lastListing = ++listings_;
    watcher.lastAt = std::chrono::steady_clock::now();
}

void BenchTime::Ended(std::thread::id thread)
{
    watchers_.erase(thread);
    clocks_.erase(thread);
}

void BenchTime::Changed(size_t slot)
{
    if (changedAt_.size() <= slot)
        changedAt_.resize(slot + 1, 0);
    changedAt_[slot] = listings_;
}

bool BenchTime::Looks(const Watcher& watcher) const
{
    return std::chrono::steady_clock::now() - watcher.lastAt <= kLooksWithin;
}

bool BenchTime::Saw(const Watcher& watcher, size_t slot) const
{
    const uint64_t changed = slot < changedAt_.size() ? changedAt_[slot] : 0;
    return watcher.lastListing > changed;
}

bool BenchTime::OthersSaw(size_t slot) const
{
    for (const auto& [thread, watcher] : watchers_) {
        if (thread != std::this_thread::get_id() && Looks(watcher) && !Saw(watcher, slot))
            return false;
    }
    return true;
}

bool BenchTime::CallerSaw(size_t slot) const
{
    const auto own = watchers_.find(std::this_thread::get_id());
    return own == watchers_.end() || !Looks(own->second) || Saw(own->second, slot);
}
