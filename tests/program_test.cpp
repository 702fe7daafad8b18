// The built programs themselves, run as a user runs them: exact bytes on both streams, exit status.
#include "app/command_line.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct ProgramRun {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs `command` in the scratch folder with standard input at its end; `oneLog` sends both streams
// into `out`, as a log file would take them.
ProgramRun RunProgram(const ScratchFolder& folder, const std::string& command, bool oneLog = false)
{
    const std::string line =
        "cd '" + folder.Path() + "' && " + command + " </dev/null >out.txt " + (oneLog ? "2>&1" : "2>err.txt");
    const int raw = std::system(line.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    ReadWholeFile(folder.Path() + "/out.txt", &run.out);
    if (!oneLog)
        ReadWholeFile(folder.Path() + "/err.txt", &run.err);
    return run;
}

// Reads what `fd` gives into `text` until `text` holds `wanted` or `ms` milliseconds have passed.
bool ReadUntil(int fd, std::string* text, const std::string& wanted, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (text->find(wanted) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[256];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        text->append(buffer, static_cast<size_t>(got));
    }
    return true;
}

// The child's exit status once it has ended within `ms` milliseconds (reading `fd` meanwhile, so it
// never blocks on a full pipe), or -1 while it still runs.
int ExitWithin(pid_t child, int fd, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int raw = 0;
        if (waitpid(child, &raw, WNOHANG) == child)
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::string ignored;
        ReadUntil(fd, &ignored, "\x01never", 20);
    }
}

// Ends a child a failed test left running.
void EndChild(pid_t child)
{
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

// Starts the emulated build in `folder` with standard input and output on pipes (standard error
// goes to the same pipe as standard output). Returns the child; *input and *output are our ends.
pid_t StartOnPipes(const ScratchFolder& folder, int* input, int* output)
{
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(in[1]);
        close(out[0]);
        if (chdir(folder.Path().c_str()) == 0)
            execl(VORNIC_UPDATE_EMULATED_EXE, VORNIC_UPDATE_EMULATED_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    *input = in[1];
    *output = out[0];
    return child;
}

// A run with no image ends at its first pause within milliseconds; these tests wait at that pause.
constexpr int kPromptWithinMs = 10000;
constexpr int kStillWaitingMs = 300;

TEST(Program, TheClosingPauseWaitsForAKeyAndPipedInputIsReadAsItComes)
{
    ScratchFolder folder;
    // Standard input held open with nothing in it: the process is still there after the prompt.
    int input = -1;
    int output = -1;
    pid_t child = StartOnPipes(folder, &input, &output);
    ASSERT_GT(child, 0);
    std::string shown;
    EXPECT_TRUE(ReadUntil(output, &shown, kPrompt, kPromptWithinMs)) << shown;
    EXPECT_EQ(ExitWithin(child, output, kStillWaitingMs), -1) << "ended without a key";
    ASSERT_EQ(write(input, "\n", 1), 1);
    EXPECT_EQ(ExitWithin(child, output, kPromptWithinMs), 255);
    EndChild(child);
    close(input);
    close(output);

    // A line piped ahead of the prompt answers it, as before.
    child = StartOnPipes(folder, &input, &output);
    ASSERT_GT(child, 0);
    ASSERT_EQ(write(input, "\n", 1), 1);
    EXPECT_EQ(ExitWithin(child, output, kPromptWithinMs), 255);
    EndChild(child);
    close(input);
    close(output);
}

TEST(Program, OnATerminalALineTypedBeforeThePromptDoesNotEndThePauseOneTypedAfterDoes)
{
    ScratchFolder folder;
    folder.Write("DATA.bin", MakeImage(1));
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);  // line mode, echo on
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(folder.Path().c_str()) == 0)
            execl(VORNIC_UPDATE_EMULATED_EXE, VORNIC_UPDATE_EMULATED_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    // Typed during the transfer's first pause (a whole second after the warning line), so it is in
    // the terminal's queue well before the prompt; its echo shows the terminal has taken it in.
    std::string shown;
    ASSERT_TRUE(ReadUntil(terminal, &shown, "during update!", kPromptWithinMs)) << shown;
    ASSERT_EQ(write(terminal, "early\n", 6), 6);
    EXPECT_TRUE(ReadUntil(terminal, &shown, "early", kPromptWithinMs)) << shown;
    EXPECT_TRUE(ReadUntil(terminal, &shown, "Press any key to exit.", kPromptWithinMs)) << shown;
    EXPECT_EQ(shown.find("Press any key to exit."), shown.rfind("Press any key to exit."));
    EXPECT_LT(shown.find("early"), shown.find("Progress: 00 %")) << "typed before the prompt, during the run";
    EXPECT_EQ(ExitWithin(child, terminal, kStillWaitingMs), -1) << "the line typed before the prompt ended it";
    ASSERT_EQ(write(terminal, "late\n", 5), 5);
    EXPECT_EQ(ExitWithin(child, terminal, kPromptWithinMs), 0);
    EndChild(child);
    close(terminal);
}

// Ctrl-C (a shell then says 130) or kill (143) end the run at once, as the signal's own ending; the
// emulated build's device nodes go with it.
TEST(Program, ASignalEndsTheRunAndTheEmulatedBuildLeavesNoFolderBehind)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ScratchFolder folder;
        folder.Write("DATA.bin", MakeImage(size_t{4} * 512));
        const std::string temporary = folder.Path() + "/tmp";
        std::filesystem::create_directory(temporary);
        const char* previous = std::getenv("TMPDIR");
        const std::string saved = previous != nullptr ? previous : "";
        setenv("TMPDIR", temporary.c_str(), 1);
        int input = -1;
        int output = -1;
        const pid_t child = StartOnPipes(folder, &input, &output);
        previous != nullptr ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
        ASSERT_GT(child, 0);
        std::string shown;
        ASSERT_TRUE(ReadUntil(output, &shown, "during update!", kPromptWithinMs)) << shown;
        EXPECT_FALSE(std::filesystem::is_empty(temporary)) << "the nodes are there while it runs";
        kill(child, signal);
        int raw = 0;
        ASSERT_EQ(waitpid(child, &raw, 0), child);
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal) << "ended by the signal itself";
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the emulated unit's folder is left behind";
        close(input);
        close(output);
    }
}

TEST(Program, AskingForHelpOrTheVersionNeverLooksForTheBridge)
{
    ScratchFolder folder;
    folder.Write("DATA.bin", MakeImage(1024));
    const std::string version = std::string("vornic-update ") + VORNIC_VERSION + "\n";
    const struct {
        const char* arguments;
        std::string out;
    } cases[] = {
        {"--help", kUpdaterUsage},          {"-h", kUpdaterUsage}, {"'/?'", kUpdaterUsage}, {"--version", version},
        {"DATA.bin --help", kUpdaterUsage},  // a file dragged on the exe, then a request for help
        {"--version --help", version},       // the first request decides
    };
    // The real tool and the emulated one, whose healthy unit would be updated by a run.
    for (const char* program : {VORNIC_UPDATE_EXE, VORNIC_UPDATE_EMULATED_EXE}) {
        for (const auto& c : cases) {
            const ProgramRun run = RunProgram(folder, std::string(program) + " " + c.arguments);
            EXPECT_EQ(run.out, c.out) << program << " " << c.arguments;
            EXPECT_EQ(run.err, "") << program << " " << c.arguments;
            EXPECT_EQ(run.status, 0) << program << " " << c.arguments;
        }
    }
    // Anything else is ignored: the run goes on as if started without it.
    for (const char* arguments : {"DATA.bin", "--json", "-x", "help", "/h"}) {
        const ProgramRun run = RunProgram(folder, std::string(VORNIC_UPDATE_EXE) + " " + arguments);
        EXPECT_EQ(run.out, std::string(kBanner) + kPrompt) << arguments;
        EXPECT_EQ(run.err, kOpenError) << arguments;
        EXPECT_EQ(run.status, 255) << arguments;
    }
}

TEST(Program, TheRealToolWithNoBridgeAttachedEndsWithTheOpenError)
{
    ScratchFolder folder;
    const ProgramRun run = RunProgram(folder, VORNIC_UPDATE_EXE);
    EXPECT_EQ(run.out, std::string(kBanner) + kPrompt);
    EXPECT_EQ(run.err, kOpenError);
    EXPECT_EQ(run.status, 255);
}

TEST(Program, TheEmulatedBuildTakesItsUnitFromTheEnvironment)
{
    ScratchFolder folder;
    ProgramRun run = RunProgram(folder, std::string("VORNIC_EMU_FAULTS=no-bridge ") + VORNIC_UPDATE_EMULATED_EXE);
    EXPECT_EQ(run.out, std::string(kBanner) + kPrompt);
    EXPECT_EQ(run.err, kOpenError);
    EXPECT_EQ(run.status, 255);

    // No image here, so the run ends before any pause of the update.
    run =
        RunProgram(folder, std::string("VORNIC_EMU_VERSION=2.17 VORNIC_EMU_LATCH=0x8F ") + VORNIC_UPDATE_EMULATED_EXE);
    EXPECT_EQ(run.out, std::string(kBanner) + "Current FW version 2.17\nINFO: VORNIC VER2 UPDATER\n" + kPrompt);
    EXPECT_EQ(run.err, "ERROR: Update file not found.\n");
    EXPECT_EQ(run.status, 255);

    // Both streams into one log keep the order in which the lines were printed.
    run = RunProgram(folder, std::string("VORNIC_EMU_LATCH=0x8F ") + VORNIC_UPDATE_EMULATED_EXE, true);
    EXPECT_EQ(run.out, std::string(kBanner) + "Current FW version 1.4\nINFO: VORNIC VER2 UPDATER\n" +
                           "ERROR: Update file not found.\n" + kPrompt);

    run = RunProgram(folder, std::string("VORNIC_EMU_BOARD=sideways ") + VORNIC_UPDATE_EMULATED_EXE);
    EXPECT_EQ(run.err,
              "emulated unit: VORNIC_EMU_BOARD=\"sideways\" is not understood (see docs/dev/emulated-unit.md)\n");
    EXPECT_EQ(run.status, 2);
}

// The station stopped in the ways a bench stops it, two emulated units written at once on the real
// clock (about two seconds): a reader that closes its end of the pipe mid-transfer, SIGHUP when it
// was started with SIGHUP ignored (nohup), and a kill while it waits for the power cycles. What was
// written is on disk either way.
TEST(Program, TheStationsRecordsOutliveItsOutputAndItsEnd)
{
    const std::string station = VORNIC_STATION_EMULATED_EXE;
    const struct {
        const char* name;
        std::string command;  // its status is the station's
        int status;
        int writing;  // `writing` records, and results of `updated`
        int updated;
    } cases[] = {
        {"a reader that goes mid-transfer",
         "{ " + station + " --all --no-confirm; echo $? >status.txt; } | sed -n '/30 %/q'; exit $(cat status.txt)", 0,
         2, 2},
        {"SIGHUP under nohup",
         "(trap '' HUP; exec " + station + " --all --no-confirm) & pid=$!; sleep 0.6; kill -HUP $pid; wait $pid", 0, 2,
         2},
        {"standard output not open at all: no file the station opens takes its place",
         station + " --all --no-confirm >&-", 0, 2, 2},
        {"killed while it waits for the power cycles",
         station + " --all --confirm-window 60 & pid=$!; "
                   "until grep -q 'Waiting for it' out.txt 2>/dev/null; do sleep 0.05; done; kill -KILL $pid; "
                   "wait $pid; exit 0",
         0, 2, 0},
    };
    for (const auto& c : cases) {
        const ScratchFolder folder;
        folder.Write("DATA.bin", MakeImage(1300));
        folder.Write("DATA1.bin", MakeImage(1300));
        const std::string script = "export VORNIC_EMU_UNITS=2\n" + c.command + "\n";
        folder.Write("run.sh", std::vector<uint8_t>(script.begin(), script.end()));
        const ProgramRun run = RunProgram(folder, "bash run.sh");
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out << run.err;
        std::string log;
        ASSERT_TRUE(ReadWholeFile(folder.Path() + "/vornic-station-log.csv", &log)) << c.name;
        int writing = 0;
        int updated = 0;
        for (size_t at = 0; (at = log.find(",writing,", at)) != std::string::npos; ++at)
            ++writing;
        for (size_t at = 0; (at = log.find(",updated,", at)) != std::string::npos; ++at)
            ++updated;
        EXPECT_EQ(writing, c.writing) << c.name << "\n" << log;
        EXPECT_EQ(updated, c.updated) << c.name << "\n" << log;
        // The header, then records only, each whole.
        const size_t records = log.find("\r\n") + 2;
        for (size_t at = records; at < log.size(); at = log.find("\r\n", at) + 2)
            EXPECT_EQ(log.compare(at, 2, "20"), 0) << c.name << ": " << log.substr(at, 80);
    }
}

// A disk that fills up in the middle of a record (here the file size limit, which cuts a write
// short as a full disk does): the part written is taken back, so the log holds whole records only,
// and what it could not take is saved beside it, in a file the station names.
TEST(Program, TheStationTakesBackARecordCutShort)
{
    const ScratchFolder folder;
    folder.Write("DATA.bin", MakeImage(1300));
    folder.Write("DATA1.bin", MakeImage(1300));
    std::string log =
        "\xEF\xBB\xBFtime_utc,station,program_version,slot,serial,variant,from,to,image_file,image_sha256,"
        "result,confirmation,after_power_cycle,stop_line,duration_ms\r\n";
    const std::string row = "2026-01-01T00:00:00Z,bench,1.0.0,9-9,X,1,1.4,1.5,DATA.bin,ab,updated,off,,\"\",1\r\n";
    while (log.size() + row.size() < 4000)
        log += row;
    folder.Write("vornic-station-log.csv", std::vector<uint8_t>(log.begin(), log.end()));
    // 4 KiB (bash counts in KiB): the next record crosses the limit.
    const std::string script = std::string("export VORNIC_EMU_UNITS=2\ntrap '' XFSZ\nulimit -f 4\n") +
                               VORNIC_STATION_EMULATED_EXE + " --all --no-confirm\n";
    folder.Write("run.sh", std::vector<uint8_t>(script.begin(), script.end()));
    const ProgramRun run = RunProgram(folder, "bash run.sh");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    std::string after;
    ASSERT_TRUE(ReadWholeFile(folder.Path() + "/vornic-station-log.csv", &after));
    EXPECT_EQ(after, log) << "no part of a record stays in the log";
    const size_t said = run.out.find(
        "vornic-station: 2 records could not be written to the log "
        "vornic-station-log.csv: they are in vornic-station-log-unwritten-");
    ASSERT_NE(said, std::string::npos) << run.out;
    const size_t name = run.out.find("vornic-station-log-unwritten-", said);
    std::string saved;
    ASSERT_TRUE(ReadWholeFile(folder.Path() + "/" + run.out.substr(name, run.out.find(".\n", name) - name), &saved));
    size_t notStarted = 0;
    for (size_t at = 0; (at = saved.find(",not-started,", at)) != std::string::npos; ++at)
        ++notStarted;
    EXPECT_EQ(notStarted, 2u) << saved;
}

}  // namespace
