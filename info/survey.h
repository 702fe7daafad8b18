#pragma once
// Looks at every attached bridge in turn, one open at a time, with the updater's own calls; writes
// nothing to any board.
#include "info/info_facts.h"

// With `timing`, also the report lengths and a few timed register reads of each bridge it opens.
InfoFacts SurveyBridges(bool timing);
