#pragma once
// Whether the station's lines go to a terminal that can rewrite them in place (live_lines.h), and
// how wide it is. Linux: standard output is a terminal, and TERM is not "dumb". Windows: standard
// output is a console that takes the ANSI sequences (virtual terminal processing, which is turned on
// while the object lives and given back as it was).
#include <cstddef>
#include <cstdio>

class LiveTerminal {
public:
    explicit LiveTerminal(std::FILE* output);
    // Windows gives the console's output mode back; elsewhere there is nothing to give back.
    // NOLINTNEXTLINE(performance-trivially-destructible): trivial only where there is nothing to give back.
    ~LiveTerminal();
    LiveTerminal(const LiveTerminal&) = delete;
    LiveTerminal& operator=(const LiveTerminal&) = delete;

    bool InPlace() const { return inPlace_; }
    size_t Columns() const { return columns_; }

private:
    bool inPlace_ = false;
    size_t columns_ = 80;
    void* console_ = nullptr;  // Windows: the console, and its output mode to give back
    unsigned long modeBefore_ = 0;
};
