#pragma once
// Both image files, read, checked and hashed once when the station starts: every unit of a variant
// is written from the same bytes, whatever happens to the files while the station runs.
#include "update/firmware_image.h"

#include <string>

struct StationImage {
    int variant = 1;
    std::string file;  // "DATA.bin" or "DATA1.bin"
    ImageResult result = ImageResult::NotFound;
    FirmwareImage image;  // with ImageResult::Ok
    std::string sha256;   // with ImageResult::Ok
    std::string version;  // "1.5" with ImageResult::Ok: the version the updater announces
    size_t blocks = 0;
};

struct StationImages {
    StationImage variant1;
    StationImage variant2;
    const StationImage& Of(int variant) const { return variant == 2 ? variant2 : variant1; }
};

// Reads and checks both files from the current folder with the updater's own image rule.
StationImages LoadStationImages();
