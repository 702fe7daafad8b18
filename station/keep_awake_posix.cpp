#include "station/keep_awake.h"

// Linux has no call for this without a session bus: a bench PC is set never to suspend
// (docs/troubleshooting.md says how).
KeepAwake::KeepAwake() = default;
KeepAwake::~KeepAwake() = default;
