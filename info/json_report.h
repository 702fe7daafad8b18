#pragma once
// vornic-info --json: the same facts as one JSON document (docs/dev/programs.md names its fields).
#include "info/info_facts.h"

#include <string>

std::string JsonReport(const InfoFacts& facts, bool timing);
