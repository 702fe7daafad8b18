/*
 * Loads the variant's image file with the updater's LoadImage and keeps its result and kind, plus
 * size, block count and version byte only when it loaded.
 */
#include "info/image_facts.h"

#include "update/firmware_image.h"

ImageFacts CheckImage(int variant)
{
    ImageFacts facts;
    facts.file = ImageFileName(variant);
    FirmwareImage image;
    facts.result = LoadImage(variant, &image);
    facts.notFirmwareKind = image.notFirmwareKind;
    if (facts.result == ImageResult::Ok) {
        facts.size = image.bytes.size();
        facts.blocks = BlockCount(image.bytes.size());
        facts.versionByte = ImageVersionByte(image);
    }
    return facts;
}
