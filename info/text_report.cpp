/*
 * Writes vornic-info's plain text report: one block per bridge, with lines that stop early when
 * the bridge was not opened or not configured, and each block ending with that bridge's verdict.
 * ProblemLines gives the short standard-error lines for the same failures. Most wording comes from
 * small helpers that turn one enum or fact into text, and image failures reuse the updater's own
 * failure line.
 */
#include "info/text_report.h"

#include "info/verdict.h"
#include "update/failure_lines.h"
#include "update/firmware_image.h"
#include "update/preflight.h"

#include <cstdarg>
#include <cstdio>

namespace {

#ifdef _WIN32
// Chosen at compile time; ProblemLines appends it after "vornic-info: bridge N ".
const char* const kNoPermissionHint =
    "cannot be opened: Windows denies this user access to it. Close any program that may hold it, or ask the "
    "PC's administrator which users may use USB devices.\n";
#else
const char* const kNoPermissionHint =
    "cannot be opened: no permission. The udev rule 60-vornic-cp2112.rules gives access (the package installs "
    "it): re-plug the unit once it is in place; over a remote login, join group plugdev.\n";
#endif

// printf into a string; the compiler checks the arguments against the format (MinGW's printf is the
// C99 one, which knows %llu).
#ifdef __MINGW_PRINTF_FORMAT
__attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#else
__attribute__((format(printf, 1, 2)))
#endif
std::string
Format(const char* format, ...)
{
    // Output longer than 159 characters is cut there by vsnprintf, which still ends it with a
    // terminating zero.
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

unsigned long long Wide(uint64_t value)
{
    // %llu needs unsigned long long, and uint64_t may be another type such as unsigned long, so
    // values are widened before they are passed.
    return static_cast<unsigned long long>(value);
}

// "1 block", "3 blocks".
template <typename Number> std::string Count(Number count, const char* noun)
{
    // Only exactly 1 is singular: 0 gives "0 blocks".
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string BoardText(const BridgeFacts& bridge)
{
    switch (bridge.board) {
    case BoardState::Running:
        // major and minor are uint8_t, promoted to int as %d expects.
        return Format("running firmware %d.%d", bridge.major, bridge.minor);
    case BoardState::Bootloader:
        return "waiting in its bootloader";
    case BoardState::NotAnswering:
        return "not answering (neither its firmware nor its bootloader)";
    case BoardState::NotRead:
        break;
    }
    return "not read";
}

// Three outcomes: a loaded image's size, blocks and version; a non-firmware file's kind; or the
// updater's failure line.
std::string ImageText(const ImageFacts& image)
{
    if (image.result == ImageResult::Ok)
        return image.file + ": " + Count(image.size, "byte") + ", " + Count(image.blocks, "block") + ", FW version " +
               ImageFirmwareText(image.versionByte);
    // A NotFirmware result without a named kind falls through to the updater's generic line below.
    if (image.result == ImageResult::NotFirmware && image.notFirmwareKind != nullptr)
        return image.file + ": " + image.notFirmwareKind + ", not a firmware image";
    // Reuses the line the updater prints for this image result, with its line end taken off so it
    // fits after the file name.
    return image.file + ": " + WithoutLineEnd(FailureLine(UpdateStep::LoadImage, ImageCause(image.result)));
}

// Why the step failed, in a few words after its line; nothing where the line says it all (the image
// file's own refusals).
std::string CauseText(Cause cause)
{
    // Any cause not listed also gives the empty text below.
    switch (cause) {
    case Cause::None:
    case Cause::ImageNotFound:
    case Cause::ImageEmpty:
    case Cause::ImageTooLarge:
    case Cause::ImageShortRead:
    case Cause::ImageNotFirmware:
        break;
    case Cause::NoBridge:
        return " (no bridge it takes is attached)";
    case Cause::NoPermission:
        return " (this user may not open the bridge)";
    case Cause::InUse:
        return " (another program holds the bridge)";
    case Cause::WrongPart:
        return " (the device answers as another part than the CP2112)";
    case Cause::TimedOut:
        return " (the chip's answer did not come in time)";
    case Cause::NotAcknowledged:
        return " (nobody on the bus acknowledged the address)";
    case Cause::TransferFailed:
        return " (the bus transfer failed)";
    case Cause::IoError:
        return " (the system failed the transfer)";
    case Cause::Closed:
        return " (the bridge was closed)";
    }
    return "";
}

std::string VerdictText(const Verdict& verdict)
{
    switch (verdict.action) {
    case VerdictAction::Update:
        // An update from the bootloader shows "its bootloader" instead of a firmware number.
        // pausesMs is split into seconds and zero-padded milliseconds: 2345 gives "2.345 s", 45
        // gives "0.045 s".
        return "vornic-update would update it from " +
               (verdict.fromFirmware.empty() ? std::string("its bootloader") : "firmware " + verdict.fromFirmware) +
               " to FW version " + verdict.toFirmware + " with " + verdict.file + ", " +
               Count(verdict.blocks, "block") +
               Format(", taking at least %llu.%03llu s (its pauses alone)", Wide(verdict.pausesMs / 1000),
                      Wide(verdict.pausesMs % 1000));
    case VerdictAction::Stop:
        // The stop line is the one the updater would print, followed by CauseText's few words, or
        // nothing for image causes.
        return "vornic-update would stop before writing, with: " + verdict.line + CauseText(verdict.cause);
    case VerdictAction::NotOpened:
        break;
    }
    // NotOpened, like any other action, says which bridge the updater opens instead; opensBridge
    // is 1-based, and a value that is not above 0 means none.
    return verdict.opensBridge > 0 ? Format("vornic-update opens bridge %d, not this one", verdict.opensBridge)
                                   : "vornic-update opens none of these bridges";
}

std::string TimingText(const Timing& timing)
{
    std::string text;
    // Without known lengths, the line says so instead of printing zeros.
    if (!timing.lengthsKnown)
        text += "  reports:  lengths not known on this system\n";
    else
        text += Format("  reports:  input %d, output %d, feature %d bytes", timing.inputLength, timing.outputLength,
                       timing.featureLength) +
                (timing.descriptorLength > 0 ? Format(" (report descriptor of %d bytes)", timing.descriptorLength)
                                             : std::string()) +
                "\n";
    for (const TimedRead& read : timing.reads) {
        text += Format("  read:     0x%02X register 0x%02X, %d bytes: ", read.address, read.reg, read.bytesWanted);
        // With no status response off the bus, no timing or counts are printed for that read.
        if (!read.reachedNotBusy) {
            text += "no status response off the bus\n";
            continue;
        }
        // notBusyAfterUs is in microseconds and printed as milliseconds: 1234 gives "1.234 ms".
        text += std::string(read.transferFailed ? "failed" : "done") +
                Format(" after %llu.%03llu ms", Wide(read.notBusyAfterUs / 1000), Wide(read.notBusyAfterUs % 1000)) +
                ", " + Count(read.busyStatusResponses, "busy status response") + ", " +
                Count(read.readResponses, "read response") + " with " + Count(read.bytesReceived, "byte") +
                (read.emptyResponseAfter ? ", then an empty one\n" : ", no empty one after\n");
    }
    return text;
}

// Why the bridge was not opened; empty when it was.
std::string NotOpenedText(OpenResult open)
{
    switch (open) {
    case OpenResult::Opened:
        return "";
    case OpenResult::InUse:
        return "  not opened: in use by another program; nothing was sent to it\n";
    case OpenResult::Denied:
        return "  not opened: this user has no permission to open it\n";
    case OpenResult::WrongPart:
        return "  not opened: it answers as another part than the CP2112, which vornic-update refuses too\n";
    case OpenResult::Failed:
        break;
    }
    return "  not opened: the system refused to open it\n";
}

std::string BridgeBlock(const InfoFacts& facts, const BridgeFacts& bridge)
{
    const BridgeListing& l = bridge.listing;
    // Only a bridge without a serial number that the updater does not open is marked as passed
    // over; one with a serial gets no mark.
    std::string text = Format("Bridge %d: ", bridge.number) +
                       (l.hasSerial ? "serial " + l.serial : std::string("no serial number")) +
                       (bridge.updaterOpens ? " (vornic-update opens this one)"
                        : l.hasSerial       ? ""
                                            : " (vornic-update passes it over)") +
                       "\n";
    text += "  device:   " + l.manufacturer + ", " + l.product + ", " + l.path + "\n";
    text += "  slot:     " +
            (l.slotIsPath ? std::string("no USB port named by this system (the device path stands in)") : l.slot) +
            "\n";
    // Built once, before any early return, so every block ends with the verdict whichever way it
    // stops.
    const std::string verdict = "  verdict:  " + VerdictText(BridgeVerdict(facts, bridge)) + "\n";
    if (bridge.open != OpenResult::Opened)
        return text + NotOpenedText(bridge.open) + verdict;
    if (bridge.versionKnown)
        text += Format("  chip:     part number 0x%02X, device version %d\n", bridge.partNumber, bridge.deviceVersion);
    // Board, latch, image and timing are only read on a configured bridge, so the block stops here
    // without them.
    if (!bridge.configured)
        return text + "  not read: the bridge refused its SMBus configuration\n" + verdict;
    text += "  board:    " + BoardText(bridge) + "\n";
    // A latch below 0 means it was not read, so neither variant nor image is printed.
    if (bridge.latch < 0)
        text += "  latch:    cannot be read, so the variant is not known\n";
    else
        text += Format("  latch:    0x%02X, variant %d", bridge.latch, bridge.variant) + ", image " +
                bridge.image.file + "\n";
    if (bridge.imageChecked)
        text += "  image:    " + ImageText(bridge.image) + "\n";
    if (bridge.timed)
        text += TimingText(bridge.timing);
    return text + verdict;
}

}  // namespace

std::string TextReport(const InfoFacts& facts)
{
    // No bridges gives this one line; otherwise the text starts with the first block.
    std::string text = facts.bridges.empty() ? "No bridge (USB 10c4:1a22) is attached.\n" : "";
    for (const BridgeFacts& bridge : facts.bridges)
        text += BridgeBlock(facts, bridge);
    // Each bridge's block says it; a run that opens none of them says it once at the end.
    if (UpdaterBridge(facts) == nullptr)
        text += VerdictText(UpdaterVerdict(facts)) + "\n";
    return text;
}

// One line per bridge that was not opened or not configured, meant for standard error beside the
// report.
std::string ProblemLines(const InfoFacts& facts)
{
    std::string lines;
    // Checked in the order of OpenResult, then configuration; an opened and configured bridge adds
    // no line, so an empty result means there is nothing to report.
    for (const BridgeFacts& bridge : facts.bridges) {
        const std::string which = Format("vornic-info: bridge %d ", bridge.number);
        if (bridge.open == OpenResult::InUse)
            lines += which + "is in use by another program. Wait until it has finished.\n";
        else if (bridge.open == OpenResult::Denied)
            lines += which + kNoPermissionHint;
        else if (bridge.open == OpenResult::WrongPart)
            lines += which + "answers as another part than the CP2112: it is not the unit's bridge.\n";
        else if (bridge.open == OpenResult::Failed)
            lines += which + "could not be opened.\n";
        else if (!bridge.configured)
            lines += which + "refused its SMBus configuration.\n";
    }
    return lines;
}
