#include "station/record/file_sync.h"

#include <io.h>

bool SyncToDisk(std::FILE* file)
{
    // _commit is FlushFileBuffers on the file's handle.
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}
