/*
 * Supports the update tests by resetting the emulated unit and the virtual clock, running a tool
 * body with its standard descriptors pointed at temporary files, giving each test its own working
 * folder, and building images and expected texts. Capture depends on the anonymous Redirect. It
 * flushes the C streams, redirects descriptor 0 with the input and then 1 and 2, runs the body,
 * flushes again and restores in reverse order. PaddedToBlocks and FlashOverImage share one
 * rounding rule: a size is rounded up to whole 512-byte blocks, so 1124 bytes covers 1536.
 * FlashOverImage and BusWrites read the emulated board after a run.
 */
#include "tests/test_support.h"

#include "app/updater.h"
#include "clock/virtual_clock.h"
#include "console/run_environment.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <io.h>
// The POSIX names map onto the underscore forms of the Windows C runtime, so Redirect uses one
// spelling on both platforms.
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#define close _close
#else
#include <stdio_ext.h>
#include <unistd.h>
#endif

// These are compared byte for byte with captured output, so their line endings must stay as the
// tool writes them: \n for most, \r\n for kOpenError.
const char* const kBanner = "MIRENTA VORNIC FW UPDATE\n";
const char* const kPrompt = "Press any key to exit.\n";
const std::string kOpenError =
    "ERROR: Could not open device. Make sure unit is powered on and USB cable is connected\r\n";
const std::string kWarning = "Do not unplug USB cable or power cable during update!\n";
const std::string kReboot = "Remove the USB cable and then unplug/replug power cable to reboot the system\n\n";
#ifdef _WIN32
const std::string kInfoNoPermission =
    "cannot be opened: Windows denies this user access to it. Close any program that may hold it, or ask the "
    "PC's administrator which users may use USB devices.\n";
#else
const std::string kInfoNoPermission =
    "cannot be opened: no permission. The udev rule 60-vornic-cp2112.rules gives access (the package installs "
    "it): re-plug the unit once it is in place; over a remote login, join group plugdev.\n";
#endif

namespace {

// Rewinds first so reading starts at offset 0, wherever the writes through the redirected
// descriptor left the position. It reads in 4096-byte chunks until fread returns 0, so an empty
// file gives an empty string.
std::string ReadAll(FILE* file)
{
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    return text;
}

// Points one of the standard descriptors at a temporary file until Restore.
struct Redirect {
    // The standard descriptor being replaced: 0, 1 or 2.
    int fd;
    // Holds the input for descriptor 0, or collects what is written to 1 or 2; Restore closes it.
    FILE* file = std::tmpfile();
    // A duplicate of the original descriptor, so Restore can point fd back at it.
    int saved = -1;

    // The content is written, flushed and rewound before the redirection, so a reader on
    // descriptor 0 starts at its first byte.
    explicit Redirect(int which, const std::string& content = "") : fd(which)
    {
        std::fwrite(content.data(), 1, content.size(), file);
        std::fflush(file);
        std::rewind(file);
        saved = dup(fd);
        dup2(fileno(file), fd);
    }

    // Points the descriptor back at the original before reading, then closes the duplicate and the
    // file. Call it once, since saved and file are not reset.
    std::string Restore()
    {
        dup2(saved, fd);
        close(saved);
        std::string text = ReadAll(file);
        std::fclose(file);
        return text;
    }
};

}  // namespace

void StartFreshUnit(const EmulatedUnitConfig& config)
{
    VirtualClockReset();
    EmulatedUnitReset(config);
}

ToolRun Capture(const std::function<int()>& body, const std::string& input)
{
    // Flushes before redirecting, so bytes buffered earlier go to the real outputs and not into
    // this run's captures.
    std::fflush(stdout);
    std::fflush(stderr);
    UseBinaryStandardStreams();
    Redirect in(0, input);
#ifndef _WIN32
    // glibc keeps what it read of the previous input, and a seek that lands inside it reuses it.
    __fpurge(stdin);
#endif
    std::fseek(stdin, 0, SEEK_SET);  // drops whatever stdin buffered before, and its end-of-file mark
    // Output descriptors are redirected after the input, and both capture everything the body
    // writes until Restore.
    Redirect out(1);
    Redirect err(2);

    ToolRun run;
    run.status = body();

    // Flushes while still redirected, so whatever the body left in the stdout and stderr buffers
    // reaches the temporary files before they are read.
    std::fflush(stdout);
    std::fflush(stderr);
    // Restores in the reverse of setup order: error, output, then input.
    run.err = err.Restore();
    run.out = out.Restore();
    in.Restore();
    // Seeks again after the restore so nothing this run's input left in stdin's buffer is seen by
    // later reads.
    std::fseek(stdin, 0, SEEK_SET);
    return run;
}

ToolRun RunTool(const EmulatedUnitConfig& config, const std::string& input)
{
    StartFreshUnit(config);
    return Capture(RunUpdater, input);
}

ScratchFolder::ScratchFolder()
{
    namespace fs = std::filesystem;
    // A single generator, seeded once per process, gives successive folders different numbers; the
    // loop draws again while a name already exists.
    static std::mt19937 names(std::random_device{}());
    // The current directory is saved before moving into the new folder so the destructor can
    // return to it. Relative names such as DATA.bin resolve here.
    previous_ = fs::current_path().string();
    fs::path path;
    do {
        path = fs::temp_directory_path() / ("vornic-test-" + std::to_string(names()));
    } while (fs::exists(path));
    fs::create_directories(path);
    path_ = path.string();
    fs::current_path(path);
}

ScratchFolder::~ScratchFolder()
{
    namespace fs = std::filesystem;
    // Both steps use error codes so the destructor never throws. It leaves the folder before
    // removing it, and a failed cleanup is ignored.
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    WriteWholeFile((std::filesystem::path(path_) / name).string(), bytes);
}

void ScratchFolder::Remove(const std::string& name) const
{
    std::filesystem::remove(std::filesystem::path(path_) / name);
}

// When the file cannot be opened, *text is left untouched.
bool ReadWholeFile(const std::string& path, std::string* text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream all;
    all << file.rdbuf();
    *text = all.str();
    return true;
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // trunc makes a shorter write replace the whole file, and an empty vector leaves an empty
    // file. Write errors are not reported.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> MakeImage(size_t size, uint8_t versionByte)
{
    // Byte i is (i*7 + i/256) xor 0x5A, cut to 8 bits, so equal offsets in different 256-byte
    // spans differ. For example, i=1 gives 7^0x5A = 0x5D, and i=256 gives 1793 = 0x701, whose xor
    // low byte is 0x5B.
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>((i * 7 + i / 256) ^ 0x5A);
    // The size check keeps an empty image empty.
    if (size > 0)
        image[0] = versionByte;
    return image;
}

std::vector<uint8_t> PaddedToBlocks(const std::vector<uint8_t>& image)
{
    std::vector<uint8_t> padded = image;
    // Rounds up to a multiple of 512 and fills with 0xFF. For example, 1124 bytes becomes
    // (1124+511)/512*512 = 1536, adding 412 bytes of 0xFF. A whole-block or zero size is
    // unchanged.
    padded.resize((image.size() + 511) / 512 * 512, 0xFF);
    return padded;
}

std::vector<uint8_t> FlashOverImage(size_t size)
{
    const std::vector<uint8_t>& flash = EmulatedBoard().flash;
    // Uses the same rounded length as PaddedToBlocks so the two compare directly; the flash must
    // hold at least that many bytes.
    return std::vector<uint8_t>(flash.begin(), flash.begin() + static_cast<long>((size + 511) / 512 * 512));
}

std::string ProgressLines(const std::vector<unsigned>& figures)
{
    std::string lines;
    char line[32];
    for (unsigned figure : figures) {
        // %02u pads to two digits and \r ends without a newline, so 5 gives "Progress: 05 %\r".
        std::snprintf(line, sizeof line, "Progress: %02u %%\r", figure);
        lines += line;
    }
    return lines;
}

std::vector<BusEvent> BusWrites()
{
    std::vector<BusEvent> writes;
    for (const BusEvent& event : EmulatedBoard().bus) {
        if (event.isWrite)
            writes.push_back(event);
    }
    return writes;
}
