// The running match, seen by every world library and installed by the match
// while it runs.
#include "world/match_link.h"

MatchLink *CurrentMatch = nullptr;
