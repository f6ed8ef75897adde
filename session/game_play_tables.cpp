// The match's tables: the participants and their queries, the start of a
// match, scoring, and the pods' and asteroids' spawning and upkeep.
#include "core/config.h"
#include "core/log.h"
#include "core/maths.h"
#include "net/network.h"
#include "session/game_play.h"
#include "session/result_table.h"
#include "world/brains/robot_craft.h"
#include "world/castles/castle.h"
#include "world/castles/game_castle.h"
#include "world/crafts/player_craft.h"
#include "world/crafts/rescue_capsule.h"
#include "world/layouts/level_layout.h"
#include "world/physics/physics_world.h"
#include "world/pods/asteroid.h"
#include "world/pods/main_pod.h"
#include "world/pods/net_objects.h"
#include "world/pods/pod.h"
#include "world/pods/prisoner.h"
#include "world/pools/player_pool.h"
#include "world/pools/world_pool.h"

#include <cmath>
#include <cstdio>

// Keeps the one global match state and fills, queries and empties the tables in it: participants,
// pods, asteroids and capsules. Objects are taken from the pools and listed here, and clearing a
// table hands them back. SpawnParticipants and SpawnLevelRobots put crafts in the participant
// slots, and StartMatch then places the local ones that are not indigo, so it needs the slots
// filled first. SpawnLevelPods places the pods and records a quota for each kind, which PodPass
// later refills towards through RespawnPod and FindIdlePod. Spawning, respawning and splitting are
// decided offline or on the host, and several of those steps are announced through net_.
MatchState TheMatch;

namespace {

constexpr float Pi = 3.14159265f;
// Pods are created at this distance from the origin, spots are tested at it, and PodPass draws
// drifting pods back to it.
constexpr float FlyingRadius = 1100.0f;
constexpr float RespawnInterval = 5.0f;

} // namespace

// Rx(a1) * Ry(a0): where a layout's two angles put something.
Quaternion PlacementOf(float a0, float a1)
{
    // Rotations do not commute, so swapping these two turns would move everything a layout places.
    Quaternion q;
    q.RotateX(a1);
    q.RotateY(a0);
    return q;
}

// The point of a placement at a radius: its turned Y axis, that long.
Vec3 PointOf(const Quaternion &placement, float radius)
{
    Matrix m;
    m.FromQuaternion(placement);
    return Vec3 { m.m[4], m.m[5], m.m[6] } * radius;
}

// ---------------------------------------------------------------------------------------------
// TheMatch.participants

int PlayerCount()
{
    // The slots may have gaps, so players are counted by filled slots and not by the highest index
    // used.
    int n = 0;
    for (PlayerPod *p : TheMatch.participants) {
        n += p != nullptr;
    }
    return n;
}

// Counts n down on filled slots alone, since the null test comes first. With slots A, empty, B, an
// n of 1 gives B. A negative n, or one past the last player, gives null.
PlayerPod *NthPlayer(int n)
{
    for (PlayerPod *p : TheMatch.participants) {
        if (p && n-- == 0) {
            return p;
        }
    }
    return nullptr;
}

namespace {
// The test is handed filled slots only, so the lambdas below need no null check of their own.
template <typename Test> int CountParticipants(Test test)
{
    int n = 0;
    for (PlayerPod *p : TheMatch.participants) {
        n += p && test(*p);
    }
    return n;
}
} // namespace

int HumanCount()
{
    return CountParticipants([](const PlayerPod &p) { return !p.IsComputerControlled(); });
}

int LocalRobotCount()
{
    return CountParticipants(
        [](const PlayerPod &p) { return p.IsLocal() && p.IsComputerControlled(); });
}

// Counts robots as well as humans, as long as they are not marked indigo.
int NonEnemyCount()
{
    return CountParticipants([](const PlayerPod &p) { return !p.IsIndigo(); });
}

int LivingCount()
{
    return CountParticipants([](const PlayerPod &p) { return p.lives > 0; });
}

// Finds the craft by address among the participants, which gives the PlayerPod type without a
// cast. A remote player's craft gives null, so points for it are not booked on this machine.
PlayerPod *LocalScorer(Pod *object)
{
    if (!object || object->kind != MainPodKind) {
        return nullptr;
    }
    for (PlayerPod *p : TheMatch.participants) {
        if (p && p == object && p->IsLocal()) {
            return p;
        }
    }
    return nullptr;
}

const Pod *ViewedPod()
{
    return TheMatch.viewedCraft;
}

bool GamePlay::ControlsBlocked()
{
    return freeView_ || !TheMatch.viewedCraft || ChatVisible();
}

PlayerPod *GamePlay::Participant(int i)
{
    return i >= 0 && i < MaxParticipants ? TheMatch.participants[i] : nullptr;
}

// The bound is the number of pods in use, not the table's capacity, so entries past the end read
// as null.
Pod *GamePlay::PodTableAt(int i)
{
    return i >= 0 && i < TheMatch.pods.count ? TheMatch.pods.items[i] : nullptr;
}

Pod *GamePlay::NthHumanPlayer(int n)
{
    for (PlayerPod *p : TheMatch.participants) {
        if (p && !p->IsComputerControlled() && n-- == 0) {
            return p;
        }
    }
    return nullptr;
}

// Writes at most capacity entries and returns how many were written. Crafts beyond that are
// dropped without notice.
int GamePlay::LocalFlyingCrafts(Pod **out, int capacity)
{
    int n = 0;
    for (PlayerPod *p : TheMatch.participants) {
        if (p && p->IsLocal() && p->state == PlayerPod::StateFlying && n < capacity) {
            out[n++] = p;
        }
    }
    return n;
}

// The two flags sort by the indigo mark, not by who steers: a computer-controlled craft that is
// not indigo is a target under humans, and robots selects the indigo ones. The root, normally the
// one firing, is left out.
int GamePlay::WeaponTargets(const Pod *root, bool humans, bool robots, Pod **out, int capacity)
{
    int n = 0;
    for (PlayerPod *p : TheMatch.participants) {
        if (!p || p == root || p->state != PlayerPod::StateFlying || n >= capacity) {
            continue;
        }
        if ((humans && !p->IsIndigo()) || (robots && p->IsIndigo())) {
            out[n++] = p;
        }
    }
    return n;
}

// Works in squared distances to spare the square root, so a limit of 30 units is passed as 900.
// The limit shrinks to each closer craft found, and a craft exactly at the limit is not taken.
Pod *GamePlay::NearestFlyingCraft(const Vec3 &point, float maxDistanceSquared)
{
    Pod *best = nullptr;
    float bestSquared = maxDistanceSquared;
    for (PlayerPod *p : TheMatch.participants) {
        if (!p || p->disabled || p->state != PlayerPod::StateFlying) {
            continue;
        }
        const Vec3 d = p->position - point;
        const float squared = Dot(d, d);
        if (squared < bestSquared) {
            bestSquared = squared;
            best = p;
        }
    }
    return best;
}

// Returns the first match in slot order, which need not be the nearest one. Indigo crafts are
// passed over.
Pod *GamePlay::FirstFlyingPlayerNear(const Vec3 &point, float maxDistanceSquared)
{
    for (PlayerPod *p : TheMatch.participants) {
        if (p && p->state == PlayerPod::StateFlying && !p->IsIndigo()) {
            const Vec3 d = p->position - point;
            if (Dot(d, d) < maxDistanceSquared) {
                return p;
            }
        }
    }
    return nullptr;
}

// Looks the victim up by address to get it as a PlayerPod for PlayerKilled. A victim that is not a
// participant is ignored.
void GamePlay::OnPlayerKilled(Pod *victim, Pod *killer)
{
    for (PlayerPod *p : TheMatch.participants) {
        if (p && p == victim) {
            PlayerKilled(p, killer);
            return;
        }
    }
}

// The kind decides which cast is valid, so it must be tested before either one. A holder of
// another kind accepts the prisoner without storing it, and RemovePrisoner likewise does nothing
// for such a holder. The holder must not be null.
bool GamePlay::AcceptPrisoner(Pod *holder, Prisoner *prisoner)
{
    if (holder->kind == MainPodKind) {
        return static_cast<MainPod *>(holder)->AddPrisoner(prisoner);
    }
    if (holder->kind == CastleKind) {
        return static_cast<Castle *>(holder)->AddPrisoner(prisoner);
    }
    return true;
}

void GamePlay::RemovePrisoner(Pod *holder, Prisoner *prisoner)
{
    if (holder->kind == MainPodKind) {
        static_cast<MainPod *>(holder)->RemovePrisoner(prisoner);
    } else if (holder->kind == CastleKind) {
        static_cast<Castle *>(holder)->RemovePrisoner(prisoner);
    }
}

void GamePlay::SpawnParticipants()
{
    // Gives the address of the slot and not its index, so that the slot is written only once a
    // robot has been obtained. If the pool runs out, the slot stays empty.
    const auto firstFree = []() -> PlayerPod ** {
        for (PlayerPod *&slot : TheMatch.participants) {
            if (!slot) {
                return &slot;
            }
        }
        return nullptr;
    };
    if (TheMatch.computerOnly) {
        // No craft of its own: this machine claims a spectator place.
        net_.SendSpectator();
    } else {
        // The default name covers four cases: no profile, no such entry, a null string and an
        // empty one.
        const char *name = nullptr;
        if (!CurrentProfile || !CurrentProfile->GetString("Player0/Name", name) || !name
            || !name[0]) {
            name = GameMessageTexts[GameText::NameSpaceman];
        }
        if (PlayerCraft *craft = ThePlayerPool.TakeHuman(name)) {
            craft->SetController(ProfileControllerType());
            // A lives setting of 0 still starts the craft with one life, as LivingCount counts
            // only crafts with more than none.
            craft->lives = GetLives() == 0 ? 1 : GetLives();
            RegisterWithNetwork(craft->GetNetObject());
            TheMatch.participants[0] = craft;
        }
    }
    if (!OfflineOrHost()) {
        return;
    }
    const int enemies = level ? int(level->enemyStarts.size()) : 0;
    const int systems
        = NetworkInstance && NetworkInstance->IsActive() ? NetworkInstance->CountSystems() : 0;
    int robots = GetOpponents();
    // Room is kept for the level's enemies, the connected systems and one more place, and the
    // robots give way. With 8 places, 3 enemies, 2 systems and 5 opponents the sum is 11, so
    // robots becomes 8 - 1 - 3 - 2 = 2. A negative result just means that the loop below does not
    // run.
    if (enemies + robots + systems + 1 > MaxParticipants) {
        robots = MaxParticipants - 1 - enemies - systems;
    }
    // The brain follows the match mode, with 0 for modes not named here. The level's own robots
    // are given 1 in SpawnLevelRobots.
    const int brain = modeId == MatchMode::Arcade || modeId == MatchMode::Rescue ? 2
        : modeId == MatchMode::Deathmatch                                        ? 3
        : modeId == MatchMode::King                                              ? 4
                                                                                 : 0;
    for (int i = 1; i <= robots; i++) {
        PlayerPod **slot = firstFree();
        if (!slot) {
            break;
        }
        char name[PlayerPod::NameLength];
        std::snprintf(name, sizeof name, "%s #%d", GameMessageTexts[GameText::NameRobot], i);
        RobotCraft *robot = ThePlayerPool.TakeRobot(name, brain);
        if (!robot) {
            break;
        }
        RegisterWithNetwork(robot->GetNetObject());
        *slot = robot;
    }
}

// These robots are placed and spawned at once, because StartMatch skips indigo crafts. Running out
// of slots or robots ends the loop and leaves the remaining starts unused.
void GamePlay::SpawnLevelRobots()
{
    if (!level || !OfflineOrHost()) {
        return;
    }
    for (const LevelPlaceAngle &start : level->enemyStarts) {
        PlayerPod **slot = nullptr;
        for (PlayerPod *&p : TheMatch.participants) {
            if (!p) {
                slot = &p;
                break;
            }
        }
        if (!slot) {
            return;
        }
        RobotCraft *robot = ThePlayerPool.TakeRobot(GameMessageTexts[GameText::NameIndigo], 1);
        if (!robot) {
            return;
        }
        robot->indigo = 1;
        Quaternion heading;
        heading.RotateY(start.angle);
        robot->SetRadius(PlayerPod::FloorRadius);
        robot->Spawn(PlacementOf(start.a0, start.a1), heading, 1);
        RegisterWithNetwork(robot->GetNetObject());
        *slot = robot;
    }
}

// Both results begin as identity and stay so for a negative index, a missing level or an index
// past the last start. A level with a ring start ignores its single starts.
void GamePlay::PlaceAtStart(int index, Quaternion &placement, Quaternion &orientation) const
{
    placement = Quaternion::Identity;
    orientation = Quaternion::Identity;
    if (index < 0 || !level) {
        return;
    }
    if (level->ringStarts.empty()) {
        if (std::size_t(index) < level->starts.size()) {
            const LevelPlaceAngle &s = level->starts[std::size_t(index)];
            placement = PlacementOf(s.a0, s.a1);
            orientation.RotateY(s.angle);
        }
        return;
    }
    const LevelPlaceAngle &ring = level->ringStarts.front();
    // Indigo robots are taken off the count because they have their own starts and no place on the
    // ring.
    const int n = LocalRobotCount() - CountParticipants([](const PlayerPod &p) {
        return p.IsLocal() && p.IsComputerControlled() && p.IsIndigo();
    });
    Quaternion q;
    q.RotateX(ring.angle);
    // Shares the circle evenly between the n robots and one more craft. With 3 robots the step is
    // a quarter turn, so index 1 stands at 90 degrees and index 2 at 180.
    q.RotateY(float(index) * 2.0f * Pi / float(n + 1));
    placement = Multiply(q, PlacementOf(ring.a0, ring.a1));
}

void GamePlay::StartMatch()
{
    if (OfflineOrHost()) {
        int index = 0;
        for (PlayerPod *p : TheMatch.participants) {
            if (!p || p->IsIndigo()) {
                continue;
            }
            if (p->IsLocal()) {
                Quaternion placement, orientation;
                PlaceAtStart(index, placement, orientation);
                p->SetRadius(PlayerPod::FloorRadius);
                p->Spawn(placement, orientation, GetLives() == 0 ? 1 : GetLives());
            }
            // Remote crafts are not spawned here but still use up an index, so no local craft is
            // given the start that falls to them.
            index++;
        }
    }
    // Reset on clients too, so that thinking and world synchronisation begin each match afresh.
    thinkAccumulator_ = 0.0f;
    thinkCursor_ = 0;
    net_.ResetWorldSync();
}

void GamePlay::OnGoalReached(Pod *)
{
    // A client skips this block and only changes state. The marker and the results are left to the
    // host or the offline game.
    if (OfflineOrHost()) {
        TheWorldPool.DetachGoalMarker();
        TheMatch.goalMarker = nullptr;
        // The rows go with it, without a title, so that the front end shows
        // the scores rather than a word about the host.
        net_.SendResults(ResultsMessage::NoTitle, 0);
    }
    ExitNextState = NextState::FrontEnd;
    nextState = NextState::ExitPicture;
}

void GamePlay::FormatScore(const PlayerPod *participant, char *out, int size)
{
    std::snprintf(
        out, std::size_t(size), "%d", participant ? TruncateToInt(participant->score) : 0);
}

// Gives one extra life when the score crosses 10000 upwards. From 9900, 250 points lead to 10150
// and a life. The next award starts above the mark and gives none.
void AwardPoints(float &score, int &lives, float points)
{
    const bool below = score < 10000.0f;
    score += points;
    if (below && score >= 10000.0f) {
        lives++;
    }
}

// ---------------------------------------------------------------------------------------------
// Pods

Pod *GamePlay::AddPod(int kind)
{
    // Tested before the pool is asked, so that a full table does not take a pod it could not list.
    if (TheMatch.pods.count >= MaxPods) {
        Log::Printf("Max number of pods reached\n");
        return nullptr;
    }
    Pod *pod = TheWorldPool.AllocPod(kind);
    if (!pod) {
        return nullptr; // an exhausted or unknown kind enters nothing
    }
    // Only the radius is set here. The caller still has to give the pod its place and refresh its
    // transform.
    pod->SetRadius(FlyingRadius);
    TheMatch.pods.items[TheMatch.pods.count++] = pod;
    return pod;
}

bool GamePlay::SpotIsClear(const Quaternion &placement) const
{
    const Vec3 p = PointOf(placement, FlyingRadius);
    for (GameCastle *castle : TheMatch.castleSlots) {
        (void)castle;
    }
    for (Pod *pod : TheMatch.pods) {
        // Dead and docked pods do not block a spot. At the flying radius, 35 units is about 1.8
        // degrees of arc.
        if (pod->health > 0.0f && !pod->IsDocked() && pod->position.Distance(p) < 35.0f) {
            return false;
        }
    }
    return true;
}

void GamePlay::SpawnLevelPods()
{
    if (level && OfflineOrHost()) {
        const auto place = [](Pod *pod, const Quaternion &q) {
            pod->SetPlace(q, FlyingRadius);
            pod->RefreshTransform();
        };
        for (const LevelPod &entry : level->pods) {
            if (Pod *pod = AddPod(int(entry.kind))) {
                place(pod, PlacementOf(entry.a0, entry.a1));
            }
        }
        for (const LevelPodGroup &group : level->podGroups) {
            const Quaternion g = PlacementOf(group.a0, group.a1);
            for (int i = 0; i < group.count; i++) {
                Pod *pod = AddPod(int(group.kind));
                if (!pod) {
                    break;
                }
                // Out of the spot test until it is placed.
                const float full = pod->health;
                // AddPod has already listed this pod, so with its health left on it could block
                // its own spots. The true value is put back after the attempts, whether or not one
                // succeeded.
                pod->health = 0.0f;
                bool placed = false;
                for (int attempt = 0; attempt < 10 && !placed; attempt++) {
                    const Vec3 u = Random::UnitVector();
                    // Turns the group's centre about a random axis by a random part of the spread,
                    // which scatters the pods around it.
                    const Quaternion q
                        = Multiply(Quaternion::FromAxisAngle(group.spread * Random::Float(), u), g);
                    if (SpotIsClear(q)) {
                        place(pod, q);
                        placed = true;
                    }
                }
                pod->health = full;
                // The pod is still the last entry, as nothing has been added since AddPod, so
                // shortening the table by one removes exactly this pod. Anything that adds pods
                // inside the attempts would break this.
                if (!placed) {
                    TheMatch.pods.items[--TheMatch.pods.count] = nullptr;
                    TheWorldPool.Release(pod);
                }
            }
        }
        for (const LevelPlace &s : level->satellites) {
            if (Pod *pod = AddPod(SatelliteKind)) {
                place(pod, PlacementOf(s.a0, s.a1));
            }
        }
    }
    // The quota is the number of pods of a kind at the start, which respawning later aims for.
    // Kinds left at 0 are not respawned.
    for (std::uint16_t &q : podQuota) {
        q = 0;
    }
    for (Pod *pod : TheMatch.pods) {
        const int k = pod->kind;
        if (k != MainPodKind && k != CastleKind && k != SatelliteKind && k != SaucerKind && k >= 0
            && k < PodKindCount) {
            podQuota[k]++;
        }
    }
    respawnCountdown_ = RespawnInterval;
}

Pod *GamePlay::FindPodById(std::uint16_t id) const
{
    for (Pod *pod : TheMatch.pods) {
        if (pod->objectId == id) {
            return pod;
        }
    }
    return nullptr;
}

// Not a plain query: the pod found is reset before it is returned, so call this only when the pod
// will be used. A dead pod whose ordnance is still live is passed over.
Pod *GamePlay::FindIdlePod(int kind) const
{
    for (Pod *pod : TheMatch.pods) {
        if (pod->kind == kind && pod->health <= 0.0f && !pod->HasLiveOrdnance()) {
            pod->Reset();
            return pod;
        }
    }
    return nullptr;
}

void GamePlay::ClearPods()
{
    for (Pod *&pod : TheMatch.pods) {
        TheWorldPool.Release(pod);
        pod = nullptr;
    }
    // Set to zero last, after each listed pod has been released and its entry nulled.
    TheMatch.pods.count = 0;
}

// Picks the kind that is shortest of its quota and a clear spot for it, relying on livePods being
// fresh from PodPass. On failure the placement is untouched, though kind may already have been
// written.
bool GamePlay::RespawnPod(Quaternion &placement, int &kind)
{
    if (!level || level->spawnRegions.empty()) {
        return false;
    }
    int chosen = -1;
    // Starting just below 1 rules out kinds at full strength. With 7 of 10 alive in one kind and 3
    // of 4 in another, 0.7 beats 0.75 and the first is chosen. On a tie the lower kind wins.
    float best = 0.999f;
    for (int k = 0; k < PrisonerKind; k++) {
        if (podQuota[k] == 0) {
            continue;
        }
        const float ratio = float(livePods[k]) / float(podQuota[k]);
        if (ratio < best) {
            best = ratio;
            chosen = k;
        }
    }
    if (chosen < 0) {
        return false;
    }
    kind = chosen;
    const auto &regions = level->spawnRegions;
    for (int attempt = 0; attempt < 3; attempt++) {
        // The factor keeps the index in range even for a draw of 1: with 4 regions, 3.996
        // truncates to 3.
        const int index = TruncateToInt(Random::AbsFloat() * float(regions.size()) * 0.999f);
        const LevelPlaceAngle &region = regions[std::size_t(index)];
        const float u = Random::AbsFloat();
        const float t = Pi * Random::Float();
        Quaternion q;
        // The square root spreads spots evenly over the region's area instead of crowding its
        // centre. A draw of 0.25 already lies half way out.
        q.RotateX(std::sqrt(u) * region.angle);
        q.RotateY(t);
        q = Multiply(q, PlacementOf(region.a0, region.a1));
        if (SpotIsClear(q)) {
            placement = q;
            return true;
        }
    }
    return false;
}

// Counts first and respawns afterwards, because RespawnPod compares these counts with the quotas.
// The counts are rebuilt from nothing on each pass.
void GamePlay::PodPass(float dt)
{
    for (int k = 0; k < PodKindCount; k++) {
        livePods[k] = freePods[k] = 0;
    }
    // The exponential makes the pull independent of the frame rate. A dt of 1 closes about 18
    // percent of the gap, and so do two steps of 0.5.
    const float pull = 1.0f - std::exp(-0.2f * dt);
    for (Pod *pod : TheMatch.pods) {
        if (pod->health <= 0.0f || pod->kind < 0 || pod->kind >= PodKindCount) {
            continue;
        }
        livePods[pod->kind]++;
        if (!pod->IsDocked() && pod->kind != PrisonerKind) {
            freePods[pod->kind]++;
            // Within 0.1 of the flying radius a pod is left alone, which avoids endless tiny
            // corrections.
            if (std::fabs(pod->radius - FlyingRadius) > 0.1f) {
                pod->SetRadius(pod->radius + (FlyingRadius - pod->radius) * pull);
            }
        }
    }
    respawnCountdown_ -= dt;
    if (respawnCountdown_ > 0.0f) {
        return;
    }
    // Restarted before the attempt, so a failed one waits a full interval and at most one pod
    // returns per interval. Clients restart it too but go no further.
    respawnCountdown_ = RespawnInterval;
    if (!OfflineOrHost()) {
        return;
    }
    Quaternion placement;
    int kind = 0;
    if (RespawnPod(placement, kind)) {
        if (Pod *pod = FindIdlePod(kind)) {
            // Starts 60 units below the flying radius, and the pull above then raises the pod into
            // place over the following passes.
            pod->SetPlace(placement, 1040.0f);
            pod->RefreshTransform();
            // A pod that still belongs to a physics world must not be added a second time.
            if (!pod->World()) {
                ThePhysicsWorld->AddCollider(pod, true);
            }
            net_.SendPodReanimate(pod);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Asteroids

Asteroid *GamePlay::AddAsteroid(int size)
{
    if (TheMatch.asteroids.count >= MaxAsteroids) {
        Log::Printf("Max number of asteroids reached\n");
        return nullptr;
    }
    Asteroid *a = TheWorldPool.AllocAsteroid(size);
    // The asteroid enters the table only after Setup succeeds, so the table holds none that failed
    // it.
    if (!a || !a->Setup(size)) {
        return nullptr;
    }
    TheMatch.asteroids.items[TheMatch.asteroids.count++] = a;
    return a;
}

Asteroid *GamePlay::FindAsteroidById(std::uint16_t id) const
{
    for (Asteroid *a : TheMatch.asteroids) {
        if (a->asteroidId == id) {
            return a;
        }
    }
    return nullptr;
}

void GamePlay::ClearAsteroids()
{
    for (Asteroid *&a : TheMatch.asteroids) {
        TheWorldPool.Release(a);
        a = nullptr;
    }
    TheMatch.asteroids.count = 0;
}

void ClearCapsules()
{
    for (RescueCapsule *&c : TheMatch.capsules) {
        // Capsules go back to the player pool, unlike pods and asteroids, which return to the
        // world pool.
        ThePlayerPool.ReturnCapsule(c);
        c = nullptr;
    }
    TheMatch.capsules.count = 0;
}

void GamePlay::SpawnAsteroidField()
{
    if (!level || !OfflineOrHost()) {
        return;
    }
    for (const LevelAsteroidGroup &group : level->asteroidGroups) {
        const Quaternion g = PlacementOf(group.a0, group.a1);
        for (int i = 0; i < group.count; i++) {
            // The low random bit gives size 1 or 2.
            const int size = 1 + (Random::Int() & 1);
            Asteroid *a = AddAsteroid(size);
            if (!a) {
                continue;
            }
            // The offset runs from a tenth of the group's radius up to the whole of it, so no
            // asteroid starts exactly at the centre.
            const float b = 0.9f * Random::AbsFloat() + 0.1f;
            const Vec3 u = Random::UnitVector();
            const Quaternion orbit = Multiply(g, Quaternion::FromAxisAngle(b * group.radius, u));
            // Asteroids further out are launched faster: the factor before the constant is 0.55 at
            // b = 0.1 and 1 at b = 1.
            a->Launch(orbit, u * ((b + 1.0f) / 2.0f * 0.054545455f));
        }
    }
}

void GamePlay::SplitAsteroid(Asteroid *asteroid)
{
    // Both start as null, and either may still be null after the split.
    Asteroid *children[2] = {};
    ::SplitAsteroid(*asteroid, TheWorldPool.asteroids, children);
    for (Asteroid *&child : children) {
        if (!child) {
            continue;
        }
        // A child may be an asteroid the table already holds, and listing it twice would release
        // it twice in ClearAsteroids.
        bool listed = false;
        for (Asteroid *a : TheMatch.asteroids) {
            listed = listed || a == child;
        }
        if (!listed) {
            if (TheMatch.asteroids.count < MaxAsteroids) {
                TheMatch.asteroids.items[TheMatch.asteroids.count++] = child;
            } else {
                Log::Printf("Max number of asteroids reached\n");
                TheWorldPool.Release(child);
                // Nulled in the array itself, so that the message below does not name an asteroid
                // that has gone back to the pool.
                child = nullptr;
            }
        }
    }
    net_.SendAsteroidSplit(children[0], children[1]);
}

void GamePlay::AsteroidDestroyed(Asteroid *asteroid, Pod *)
{
    if (OfflineOrHost()) {
        SplitAsteroid(asteroid);
    }
}
