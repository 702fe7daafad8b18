/*
 * Loads the variant 1 and variant 2 images once. For each that loads Ok, it records the SHA-256,
 * version text and block count; any other result leaves them empty or zero.
 */
#include "station/images/station_images.h"

#include "station/images/sha256.h"
#include "update/preflight.h"

namespace {

StationImage LoadOne(int variant)
{
    StationImage one;
    one.variant = variant;
    one.file = ImageFileName(variant);
    one.result = LoadImage(variant, &one.image);
    if (one.result == ImageResult::Ok) {
        one.sha256 = Sha256Hex(one.image.bytes);
        one.version = ImageFirmwareText(ImageVersionByte(one.image));
        one.blocks = BlockCount(one.image.bytes.size());
    }
    return one;
}

}  // namespace

StationImages LoadStationImages()
{
    return {LoadOne(1), LoadOne(2)};
}
