// What the station does to the PC it runs on (Linux): the quit key read from a real terminal (a
// pseudo-terminal here), and the sleep inhibitor it holds while units update.
#include "station/attempt/keep_awake.h"
#include "station/stop/quit_key.h"
#include "station/stop/stop_request.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Owns both ends of a pseudo-terminal: the test types keys into `main`, and `terminal` is the side
// handed to QuitKey as its input. Copies are deleted because the destructor closes both
// descriptors, so a copy would close them twice.
struct PseudoTerminal {
    int main = -1;
    int terminal = -1;
    PseudoTerminal()
    {
        // `grantpt` and `unlockpt` must succeed before the other side can be opened. If any step
        // fails, `terminal` stays -1, which the tests assert against.
        main = posix_openpt(O_RDWR | O_NOCTTY);
        if (main >= 0 && grantpt(main) == 0 && unlockpt(main) == 0)
            terminal = open(ptsname(main), O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal()
    {
        close(terminal);
        close(main);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    // Only the first byte of `keys` is written, so each call sends one key. A failed ASSERT here
    // returns from Type only, not from the test.
    void Type(const char* keys) const { ASSERT_EQ(write(main, keys, 1), 1); }
};

// Whether `holds` comes true within `within`, looked at every 10 ms.
template <typename Condition> bool ComesTrue(Condition holds, std::chrono::milliseconds within)
{
    // Checks once more after the loop, so a condition that came true during the last 10 ms sleep
    // still counts. A 300 ms window gives about 30 checks.
    const auto until = std::chrono::steady_clock::now() + within;
    while (!holds() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    return holds();
}

bool StopLevelBecomes(StopLevel level, std::chrono::milliseconds within)
{
    return ComesTrue([level] { return CurrentStopLevel() == level; }, within);
}

std::string Contents(const std::filesystem::path& path)
{
    std::string text;
    ReadWholeFile(path.string(), &text);
    return text;
}

// PATH for as long as the object lives.
struct SearchPath {
    std::string previous = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    explicit SearchPath(const std::string& path) { setenv("PATH", path.c_str(), 1); }
    ~SearchPath() { setenv("PATH", previous.c_str(), 1); }
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;
};

}  // namespace

TEST(StationQuitKey, QFinishesAndTheTerminalComesBackAsItWas)
{
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    termios before = {};
    ASSERT_EQ(tcgetattr(pty.terminal, &before), 0);
    // The run number from ResetStopLevel is what QuitKey is given; the level is reset again at the
    // end so later tests start with no stop.
    const unsigned run = ResetStopLevel();
    {
        // The inner scope ends QuitKey before the settings are read again below, which checks that
        // it puts the terminal mode back.
        QuitKey key(pty.terminal, run);
        ASSERT_TRUE(key.Watching());
        termios during = {};
        ASSERT_EQ(tcgetattr(pty.terminal, &during), 0);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "keys come one by one, without echo";
        EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl-C still raises SIGINT";

        pty.Type("x");
        // A short window can only show that the level did not change within it, so 300 ms keeps
        // the test quick.
        EXPECT_FALSE(StopLevelBecomes(StopLevel::Finish, 300ms)) << "another key stops nothing";
        pty.Type("Q");
        EXPECT_TRUE(StopLevelBecomes(StopLevel::Finish, 2000ms));
        pty.Type("q");
        // Once the level is Finish, another q must leave it there rather than raising it to
        // Abandon.
        EXPECT_FALSE(StopLevelBecomes(StopLevel::Abandon, 300ms)) << "a second Q does not abandon";
    }
    termios after = {};
    ASSERT_EQ(tcgetattr(pty.terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    ResetStopLevel();
}

TEST(StationQuitKey, InputThatIsNoTerminalIsNotWatched)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The read end of a pipe is not a terminal, so QuitKey does not watch it.
    const QuitKey key(ends[0], ResetStopLevel());
    EXPECT_FALSE(key.Watching());
    close(ends[0]);
    close(ends[1]);
}

// systemd-inhibit, as a script on PATH that notes how it was called and what it ran, then runs it.
TEST(StationKeepAwake, HoldsAnInhibitorOutOfCtrlCsReachUntilItEnds)
{
    ScratchFolder folder;
    const std::filesystem::path dir = std::filesystem::absolute(folder.Path());
    {
        // The script writes its arguments to a .part file and then renames it, so the poll below
        // never reads a half-written list. Field 5 of /proc stat is its process group. It runs
        // only its last argument, and touches `released` once that returns.
        std::ofstream script(dir / "systemd-inhibit");
        script << "#!/bin/sh\n"
                  "dir=$(dirname \"$0\")\n"
                  "printf '%s\\n' \"$@\" >\"$dir/arguments.part\"\n"
                  "cut -d' ' -f5 /proc/$$/stat >\"$dir/group\"\n"
                  "mv \"$dir/arguments.part\" \"$dir/arguments\"\n"
                  "while [ $# -gt 1 ]; do shift; done\n"
                  "\"$1\"\n"
                  "touch \"$dir/released\"\n";
    }
    ASSERT_EQ(chmod((dir / "systemd-inhibit").c_str(), 0755), 0);
    // The scratch folder comes first so this script is the one found; /usr/bin and /bin keep
    // dirname, cut, mv and cat reachable.
    const SearchPath path(dir.string() + ":/usr/bin:/bin");
    {
        const KeepAwake awake;
        ASSERT_TRUE(ComesTrue([&] { return std::filesystem::exists(dir / "arguments"); }, 5000ms));
        EXPECT_EQ(Contents(dir / "arguments"),
                  "--what=sleep:idle\n--who=vornic-station\n--why=Units are being written\n--mode=block\ncat\n");
        // SIGINT from Ctrl-C goes to the terminal's foreground process group, so the helper must
        // be in a different group.
        EXPECT_NE(std::stoi(Contents(dir / "group")), getpgrp()) << "a Ctrl-C at the terminal must not end it";
        std::this_thread::sleep_for(200ms);
        EXPECT_FALSE(std::filesystem::exists(dir / "released")) << "held for as long as the object lives";
    }
    // The destructor must both end the helper and wait for it, or `released` would not exist yet.
    EXPECT_TRUE(std::filesystem::exists(dir / "released")) << "let go, and waited for, as the object ends";
}

TEST(StationKeepAwake, APcWithoutTheInhibitorIsLeftAsItIs)
{
    ScratchFolder folder;
    const SearchPath path(std::filesystem::absolute(folder.Path()).string());
    // PATH holds only the empty scratch folder, so no systemd-inhibit can be found.
    const KeepAwake awake;  // nothing to run: neither fails nor waits
}
