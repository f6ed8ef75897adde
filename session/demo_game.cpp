// The demonstration: fixed limits, the leader camera, the prompt and the way
// out through the exit picture.
#include "session/demo_game.h"

#include "core/app.h"
#include "display/display.h"
#include "input/input.h"
#include "session/result_table.h"
#include "ui/widget.h"
#include "world/assets/asset_registry.h"
#include "world/crafts/player_pod.h"

// Runs a deathmatch without a local craft and moves the view to the leading opponent at intervals.
// Enter starts the match with computerOnly lent for that call, Update scores the crafts before the
// base class runs its frame, and then sends any exit through the exit picture. Leave empties the
// results after the base has finished.
bool DemoGame::Enter()
{
    // No local craft: the participants are the computer opponents.
    const bool saved = TheMatch.computerOnly;
    TheMatch.computerOnly = true;
    const bool ok = DeathmatchGame::Enter();
    TheMatch.computerOnly = saved;
    leaderTimer = 0.0f;
    return ok;
}

void DemoGame::Leave()
{
    DeathmatchGame::Leave();
    Results.Clear();
    // A modeId of 0 makes the front end's MergeResults return at once, so no lines or scores come
    // from a demonstration.
    Results.modeId = 0;
}

int DemoGame::LeaderScore(const PlayerPod &craft)
{
    // An assemblyCount of 4 with two cluster pods, one cannon pod and one solar panel scores 3 + 2
    // + 1 + 1 = 7.
    return (craft.assemblyCount - 1) + craft.lists[MainPod::ClusterList].count
        + craft.lists[MainPod::CannonList].count + craft.solarCount;
}

int DemoGame::ChooseLeader(const int *scores, int count, int current)
{
    // Starting at 0 with a strict comparison, scores of 3, 5, 5 choose index 1.
    int best = -1, bestScore = 0;
    for (int i = 0; i < count; i++) {
        if (scores[i] > bestScore) {
            best = i;
            bestScore = scores[i];
        }
    }
    return best < 0 ? current : best;
}

bool DemoGame::AnyReleased()
{
    if (TheInput->KeyReleased(-1) || TheInput->MouseButtonReleased(-1)) {
        return true;
    }
    for (int stick = 0; stick < 4; stick++) {
        if (TheInput->JoystickButtonReleased(stick, -1)) {
            return true;
        }
    }
    return false;
}

void DemoGame::Update()
{
    leaderTimer += FrameTime;
    if (leaderTimer > LeaderInterval) {
        leaderTimer = 0.0f;
        int scores[MaxParticipants] = {};
        int count = 0;
        for (PlayerPod *p; count < MaxParticipants && (p = NthPlayer(count)); count++) {
            scores[count] = LeaderScore(*p);
        }
        const int leader = ChooseLeader(scores, count, TheMatch.viewedPlayer);
        // The choice may be the old view handed back, which can lie outside the crafts just
        // counted; the range check keeps NthPlayer to a counted index.
        if (leader != TheMatch.viewedPlayer && leader >= 0 && leader < count) {
            TheMatch.viewedPlayer = leader;
            TheMatch.viewedCraft = NthPlayer(leader);
        }
    }

    GamePlay::Update();

    // Every way out passes through the exit picture to the front end.
    if (nextState != NextState::Stay) {
        nextState = NextState::ExitPicture;
        ExitNextState = NextState::FrontEnd;
    }
    if (AnyReleased()) {
        nextState = NextState::ExitPicture;
        ExitNextState = NextState::FrontEnd;
    }
}

void DemoGame::DrawOverlay()
{
    const char *text = GameMessageTexts[GameText::PressKey];
    Font *font = TheAssets ? TheAssets->currentFonts[FontHUDMedium] : nullptr;
    if (!text || !font) {
        return;
    }
    Font *before = TheDisplay->CurrentFont;
    TheDisplay->SetFont(font);
    const float height = float(TheDisplay->Height);
    TheDisplay->SetColor(Color { 0.0f, 1.0f, 0.0f, UiPulse::Value(0) });
    TheDisplay->SetTextScale(0.8f * height / 600.0f);
    TheDisplay->SetTextStyle(TextPlain);
    float w = 0.0f, h = 0.0f;
    TheDisplay->MeasureText2D(text, w, h);
    TheDisplay->DrawText2D(text, (float(TheDisplay->Width) - w) / 2.0f, 16.0f);
    TheDisplay->SetFont(before);
}
