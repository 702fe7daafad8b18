#pragma once
// The bench's time and who watches it. Each program thread runs on a clock of its own in the suite;
// the bench has one time, the latest any of them has reached (a thread behind it waits longer on its
// own clock for what is due, never less long). A slot's timed step (a unit back from its power
// cycle, a node set up) also waits until every thread that keeps looking at the listing has seen the
// slot as it was: on a real bench such a state lasts seconds, longer than any look's interval, and a
// program that keeps looking always meets it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

class BenchTime {
public:
    // Forgets every thread and slot: the bench starts at 0, or the present of the first thread to come.
    void Reset();

    // The bench's time now: the latest the calling thread or any before it reached.
    uint64_t Now();

    // The calling thread listed the bench (or waits inside it, which tells it nothing new).
    void Listed();

    // A thread that ended looks, and comes, no more.
    void Ended(std::thread::id thread);

    // The slot's state changed: from now on the watchers have not seen it yet.
    void Changed(size_t slot);

    // Whether every thread that keeps looking, other than the caller, has listed since the slot
    // last changed; and whether the caller has (or does not keep looking).
    bool OthersSaw(size_t slot) const;
    bool CallerSaw(size_t slot) const;

private:
    struct Watcher {
        uint64_t lastListing = 0;  // the bench's listing number at its last listing
        std::chrono::steady_clock::time_point lastAt;
    };
    bool Looks(const Watcher& watcher) const;
    bool Saw(const Watcher& watcher, size_t slot) const;

    struct ThreadClock {
        uint64_t lastUs = 0;    // its clock when it last came
        uint64_t offsetUs = 0;  // how far it was set back, in all
    };

    uint64_t nowUs_ = 0;
    uint64_t listings_ = 0;
    std::map<std::thread::id, ThreadClock> clocks_;
    std::map<std::thread::id, Watcher> watchers_;
    std::vector<uint64_t> changedAt_;  // per slot: the listing number when it last changed
};
