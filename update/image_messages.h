#pragma once
// The lines that refuse an image file before anything is sent to the board.
#include "update/firmware_image.h"

// For every failure of LoadImage; null for ImageResult::Ok.
const char* ImageRefusalMessage(ImageResult result);
