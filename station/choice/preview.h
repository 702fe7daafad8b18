#pragma once
// What the station would do with each attached unit, for the question it asks before writing when
// it was started without a choice (a double-click). Each bridge is opened in turn, read as the update
// reads it, and closed again; nothing is written.
#include "bridge/bridge.h"
#include "station/attempt/version_rule.h"
#include "station/images/station_images.h"

#include <string>
#include <vector>

// One line per attached unit, with its line end.
std::vector<std::string> PreviewUnits(const std::vector<BridgeListing>& attached, const StationImages& images,
                                      VersionAllowances allowed);
