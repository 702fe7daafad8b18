#include "tests/scenario_check.h"

#include "tests/test_support.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// `text` quoted, its control bytes, quotes and backslashes shown escaped.
std::string Quoted(const std::string& text)
{
    std::string shown;
    for (const char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return "\"" + shown + "\"";
}

// The lines of `text`, each without its "\n" (a "\r" stays, so that a missing one shows); text after
// the last "\n", empty or not, is a line too.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    lines.push_back(text.substr(from));
    return lines;
}

}  // namespace

BoardPacing PacingOf(const std::vector<TimedWrite>& writes)
{
    BoardPacing pacing;
    uint64_t enterAt = UINT64_MAX;
    uint64_t lastChunkAt = UINT64_MAX;
    for (size_t i = 0; i < writes.size(); ++i) {
        const TimedWrite& w = writes[i];
        if (i > 0)
            pacing.betweenWrites = std::min(pacing.betweenWrites, w.timeUs - writes[i - 1].timeUs);
        const bool enter = w.bytes.size() == 2 && w.bytes[0] == 0x0F && w.bytes[1] == 0x40;
        const bool blockIndex = w.bytes.size() == 2 && w.bytes[0] == 0x01;
        const bool chunk = !w.bytes.empty() && w.bytes[0] == 0x41;
        if (enter)
            enterAt = w.timeUs;
        if (blockIndex && enterAt != UINT64_MAX) {
            pacing.enterToFirstBlock = std::min(pacing.enterToFirstBlock, w.timeUs - enterAt);
            enterAt = UINT64_MAX;
        }
        if (blockIndex && lastChunkAt != UINT64_MAX)
            pacing.blockToNextIndex = std::min(pacing.blockToNextIndex, w.timeUs - lastChunkAt);
        lastChunkAt = chunk ? w.timeUs : (blockIndex ? UINT64_MAX : lastChunkAt);
    }
    return pacing;
}

std::string PacingText(const BoardPacing& pacing)
{
    const auto ms = [](uint64_t us) {
        if (us == UINT64_MAX)
            return std::string("-");
        char text[32];
        std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(us) / 1000.0);
        return std::string(text);
    };
    return "EnterBootloader to the first SetBlockIndex " + ms(pacing.enterToFirstBlock) +
           ", a block's last chunk to the next SetBlockIndex " + ms(pacing.blockToNextIndex) + ", between two writes " +
           ms(pacing.betweenWrites);
}

std::string PacingMismatch(const BoardPacing& pacing, uint64_t slackUs)
{
    const struct {
        uint64_t seen;
        uint64_t leastMs;
        const char* what;
    } gaps[] = {{pacing.enterToFirstBlock, 1000, "from EnterBootloader to the first SetBlockIndex"},
                {pacing.blockToNextIndex, 55, "from a block's last chunk to the next SetBlockIndex"},
                {pacing.betweenWrites, 5, "between two writes"}};
    for (const auto& gap : gaps) {
        if (gap.seen != UINT64_MAX && gap.seen + slackUs < gap.leastMs * 1000) {
            char text[160];
            std::snprintf(text, sizeof text, "the board saw %.3f ms %s, less than %llu ms",
                          static_cast<double>(gap.seen) / 1000.0, gap.what,
                          static_cast<unsigned long long>(gap.leastMs));
            return text;
        }
    }
    return "";
}

std::string StreamDifference(const std::string& stream, const std::string& want, const std::string& got,
                             const char* wantAs, const char* gotAs)
{
    if (want == got)
        return "";
    const std::vector<std::string> wanted = Lines(want), came = Lines(got);
    size_t i = 0;
    while (i < wanted.size() && i < came.size() && wanted[i] == came[i])
        ++i;
    return stream + ", line " + std::to_string(i + 1) + ": " + wantAs + " " +
           (i < wanted.size() ? Quoted(wanted[i]) : "(end)") + ", " + gotAs + " " +
           (i < came.size() ? Quoted(came[i]) : "(end)");
}

void AddDifference(std::string& differences, const std::string& more)
{
    if (!more.empty())
        differences += (differences.empty() ? "" : "; ") + more;
}

std::vector<MonitoredReport> OutReportsFromUsbmon(const std::string& text)
{
    // "<tag> <time us> S Io:<bus>:<device>:<endpoint> <status> <length> = <data words>" at submission,
    // "<tag> <time us> C Io:... 0:<interval> <length> ..." when the device has taken the data.
    std::map<std::string, std::vector<uint8_t>> submitted;
    std::vector<MonitoredReport> reports;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string tag, time, event, address, status, length, dataTag;
        if (!(fields >> tag >> time >> event >> address >> status >> length) || address.rfind("Io:", 0) != 0)
            continue;
        if (event == "S" && fields >> dataTag && dataTag == "=") {
            std::vector<uint8_t> bytes;
            for (std::string word; fields >> word;) {
                for (size_t i = 0; i + 1 < word.size(); i += 2)
                    bytes.push_back(static_cast<uint8_t>(std::stoul(word.substr(i, 2), nullptr, 16)));
            }
            submitted[tag] = bytes;
        } else if (event == "C" && status.rfind("0:", 0) == 0 && submitted.count(tag) != 0) {
            reports.push_back({std::stoull(time), submitted[tag]});
            submitted.erase(tag);
        }
    }
    return reports;
}

std::vector<TimedWrite> WritesOf(const std::vector<MonitoredReport>& reports)
{
    std::vector<TimedWrite> writes;
    for (const MonitoredReport& report : reports) {
        if (report.bytes.size() >= 3 && report.bytes[0] == 0x14) {
            const size_t end = std::min<size_t>(report.bytes.size(), 3 + report.bytes[2]);
            writes.push_back(
                {report.timeUs, std::vector<uint8_t>(report.bytes.begin() + 3,
                                                     report.bytes.begin() + static_cast<std::ptrdiff_t>(end))});
        }
    }
    return writes;
}

int RequestsMetBusyChip(const std::vector<MonitoredReport>& reports, uint64_t slackUs, uint64_t writeStretchUs)
{
    int met = 0;
    uint64_t busUntilUs = 0;  // when the last data write leaves the bus
    for (const MonitoredReport& report : reports) {
        const uint8_t id = report.bytes.empty() ? 0 : report.bytes[0];
        if (id != 0x10 && id != 0x11 && id != 0x14)
            continue;
        if (report.timeUs + slackUs < busUntilUs)
            ++met;
        // A request that met a busy chip went on the bus once it was free.
        const uint64_t startUs = std::max(report.timeUs, busUntilUs);
        busUntilUs = 0;
        if (id == 0x14 && report.bytes.size() >= 3) {
            constexpr uint64_t kBitUs = 20;  // 50 kHz
            busUntilUs = startUs + (1 + 9 + 9 * uint64_t{report.bytes[2]} + 1) * kBitUs + writeStretchUs;
        }
    }
    return met;
}

namespace {

// The value at `pointer`, or null when there is none.
const nlohmann::json* Find(const nlohmann::json& document, const std::string& pointer)
{
    const nlohmann::json* at = &document;
    size_t start = 1;
    while (start <= pointer.size() && pointer.size() > 1) {
        size_t end = pointer.find('/', start);
        if (end == std::string::npos)
            end = pointer.size();
        const std::string step = pointer.substr(start, end - start);
        start = end + 1;
        const size_t equals = step.find('=');
        if (at->is_array() && equals != std::string::npos) {
            const std::string key = step.substr(0, equals), value = step.substr(equals + 1);
            const auto found = std::find_if(at->begin(), at->end(), [&](const nlohmann::json& element) {
                return element.is_object() && element.contains(key) && element[key] == value;
            });
            if (found == at->end())
                return nullptr;
            at = &*found;
        } else if (at->is_array() && !step.empty() && step.find_first_not_of("0123456789") == std::string::npos &&
                   std::stoul(step) < at->size()) {
            at = &(*at)[std::stoul(step)];
        } else if (at->is_object() && at->contains(step)) {
            at = &(*at)[step];
        } else {
            return nullptr;
        }
    }
    return at;
}

bool Holds(const nlohmann::json& value, const std::string& expected)
{
    if (expected == "<any>")
        return true;
    if (expected == "<string>")
        return value.is_string() && !value.get<std::string>().empty();
    if (expected == "<number>")
        return value.is_number_unsigned() || (value.is_number_integer() && value.get<long long>() >= 0);
    return value == nlohmann::json::parse(expected);
}

}  // namespace

std::string JsonMismatch(const std::vector<JsonField>& json, const std::string& out, bool windows)
{
    const nlohmann::json document = nlohmann::json::parse(out, nullptr, false);
    if (document.is_discarded())
        return "standard output is no JSON document: " + Quoted(out.substr(0, 28));
    for (const JsonField& field : json) {
        const std::string& expected = windows && !field.onWindows.empty() ? field.onWindows : field.expected;
        const nlohmann::json* value = Find(document, field.pointer);
        if (value == nullptr)
            return "the JSON has no " + field.pointer;
        if (!Holds(*value, expected))
            return "the JSON's " + field.pointer + " is " + value->dump() + ", expected " + expected;
    }
    return "";
}

std::string ScenarioStreamsMismatch(const RunScenario& scenario, const std::string& out, const std::string& err,
                                    int status, bool windows)
{
    std::string problem = IsInfoScenario(scenario) ? JsonMismatch(scenario.json, out, windows)
                                                   : StreamDifference("standard output", scenario.out, out);
    AddDifference(problem, StreamDifference("standard error", scenario.err, err));
    if (problem.empty() && status != scenario.status)
        problem = "exit status " + std::to_string(status) + ", expected " + std::to_string(scenario.status);
    return problem;
}

std::string ScenarioMismatch(const RunScenario& scenario, const std::string& out, const std::string& err, int status,
                             const std::vector<uint8_t>* flash, bool windows)
{
    std::string problem = ScenarioStreamsMismatch(scenario, out, err, status, windows);
    if (!problem.empty() || ScenarioBridges(scenario) == 0)
        return problem;
    if (flash == nullptr || flash->size() != kFlashSize)
        return "no flash of " + std::to_string(kFlashSize) + " bytes from the board";
    std::vector<uint8_t> want(kFlashSize, 0x00);
    const std::vector<uint8_t> padded = PaddedToBlocks(ScenarioImage(scenario));
    std::copy(padded.begin(), padded.begin() + static_cast<long>(scenario.flashWritten), want.begin());
    const auto [wanted, got] = std::mismatch(want.begin(), want.end(), flash->begin());
    if (wanted == want.end())
        return "";
    char text[96];
    std::snprintf(text, sizeof text, "flash differs at byte %ld: expected 0x%02X, got 0x%02X",
                  static_cast<long>(wanted - want.begin()), *wanted, *got);
    return text;
}
