// The arcade campaign: its levels, their objectives and ticks, the content
// each level adds, the events' points and side effects, and its end.
#include "session/arcade_game.h"

#include "core/app.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "session/cameras.h"
#include "sound/mmv_clip.h"
#include "sound/sound_system.h"
#include "world/assets/asset_registry.h"
#include "world/brains/brain.h"
#include "world/brains/robot_craft.h"
#include "world/castles/finale.h"
#include "world/castles/game_castle.h"
#include "world/castles/goal_marker.h"
#include "world/castles/saucer.h"
#include "world/crafts/rescue_capsule.h"
#include "world/physics/physics_world.h"
#include "world/pods/asteroid.h"
#include "world/pods/net_objects.h"
#include "world/pools/player_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Runs the campaign as one continuing match whose levels follow each other without leaving the
// screen. Load reads the layouts, SetLevel selects one, and StartCounters turns it into the counts
// and timers that LevelComplete wants at zero. Events lower those counts, award points and restart
// the spawn timers, while Update moves the campaign's objects and, offline or on the host, spawns,
// purges and calls NextLevel. Other machines take their level from the host's messages. The last
// level never completes: it brings the finale, and CheckEnd decides the outcome.
int CurrentArcadeLevel = 0;

namespace {

constexpr float Pi = 3.14159265f;
constexpr float FlyingRadius = 1100.0f;
// Turns a distance on the flying shell into an angle.
constexpr float ShellAngle = 1.0f / FlyingRadius;
constexpr int EnemyBrain = 1;

float AngleBetween(const Vec3 &a, const Vec3 &b)
{
    return a.AngleTo(b);
}

// While this holds, the level cannot complete, and SpawnSaucer may use the marker as its source.
bool GoalMarkerBound()
{
    return TheMatch.goalMarker && TheMatch.goalMarker->castle;
}

// Every human participant is out of lives (false with none).
bool AllHumansOut()
{
    bool any = false;
    for (PlayerPod *p : TheMatch.participants) {
        if (p && !p->IsComputerControlled()) {
            any = true;
            if (p->lives > 0) {
                return false;
            }
        }
    }
    return any;
}

bool AllNonEnemiesOut()
{
    // Unlike AllHumansOut, this also counts computer-controlled craft that are not enemies, and it
    // is true when there are no participants.
    for (PlayerPod *p : TheMatch.participants) {
        if (p && !p->IsIndigo() && p->lives > 0) {
            return false;
        }
    }
    return true;
}

// Every castle destroyed and the finale, when present, done.
bool CastlesCleared()
{
    for (GameCastle *c : TheMatch.castleSlots) {
        // A destroyed castle keeps its slot until PurgeDeadCastles runs, so an empty slot and a
        // Dead castle both count as cleared.
        if (c && c->state != GameCastle::Dead) {
            return false;
        }
    }
    return !TheMatch.finale || TheMatch.finale->state == Finale::Done;
}

// P turned about the axis a x b by the angle: a point of P moves toward b.
Quaternion TurnToward(const Quaternion &p, const Vec3 &a, const Vec3 &b, float angle)
{
    // The cross product is perpendicular to both vectors, so the turn stays in their plane;
    // swapping a and b or negating the angle reverses it.
    Vec3 n = Cross(a, b);
    // Parallel, opposite or zero vectors define no axis, and normalising a zero vector would be
    // meaningless, so the placement stays as it is.
    if (n.Length() <= 0.0f) {
        return p;
    }
    n.SetLength(1.0f);
    return Multiply(p, Quaternion::FromAxisAngle(angle, n));
}

} // namespace

ArcadeGame::ArcadeGame()
    : GamePlay(MatchMode::Arcade)
{
}

ArcadeGame::~ArcadeGame() = default;

void ArcadeGame::Load(GameData &data)
{
    char name[32];
    levelCount = 0;
    // Levels are counted up to the first missing record: with Arcade01, Arcade02 and Arcade04
    // present, the campaign has two levels.
    while (levelCount < MaxLevels) {
        std::snprintf(name, sizeof name, "Arcade%02d", levelCount + 1);
        if (!data.GetBinary(name)) {
            break;
        }
        levelCount++;
    }
    // SetLevel keeps a pointer into this container, so Load must not run while a level is in play.
    levels.clear();
    levels.resize(std::size_t(levelCount));
    clips.clear();
    clips.resize(std::size_t(levelCount));
    for (int n = 1; n <= levelCount; n++) {
        LevelLayout &layout = levels[std::size_t(n - 1)];
        std::snprintf(name, sizeof name, "Arcade%02d", n);
        BinaryBlob *blob = data.GetBinary(name);
        if (!blob || !layout.Read(blob->Data(), blob->Size())) {
            Log::Printf("*** Level %s failed to load\n", name);
            // A level that cannot be read stays in the list as an empty layout, so the levels
            // after it keep their numbers.
            layout = LevelLayout {};
        }
        if (!layout.castles.empty()) {
            char castleName[48];
            std::snprintf(castleName, sizeof castleName, "%sCastle", name);
            BinaryBlob *c = data.GetBinary(castleName);
            // This first read only proves the record good; each entry then reads its own copy. On
            // failure the entries are left untouched.
            CastleLayout castle;
            if (!c || !castle.Read(c->Data(), c->Size())) {
                Log::Printf("*** Castle %s failed to load\n", castleName);
            } else {
                // Every castle of a level is built from the same record.
                for (LevelCastle &entry : layout.castles) {
                    entry.layout.Read(c->Data(), c->Size());
                }
            }
        }
        char clipName[48];
        std::snprintf(clipName, sizeof clipName, "Arcade%02dMovie_en", n);
        // The movie is optional: without a readable one the level's entry stays null, and Update
        // passes that null on.
        if (BinaryBlob *m = data.GetBinary(clipName)) {
            auto clip = std::make_unique<MmvClip>();
            if (clip->Load(m->Data(), m->Size())) {
                Color tint = TheAssets ? TheAssets->colors[ColorHUDOverlay] : Color {};
                tint.a = 0.8f;
                clip->SetColor(tint);
                clips[std::size_t(n - 1)] = std::move(clip);
            }
        }
    }
}

void ArcadeGame::SetLevel(int n)
{
    CurrentArcadeLevel = n;
    // A number outside the loaded range selects the empty layout instead of null, so callers can
    // dereference level right after this call.
    level = n >= 1 && n <= levelCount ? &levels[std::size_t(n - 1)] : &empty_;
    // Levels 1 to 5 give skill 0, levels 6 to 12 give 1, and level 13 onwards gives 2.
    AI::SetSkillLevel(n <= 5 ? 0 : n <= 12 ? 1 : 2);
    if (TheMatch.viewedCraft) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %d",
            GameMessageTexts[GameText::CockLevel] ? GameMessageTexts[GameText::CockLevel] : "", n);
        TheMatch.viewedCraft->messages.Add(text, 0);
    }
    if (n == SummaryLevel && TheAssets && TheAssets->music[MusicSummary] && TheSoundSystem) {
        TheSoundSystem->PlayMusic(TheAssets->music[MusicSummary]);
    }
    // Starts the countdown after which Update hands the level's clip to the first human player.
    clipDelay = ClipDelay;
}

bool ArcadeGame::Enter()
{
    // The level is chosen before the base class enters, because the spawn methods do nothing while
    // level is null. std::clamp needs an upper bound no lower than the lower one, hence the inner
    // max: with no levels loaded, n is 1 and the empty layout is used.
    SetLevel(std::clamp(startLevel, 1, std::max(levelCount, 1)));
    if (!GamePlay::Enter()) {
        return false;
    }
    StartCounters(*level);
    if (CurrentArcadeLevel == 1) {
        // Level 1 is cleared by destroying one castle or one satellite.
        castlesRemaining = 1;
        enemiesRemaining = 0;
        asteroidTimer = 0.0f;
        // With a quota of 0, Update's test for too few living enemies never holds, so its timer
        // adds no enemies on this level.
        enemyQuota = 0;
    }
    if (TheAssets && TheAssets->skyLayers) {
        TheAssets->skyLayers[0].spinAngle = 0.0f; // the planet
    }
    skyPhase = 0.0f;
    // Needed when play starts directly on the last level; otherwise NextLevel takes the finale.
    if (OnLastLevel() && OfflineOrHost()) {
        TakeFinale();
    }
    return true;
}

void ArcadeGame::Leave()
{
    ReturnFinale();
    // The saucers, castles and capsules go back with the match's tables.
    GamePlay::Leave();
    // With no level set, SpawnCastles and SpawnEnemyStarts do nothing until the next Enter.
    level = nullptr;
}

void ArcadeGame::SpawnLevelContent()
{
    // At this point castles go exactly where the layout puts them; only NextLevel has them moved
    // away from the players.
    SpawnCastles(false);
}

void ArcadeGame::StartCounters(const LevelLayout &layout)
{
    castlesRemaining = int(layout.castles.size());
    // Enemies must be killed only where there are no castles. Two castles and four enemy starts
    // give castlesRemaining 2, enemiesRemaining 0 and a quota of 4, so enemies keep coming without
    // holding up the level.
    enemiesRemaining = layout.castles.empty() ? int(layout.enemyStarts.size()) : 0;
    asteroidTimer = layout.asteroidGroups.empty() ? 0.0f : AsteroidSurvival;
    enemyQuota = int(layout.enemyStarts.size());
    enemyTick = saucerTick = TickInterval;
    // Each timer alternates between purging and spawning. Purging first frees slots, and the first
    // timed spawn comes only on the second tick.
    enemyTickPurges = saucerTickPurges = true;
}

bool ArcadeGame::LevelComplete() const
{
    // The exact comparison with 0 works because Update clamps the timer there.
    return !OnLastLevel() && castlesRemaining == 0 && enemiesRemaining == 0 && !GoalMarkerBound()
        && asteroidTimer == 0.0f;
}

void ArcadeGame::NextLevel()
{
    SetLevel(CurrentArcadeLevel + 1);
    StartCounters(*level);
    // Taken before anything is spawned: the old counts mark where this level's additions begin in
    // each table, which SendLevel needs.
    const int pods = TheMatch.pods.count, asteroids = TheMatch.asteroids.count;
    const int capsules = TheMatch.capsules.count;
    // The players are already flying, so castles that would land near them are pushed away.
    SpawnCastles(true);
    SpawnEnemyStarts();
    SpawnLevelPods();
    SpawnAsteroidField();
    if (OnLastLevel()) {
        TakeFinale();
    }
    // The other machines add what this level added (nothing offline).
    Net().SendLevel(CurrentArcadeLevel, OnLastLevel(), pods, asteroids, capsules);
    // The finale is announced at once, then again by Update each time finaleResend runs out.
    if (TheMatch.finale) {
        Net().SendFinalePlacement();
        Net().SendFinaleCastles();
        finaleResend = FinaleResend;
    }
}

void ArcadeGame::StartLevelFromHost(int n)
{
    // Sets up the level and its counters but spawns nothing: the spawn methods leave that to the
    // host.
    SetLevel(n);
    StartCounters(*level);
    if (n == 1) {
        // As at Enter: level 1 is cleared by one castle or satellite.
        castlesRemaining = 1;
        enemiesRemaining = 0;
        asteroidTimer = 0.0f;
    }
}

bool ArcadeGame::AcceptSetup(const WorldPieceView &setup, std::uint32_t sender)
{
    // Refused before any state changes, so a bad number leaves the current level running. Level 1
    // is accepted even with no levels loaded and then uses the empty layout.
    if (setup.setup.level < 1 || setup.setup.level > std::max(levelCount, 1)) {
        LogRefusedGameMessage("ArcadeGame::RecvSetup", GameMsg::Setup, sender, GameMsgFault::Range);
        return false;
    }
    StartLevelFromHost(setup.setup.level);
    return true;
}

bool ArcadeGame::AcceptLevel(const WorldPieceView &level, std::uint32_t sender)
{
    if (level.level.level < 1 || level.level.level > std::max(levelCount, 1)) {
        LogRefusedGameMessage("ArcadeGame::RecvLevel", GameMsg::Level, sender, GameMsgFault::Range);
        return false;
    }
    StartLevelFromHost(level.level.level);
    // The previous level's marker is detached before the pointer to it is dropped.
    TheWorldPool.DetachGoalMarker();
    TheMatch.goalMarker = nullptr;
    return true;
}

void ArcadeGame::Update()
{
    GamePlay::Update();
    // The base class has already had its update; from here on a pause, an open panel or waiting
    // for peers stops the campaign's movement and timers.
    if (paused || PauseVisible() || SettingsVisible() || WaitingForPeers()) {
        return;
    }
    const float dt = FrameTime;

    // The castles, saucers and finale of the campaign move with the match.
    for (GameCastle *c : TheMatch.castleSlots) {
        if (c) {
            c->MatchUpdate();
        }
    }
    if (TheMatch.finale) {
        TheMatch.finale->Update();
        // Relies on the order of the finale's states: Exploding and those after it all drive the
        // camera.
        if (TheMatch.finale->state >= Finale::Exploding) {
            finaleCamera.Update(dt);
        }
    }
    for (GameSaucer *s : TheMatch.saucerSlots) {
        if (s) {
            s->MatchUpdate();
        }
    }

    // Exactly 0 means no countdown is running, so the clip is handed over once for each SetLevel.
    if (clipDelay != 0.0f) {
        clipDelay -= dt;
        if (clipDelay <= 0.0f) {
            clipDelay = 0.0f;
            const int i = CurrentArcadeLevel - 1;
            MmvClip *clip = i >= 0 && i < int(clips.size()) ? clips[std::size_t(i)].get() : nullptr;
            if (Pod *first = NthHumanPlayer(0)) {
                static_cast<PlayerPod *>(first)->SetHudClip(clip);
            }
        }
    }
    // The rest is decided by one machine only, and stops once a next screen is requested, so no
    // new level starts while leaving.
    if (!OfflineOrHost() || nextState != NextState::Stay) {
        return;
    }
    // Tested before the timers run, and followed by a return, so the new level's timers start
    // counting on the next frame.
    if (LevelComplete()) {
        NextLevel();
        return;
    }
    asteroidTimer = std::max(0.0f, asteroidTimer - dt);
    if (TheMatch.finale) {
        finaleResend -= dt;
        if (finaleResend < 0.0f) {
            finaleResend = FinaleResend;
            Net().SendFinalePlacement();
            Net().SendFinaleCastles();
        }
    }
    enemyTick -= dt;
    if (enemyTick < 0.0f) {
        enemyTick = TickInterval;
        // One tick removes downed enemies, the next adds at most one, so losses are refilled
        // gradually. Craft with lives left are counted, not occupied slots.
        if (enemyTickPurges) {
            PurgeDownedEnemies();
        } else {
            int living = 0;
            for (PlayerPod *p : TheMatch.participants) {
                living += p && p->IsIndigo() && p->lives > 0;
            }
            if (living < enemyQuota) {
                SpawnEnemy();
            }
        }
        enemyTickPurges = !enemyTickPurges;
        // Runs on both kinds of enemy tick, as castles have no timer of their own.
        PurgeDeadCastles();
    }
    saucerTick -= dt;
    if (saucerTick < 0.0f) {
        saucerTick = TickInterval;
        if (saucerTickPurges) {
            PurgeDeadSaucers();
        } else {
            SpawnSaucer();
        }
        saucerTickPurges = !saucerTickPurges;
    }
}

int ArcadeGame::CheckEnd(int &value)
{
    // The result is the text index of the reason for ending, or -1 while the match goes on.
    value = 0;
    if (!TheMatch.finale) {
        return AllHumansOut() ? GameText::EndAllDead : -1;
    }
    // Victory is tested before defeat, so clearing the last level counts even when no player has
    // lives left.
    if (CastlesCleared()) {
        return GameText::EndIndigo;
    }
    // A bomb still active, either as a growing sphere or as a collider, holds back the defeat,
    // since its effect may yet decide the match.
    ThePhysicsWorld->BeginSpheres();
    while (GrowingSphere *s = ThePhysicsWorld->NextSphere()) {
        if (s->CollisionType() == CollisionType::Bomb) {
            return -1;
        }
    }
    ThePhysicsWorld->BeginColliders();
    while (Collider *c = ThePhysicsWorld->NextCollider()) {
        if (c->CollisionType() == CollisionType::Bomb) {
            return -1;
        }
    }
    // Defeat needs a finale that is still walking; once it explodes, running out of lives no
    // longer ends the match as a loss.
    return AllNonEnemiesOut() && TheMatch.finale->state == Finale::Walking ? GameText::EndAllDead
                                                                           : -1;
}

bool ArcadeGame::RespawnPod(Quaternion &placement, int &kind)
{
    // Keeps the last level supplied with one bomb pod and two solar panels. Each call asks for one
    // pod, the bomb first: with no bomb and one panel, the bomb comes now and the panel on a later
    // call.
    if (!OnLastLevel()) {
        return false;
    }
    placement = Quaternion::Identity;
    if (livePods[BombPodKind] == 0) {
        kind = BombPodKind;
        return true;
    }
    if (livePods[SolarPanelKind] < 2) {
        kind = SolarPanelKind;
        return true;
    }
    return false;
}

void ArcadeGame::AdjustRespawn(Pod *, Quaternion &placement, Quaternion &)
{
    const Vec3 p = PointOf(placement, FlyingRadius);
    for (GameCastle *c : TheMatch.castleSlots) {
        if (!c) {
            continue;
        }
        const Vec3 v = c->position - p;
        const float d = v.Length();
        // The overlap is a straight distance turned into an angle: an assembly size of 300 gives a
        // reach of 500, and at distance 280 the remaining 220 / 1100 makes a turn of 0.2 radians.
        // Only the first castle found too close is considered.
        const float a = c->AssemblySize() + 200.0f;
        if (d < a) {
            // Out of the castle's reach along the shell.
            placement = TurnToward(placement, v, p, -(a - d) * ShellAngle);
            return;
        }
    }
}

// ---- events ----

void ArcadeGame::AsteroidDestroyed(Asteroid *asteroid, Pod *destroyer)
{
    GamePlay::AsteroidDestroyed(asteroid, destroyer);
    // Indexed by size class: class 0 gives 100 points, class 2 gives 50, and a class outside the
    // table scores nothing.
    static constexpr float Points[3] = { 100.0f, 75.0f, 50.0f };
    PlayerPod *scorer = LocalScorer(destroyer);
    if (scorer && asteroid && asteroid->sizeClass >= 0 && asteroid->sizeClass < 3) {
        AwardPoints(scorer->score, scorer->lives, Points[asteroid->sizeClass]);
    }
}

void ArcadeGame::SaucerDestroyed(GameSaucer *, Pod *killer)
{
    if (PlayerPod *scorer = LocalScorer(killer)) {
        AwardPoints(scorer->score, scorer->lives, 200.0f);
    }
    // Restarting the timer on its purging half puts the next saucer two full ticks after this
    // kill.
    saucerTick = TickInterval;
    saucerTickPurges = true;
}

void ArcadeGame::CastleDestroyed(GameCastle *castle, Pod *killer)
{
    if (PlayerPod *scorer = LocalScorer(killer)) {
        AwardPoints(scorer->score, scorer->lives, 1000.0f);
        Log::Printf("%s %s %s\n", scorer->name, GameMessageTexts[GameText::HasKilledCastle],
            castle ? castle->name : "");
        Net().SendAward(scorer, castle, GameText::HasKilledCastle);
    }
    // Clamped because on level 1 the count starts at 1 however many castles there are, and a
    // destroyed satellite may already have set it to 0.
    castlesRemaining = std::max(0, castlesRemaining - 1);
    // Puts off the next enemy tick by a full interval.
    enemyTick = TickInterval;
}

int ArcadeGame::FlyingEnemyCount() const
{
    int n = 0;
    for (PlayerPod *p : TheMatch.participants) {
        // Counts craft in the flying state, whereas Update's quota counts those with lives left.
        n += p && p->IsIndigo() && p->state == PlayerPod::StateFlying;
    }
    return n;
}

void ArcadeGame::PlayerKilled(PlayerPod *victim, Pod *killer)
{
    if (!victim) {
        return;
    }
    PlayerPod *scorer = LocalScorer(killer);
    if (victim->IsIndigo()) {
        // An enemy that destroys itself earns nothing.
        if (scorer && scorer != victim) {
            AwardPoints(scorer->score, scorer->lives, 200.0f);
        }
        // On a level with castles this count is 0 from the start, so the clamp keeps it from going
        // negative and blocking LevelComplete.
        enemiesRemaining = std::max(0, enemiesRemaining - 1);
        if (victim->IsComputerControlled()) {
            enemyTick = TickInterval;
            enemyTickPurges = true;
        }
        return;
    }
    if (!OfflineOrHost()) {
        return;
    }
    // No more enemies fly than players still flying.
    int enemies = FlyingEnemyCount();
    int players = 0;
    for (PlayerPod *p : TheMatch.participants) {
        // The victim is left out explicitly, whatever its state says at this moment.
        players += p && p != victim && !p->IsIndigo() && p->state == PlayerPod::StateFlying;
    }
    // With three enemies and two players flying, one of them the victim, players is 1 and two
    // local robots are taken out in slot order. This is no kill: no points are given,
    // enemiesRemaining stays, and Update may later refill the quota.
    for (int slot = 0; slot < MaxParticipants && players < enemies; slot++) {
        PlayerPod *p = TheMatch.participants[slot];
        if (p && p->IsIndigo() && p->IsLocal() && p->IsComputerControlled()
            && p->state == PlayerPod::StateFlying) {
            RemoveParticipant(slot);
            enemies--;
        }
    }
}

void ArcadeGame::PodDestroyed(Pod *pod, Pod *killer)
{
    if (!pod || pod->kind != SatelliteKind) {
        return;
    }
    if (PlayerPod *scorer = LocalScorer(killer)) {
        AwardPoints(scorer->score, scorer->lives, 100.0f);
    }
    // On level 1 a satellite does the same as a castle: it meets the objective at once.
    if (CurrentArcadeLevel == 1) {
        castlesRemaining = 0;
    }
}

void ArcadeGame::FinaleDestroyed(Pod *killer)
{
    if (PlayerPod *scorer = LocalScorer(killer)) {
        AwardPoints(scorer->score, scorer->lives, 1000.0f);
    }
    if (OfflineOrHost()) {
        Net().SendFinaleExplode(killer);
    }
    // The camera gets its start and targets here, while the viewed craft is known; Update then
    // moves it.
    if (TheMatch.viewedCraft && TheMatch.finale) {
        finaleCamera.SetTarget(CameraPosition(), TheMatch.viewedCraft->position,
            PointOf(TheMatch.finale->transform.place, Finale::Height));
    }
    // The remaining enemies and saucers go down with the finale, with no killer named.
    for (PlayerPod *p : TheMatch.participants) {
        if (p && p->IsIndigo()) {
            p->Explode(nullptr);
        }
    }
    for (GameSaucer *s : TheMatch.saucerSlots) {
        if (s) {
            s->Explode(nullptr);
        }
    }
}

void ArcadeGame::PrisonerRescued(PlayerPod *craft)
{
    if (PlayerPod *scorer = LocalScorer(craft)) {
        // Added straight to the score, without AwardPoints, which is also handed the player's
        // lives.
        scorer->score += 1000.0f;
        Log::Printf("%s %s\n", scorer->name, GameMessageTexts[GameText::RescuedPrisoner]);
        Net().SendAward(scorer, nullptr, GameText::RescuedPrisoner);
    }
}

void ArcadeGame::OnCastleDestroyed(Pod *castle, Pod *killer)
{
    // static_cast checks nothing, so the caller must pass a pod that really is a GameCastle.
    CastleDestroyed(static_cast<GameCastle *>(castle), killer);
}

void ArcadeGame::OnSaucerDestroyed(Pod *saucer, Pod *killer)
{
    SaucerDestroyed(static_cast<GameSaucer *>(saucer), killer);
}

void ArcadeGame::OnFinaleDestroyed(Pod *killer)
{
    FinaleDestroyed(killer);
}

// ---- world content ----

bool ArcadeGame::AdjustAwayFromHumans(Quaternion &placement) const
{
    Vec3 lo, hi;
    bool any = false;
    for (PlayerPod *p : TheMatch.participants) {
        // The first human counts even without lives, so there is still a centre when all are out;
        // further humans count only while they have lives.
        if (!p || p->IsComputerControlled() || (any && p->lives <= 0)) {
            continue;
        }
        if (!any) {
            lo = hi = p->position;
            any = true;
        } else {
            lo = Vec3 { std::min(lo.x, p->position.x), std::min(lo.y, p->position.y),
                std::min(lo.z, p->position.z) };
            hi = Vec3 { std::max(hi.x, p->position.x), std::max(hi.y, p->position.y),
                std::max(hi.z, p->position.z) };
        }
    }
    if (!any) {
        return false;
    }
    Vec3 centre = (lo + hi) * 0.5f;
    // Humans on opposite sides of the shell can cancel out to a zero centre, which gives no
    // direction to move away from.
    if (centre.Length() <= 0.0f) {
        return false;
    }
    centre.SetLength(FlyingRadius);
    float separation = 0.0f;
    for (PlayerPod *p : TheMatch.participants) {
        if (p && !p->IsComputerControlled() && p->lives > 0) {
            separation = std::max(separation, AngleBetween(centre, p->position));
        }
    }
    // The distance to keep is the angle to the farthest living human plus 72 degrees, at most half
    // the shell. With that human at 0.3 radians it is about 1.557, so a point 1.0 from the centre
    // is turned by about 0.557.
    separation = std::min(separation + 1.2566371f, Pi);
    const Vec3 point = PointOf(placement, FlyingRadius);
    const float h = AngleBetween(centre, point);
    if (h >= separation) {
        return false;
    }
    // One call turns by at most 90 degrees, so a point that would need more ends up short of the
    // full separation.
    placement = TurnToward(placement, point, centre, std::min(separation - h, Pi / 2.0f));
    return true;
}

void ArcadeGame::SpawnCastles(bool pushAway)
{
    if (!level || !OfflineOrHost()) {
        return;
    }
    for (const LevelCastle &entry : level->castles) {
        // The free slot is found before a castle is taken, so a full table leaves nothing to give
        // back to the pool.
        GameCastle **slot
            = std::find(std::begin(TheMatch.castleSlots), std::end(TheMatch.castleSlots), nullptr);
        if (slot == std::end(TheMatch.castleSlots)) {
            break;
        }
        LocalCastle *castle = ThePlayerPool.TakeCastle("Castle");
        if (!castle) {
            break;
        }
        Quaternion placement = PlacementOf(entry.a0, entry.a1);
        // Home is the layout's own position, recorded before the castle may be pushed away from
        // the players.
        castle->home = PointOf(placement, FlyingRadius);
        if (pushAway) {
            AdjustAwayFromHumans(placement);
        }
        castle->SetPlace(placement, FlyingRadius);
        Quaternion heading;
        heading.RotateY(entry.heading);
        castle->SetOrientation(heading);
        castle->ApplyLayout(entry.layout);
        // Comes after place, heading and layout are set, so the castle is complete when it is
        // registered.
        castle->RefreshTransform();
        RegisterWithNetwork(castle->GetNetObject());
        *slot = castle;
    }
    for (const LevelPlace &c : level->capsules) {
        AddCapsule(PlacementOf(c.a0, c.a1));
    }
}

bool ArcadeGame::AddCapsule(const Quaternion &placement)
{
    // Tested before the pool is asked, so no capsule is taken that the table cannot hold.
    if (TheMatch.capsules.count >= MaxCapsules) {
        Log::Printf("Max number of Rescue capsules reached\n");
        return false;
    }
    RescueCapsule *capsule = ThePlayerPool.TakeCapsule();
    if (!capsule) {
        return false;
    }
    capsule->Activate(placement);
    TheMatch.capsules.items[TheMatch.capsules.count++] = capsule;
    return true;
}

namespace {

// An enemy robot in the first free slot, spawned with one life.
PlayerPod *TakeEnemy(const Quaternion &placement, const Quaternion &orientation)
{
    PlayerPod **slot
        = std::find(std::begin(TheMatch.participants), std::end(TheMatch.participants), nullptr);
    if (slot == std::end(TheMatch.participants)) {
        return nullptr;
    }
    RobotCraft *robot = ThePlayerPool.TakeRobot(GameMessageTexts[GameText::NameIndigo], EnemyBrain);
    if (!robot) {
        return nullptr;
    }
    // Marks the robot as an enemy before it spawns; the kill, quota and purge code picks enemies
    // out by this.
    robot->indigo = 1;
    robot->SetRadius(PlayerPod::FloorRadius);
    robot->Spawn(placement, orientation, 1);
    RegisterWithNetwork(robot->GetNetObject());
    *slot = robot;
    return robot;
}

} // namespace

void ArcadeGame::SpawnEnemyStarts()
{
    if (!level || !OfflineOrHost()) {
        return;
    }
    for (const LevelPlaceAngle &start : level->enemyStarts) {
        Quaternion placement = PlacementOf(start.a0, start.a1);
        AdjustAwayFromHumans(placement);
        Quaternion heading;
        heading.RotateY(start.angle);
        // A failure means no free slot or no robot, and the remaining starts would meet the same,
        // so the loop ends.
        if (!TakeEnemy(placement, heading)) {
            break;
        }
    }
}

void ArcadeGame::SpawnEnemy()
{
    Quaternion placement;
    // Half of the enemies start from a placement turned half way round, and each is then shifted
    // by a random multiple of 5 degrees before being moved clear of the humans.
    if (Random::AbsFloat() < 0.5f) {
        placement.RotateX(Pi);
    }
    placement = Multiply(
        placement, Quaternion::FromAxisAngle(0.08726647f * Random::Float(), Vec3::UnitZ));
    AdjustAwayFromHumans(placement);
    TakeEnemy(placement, Quaternion::Identity);
}

void ArcadeGame::SpawnSaucer()
{
    GameSaucer **slot
        = std::find(std::begin(TheMatch.saucerSlots), std::end(TheMatch.saucerSlots), nullptr);
    if (slot == std::end(TheMatch.saucerSlots)) {
        return;
    }
    Quaternion place, orientation;
    Vec3 motion;
    // Stays -1 while no source is found, and then no saucer is launched. A walking finale comes
    // first, then the first living castle with chutes, then a bound goal marker.
    int variant = -1;
    if (TheMatch.finale && TheMatch.finale->state == Finale::Walking) {
        variant = 2;
        place = TheMatch.finale->transform.place;
    } else {
        for (GameCastle *c : TheMatch.castleSlots) {
            if (c && c->state == GameCastle::Alive && c->chuteCount > 0) {
                // The factor 0.999 keeps the index inside the table even if the random number is
                // 1: with four chutes, 3.996 becomes 3.
                int i = int(Random::AbsFloat() * float(c->chuteCount) * 0.999f);
                Vec3 w;
                c->worldMatrix.TransformPoint(c->chutes[i], w);
                // The castle's own placement is turned by the angle between its centre and the
                // chute, so the saucer starts at the chute.
                place = TurnToward(c->place, w, c->position, AngleBetween(w, c->position));
                orientation = c->orientation;
                motion = c->velocity;
                variant = 1;
                break;
            }
        }
        if (variant < 0 && GoalMarkerBound()) {
            variant = 0;
            place = TheMatch.goalMarker->place;
            orientation = Quaternion::Identity;
            orientation.RotateY(Pi * Random::Float());
        }
    }
    if (variant < 0) {
        return;
    }
    LocalSaucer *saucer = ThePlayerPool.TakeSaucer("Saucer");
    if (!saucer) {
        return;
    }
    saucer->variant = variant;
    saucer->Launch(place, orientation, motion);
    RegisterWithNetwork(saucer->GetNetObject());
    *slot = saucer;
}

void ArcadeGame::RemoveParticipant(int slot)
{
    // A reference to the slot itself, so that clearing p at the end empties the table entry.
    PlayerPod *&p = TheMatch.participants[slot];
    // Human players are never removed here, and an empty slot is ignored.
    if (!p || !p->IsComputerControlled()) {
        return;
    }
    // The view must let go of the craft before it returns to the pool, or it would keep pointing
    // at a craft no longer in the match.
    if (TheMatch.viewedCraft == p) {
        TheMatch.viewedCraft = nullptr;
    }
    ThePlayerPool.ReturnPlayer(p);
    p = nullptr;
}

void ArcadeGame::PurgeDownedEnemies()
{
    for (int slot = 0; slot < MaxParticipants; slot++) {
        PlayerPod *p = TheMatch.participants[slot];
        // Only local craft are purged; those owned by another machine are left alone here.
        if (p && p->IsLocal() && p->IsComputerControlled() && p->IsIndigo()
            && p->state == PlayerPod::StateDown) {
            RemoveParticipant(slot);
        }
    }
}

void ArcadeGame::PurgeDeadCastles()
{
    for (GameCastle *&c : TheMatch.castleSlots) {
        if (c && c->IsLocal() && c->state == GameCastle::Dead) {
            ThePlayerPool.Return(c);
            c = nullptr;
        }
    }
}

void ArcadeGame::PurgeDeadSaucers()
{
    for (GameSaucer *&s : TheMatch.saucerSlots) {
        if (s && s->IsLocal() && s->state == GameSaucer::Dead) {
            ThePlayerPool.Return(s);
            s = nullptr;
        }
    }
}

void ArcadeGame::TakeFinale()
{
    // An existing finale is kept, so a repeated call does not take a second one. The pointer can
    // still be null afterwards, so users test it.
    if (!TheMatch.finale) {
        TheMatch.finale = ThePlayerPool.TakeFinale();
    }
}

void ArcadeGame::ReturnFinale()
{
    // Does nothing without a finale, which lets Leave call it from whatever level was reached.
    if (TheMatch.finale) {
        ThePlayerPool.ReturnFinale(TheMatch.finale);
        TheMatch.finale = nullptr;
    }
}
