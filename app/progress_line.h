#pragma once
#include <cstddef>

// Rewrites the progress line in place and pushes it to the console at once.
void PrintProgress(size_t block, size_t count);
