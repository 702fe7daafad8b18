#pragma once
// vornic-info's listing for people: one block per bridge on standard output, and on standard error
// one line per bridge that could not be opened or set up.
#include "info/info_facts.h"

#include <string>

std::string TextReport(const InfoFacts& facts);

// The lines for standard error (empty when every bridge was read); the same with --json.
std::string ProblemLines(const InfoFacts& facts);
