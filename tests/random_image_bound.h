#pragma once
// Upper bounds on how often a file of uniformly random bytes is taken for each kind of text or
// fill the image rule refuses without a signature (a blank fill, one value for 512 bytes at the
// least, comes at most twice in 256^510 and needs no table). Each is the exact probability of a condition
// that every refused file of that kind meets (a subset of the rule's checks), so the rule refuses
// random data no more often than this.
#include <cstddef>

struct RandomImageBounds {
    double shortMessage = 0;   // a one-line message of words (under 32 bytes)
    double codePageText = 0;   // text in an 8-bit code page
    double unmarkedUtf16 = 0;  // UTF-16 without a byte-order mark
};

RandomImageBounds RandomImageRefusalBounds(size_t size);
