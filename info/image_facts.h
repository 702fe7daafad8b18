#pragma once
// The image file the updater would take for a board variant, checked with the updater's own code.
#include "info/info_facts.h"

// Reads the variant's file from the current folder as the updater would (LoadImage); sends nothing.
ImageFacts CheckImage(int variant);
