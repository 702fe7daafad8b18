#pragma once
// The lines that refuse an image file before anything is sent to the board.

// For every failure of LoadImage (firmware_image.h); null for kImageOk.
const char* ImageRefusalMessage(int imageResult);
