/*
 * Prints the update's progress as one line rewritten in place.
 */
#include "app/progress_line.h"

#include "update/progress.h"

#include <cstdio>

void PrintProgress(size_t block, size_t count)
{
    std::printf("Progress: %02u %c\r", ProgressFigure(block, count), '%');
    std::fflush(stdout);
}
