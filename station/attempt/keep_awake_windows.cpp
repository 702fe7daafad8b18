/*
 * Asks Windows to stay awake until the destructor clears the request.
 */
#include "station/attempt/keep_awake.h"

#include <windows.h>

KeepAwake::KeepAwake()
{
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

KeepAwake::~KeepAwake()
{
    SetThreadExecutionState(ES_CONTINUOUS);
}
