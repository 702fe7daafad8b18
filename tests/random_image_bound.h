#pragma once
// Upper bounds on how often a file of uniformly random bytes is taken for each kind of text the
// image rule refuses without a signature (a blank file, one value for 14 bytes at the least, comes
// at most once in 256^13 and needs no table). Each is the exact probability of a condition that
// every refused file of that kind meets (a subset of the rule's checks), so the rule refuses random
// data no more often than this.
#include <cstddef>

struct RandomImageBounds {
    double textBytes = 0;     // all text bytes for 256 bytes at the least, whatever follows in one run
    double linesOfWords = 0;  // lines of words, under 256 bytes
    double shortMessage = 0;  // a one-line message of ASCII words, under 256 bytes
    double wideText = 0;      // UTF-16 or UTF-32, with or without a byte-order mark
};

RandomImageBounds RandomImageRefusalBounds(size_t size);
