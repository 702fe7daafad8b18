#pragma once
// Report bytes as the faces' logs and messages show them: lower-case hex pairs, a space between.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline std::string HexBytes(const uint8_t* bytes, size_t length)
{
    std::string text;
    char pair[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02x" : " %02x", bytes[i]);
        text += pair;
    }
    return text;
}
