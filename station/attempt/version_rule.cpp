#include "station/attempt/version_rule.h"

namespace {
// Every image announces major version 1 (the updater's "FW version 1.n").
constexpr uint8_t kImageMajor = 1;
}  // namespace

VersionDecision DecideVersion(uint8_t major, uint8_t minor, uint8_t imageMinor, VersionAllowances allowed)
{
    const int running = major * 256 + minor;
    const int image = kImageMajor * 256 + imageMinor;
    if (running == image && !allowed.reinstall)
        return VersionDecision::UpToDate;
    if (running > image && !allowed.downgrade)
        return VersionDecision::Newer;
    return VersionDecision::Update;
}
