#pragma once
// vornic-info --json: the same facts as one JSON document (the README names its fields).
#include "info/info_facts.h"

#include <string>

std::string JsonReport(const InfoFacts& facts, bool timing);
