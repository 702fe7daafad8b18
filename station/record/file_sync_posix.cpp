/*
 * Flushes the C stream, then fsyncs its descriptor so the data reaches the disk.
 */
#include "station/record/file_sync.h"

#include <unistd.h>

bool SyncToDisk(std::FILE* file)
{
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}
