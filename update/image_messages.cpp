/*
 * Maps each LoadImage failure to the line that refuses the image; Ok falls out of the switch and
 * gets null.
 */
#include "update/image_messages.h"

const char* ImageRefusalMessage(ImageResult result)
{
    switch (result) {
    case ImageResult::Ok:
        break;
    case ImageResult::NotFound:
        return "ERROR: Update file not found.\n";
    case ImageResult::ShortRead:
        return "ERROR: Could not read update file.\r\n";
    case ImageResult::Empty:
        return "ERROR: Update file is empty.\r\n";
    case ImageResult::TooLarge:
        // 130560 is kMaxImageSize (255 × 512), written out by hand, so it must follow any change
        // to kBlockSize or kMaxBlocks.
        return "ERROR: Update file is larger than 130560 bytes (255 blocks of 512 bytes).\r\n";
    case ImageResult::NotFirmware:
        return "ERROR: Update file is not a firmware image.\r\n";
    }
    return nullptr;
}
