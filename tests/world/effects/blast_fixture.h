// Shared set-up of the tests of effects among pods (blasts, chunks, asteroid
// bursts): the effect fixture's silent device and code-built effect assets
// over the pod world, whose world pool holds the effect rows.
#pragma once

#include "tests/world/effects/effect_fixture.h"
#include "tests/world/pods/pod_fixture.h"

using BlastWorld = SilentEffects<PodWorld>;
