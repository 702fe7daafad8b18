#pragma once
// Files that are certainly not firmware. The image has no header, so only shapes that no raw
// image takes are recognised: anything else may be firmware.
#include <cstddef>
#include <cstdint>

// True for Intel HEX and Motorola S-record text, ELF files and zip archives.
bool IsCertainlyNotFirmware(const uint8_t* bytes, size_t size);
