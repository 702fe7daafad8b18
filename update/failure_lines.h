#pragma once
// The updater's lines for a step that failed, each with its line end as printed: one table, so that
// vornic-info can quote the line the updater would print. The step picks the line; the cause only
// chooses among the lines of that step (the open step's "in use", the image file's refusals).
#include "bridge/cause.h"
#include "update/firmware_image.h"
#include "update/update_step.h"

// The line for `step` failing for `cause`.
const char* FailureLine(UpdateStep step, Cause cause);

// The cause LoadImage's result stands for: Cause::None for ImageResult::Ok.
Cause ImageCause(ImageResult result);
