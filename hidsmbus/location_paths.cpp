#include "hidsmbus/location_paths.h"

std::string FirstLocationPath(const char16_t* value, size_t chars)
{
    std::string path;
    for (size_t at = 0; at < chars; ++at) {
        const char16_t c = value[at];
        if (c == u'\0') {
            if (!path.empty())
                return path;
            continue;  // an empty string before the first: look further
        }
        path.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    // A value not ended as it should be still gives what it holds.
    return path;
}
