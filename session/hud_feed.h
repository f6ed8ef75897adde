// What the heads-up display shows of the running match for the viewed
// participant: the participants, the viewed craft's state and targets, the
// blips of the globe map, the clock and the queued clip.
#pragma once

struct HudView;
class GamePlay;

void FillHudView(HudView &view, GamePlay &match);
