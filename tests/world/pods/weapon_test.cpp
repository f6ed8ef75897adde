// The armed pods and their ordnance on code-built models: charge and fire
// rules, flight over the shell, hits through rays and contacts, guidance,
// detonation into shockwaves, and indexes from peers that are refused.
#include "tests/world/pods/pod_fixture.h"

#include <cmath>

namespace {

// A match that offers a fixed list of target crafts to every weapon, those
// alive only (a dead craft is not flying).
class TargetMatch : public RecordingMatch {
public:
    // Writes at most capacity pods to out, in the list's order, and returns how many. The two
    // flags are ignored. Entries are read without a null check, so the list must hold real pods
    // whenever a weapon may search.
    int WeaponTargets(const Pod *root, bool, bool, Pod **out, int capacity) override
    {
        int n = 0;
        for (Pod *t : targets) {
            if (t != root && t->health > 0.0f && n < capacity) {
                out[n++] = t;
            }
        }
        return n;
    }
    // Borrowed pointers; the pods belong to the pool.
    std::vector<Pod *> targets;
};

// A root craft that hunts robots and humans alike.
class Craft : public CargoPod {
public:
    bool TurretTargetsHumans() const override { return true; }
    bool TurretTargetsRobots() const override { return true; }
    // Counts the blasts credited to this craft, which tells a projectile that detonated from one
    // that just expired.
    void ReportDetonation(Projectile *, const Vec3 &) override { detonations++; }
    int detonations = 0;
};

// Keeps an armed craft at the top of the shell, in a physics world that the tests step. The pool
// comes first, since it fills the registry the craft's Setup reads from, and the fixed seed makes
// each run draw the same random numbers.
class WeaponTest : public PodWorld {
protected:
    void SetUp() override
    {
        PodWorld::SetUp();
        CreatePoolOnCodeModels();
        Random::Seed(7);
        craft.Setup();
        craft.Reset();
        craft.kind = MainPodKind;
        Place(craft, 0, 0);
        physics.AddCollider(&craft);
        CurrentMatch = &match;
    }
    void TearDown() override
    {
        // Some tests take the craft out of the world themselves, so it is removed only if it is
        // still in one.
        if (craft.World()) {
            physics.RemoveCollider(&craft);
        }
        PodWorld::TearDown();
    }

    // Docked on the craft's right point.
    template <typename T> T *Armed(T *pod)
    {
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_NE(pod, nullptr);
        bool docked = false;
        // Tries the points in order and keeps the first one the pod accepts, so where a pod ends
        // up depends on its kind and on what is docked already.
        for (int i = 0; i < craft.dockPointCount && !docked; i++) {
            docked = pod->Dock(&craft, i);
        }
        EXPECT_TRUE(docked);
        return pod;
    }
    // The frames the world steps until the test holds, at most limit seconds.
    template <typename Test> float StepUntil(Test test, float limit)
    {
        // The result is in seconds. The test is asked before each step, so a condition that holds
        // at once returns 0. A test that always says false simply runs the world for the limit.
        float t = 0.0f;
        while (!test() && t < limit) {
            physics.Step();
            t += FrameTime;
        }
        return t;
    }
    static int LiveShockwaves(Shockwave::Kind k)
    {
        int n = 0;
        // Shockwaves stay in the pool between uses, so a live one is told by having a world.
        for (Shockwave &s : TheWorldPool.shockwaves[k]) {
            n += s.GrowingSphere::World() != nullptr;
        }
        return n;
    }
    // A free enemy pod at a point on the shell.
    CargoPod *Enemy(const Vec3 &at)
    {
        // Only the direction of the point counts: the pod is put at radius 1100 whatever the
        // point's length. The copy is needed because Normalise changes the vector it is called on.
        // Without spin the pod keeps its heading.
        CargoPod *p = TheWorldPool.AllocCargoPod();
        Quaternion q;
        q.FromDirection(Vec3(at).Normalise());
        p->SetPlace(q, 1100.0f);
        p->spin = Vec3::Zero;
        p->RefreshTransform();
        return p;
    }
    // The third row of the world matrix, the pod's own z axis.
    static Vec3 Forward(const Pod &p)
    {
        return { p.worldMatrix.m[8], p.worldMatrix.m[9], p.worldMatrix.m[10] };
    }

    Craft craft;
    TargetMatch match;
};

// For each kind: one Recharge at its power adds perSecond * FrameTime, a charge 0.001 below the
// need is refused, and one at the need fires the first projectile and leaves the stated rest.
TEST_F(WeaponTest, EachPodChargesAndFiresAtItsRateAndCost)
{
    struct Case {
        const char *name;
        PodKind kind;
        float power, perSecond, needs, left;
    };
    const Case cases[] = {
        { "cannon", CannonPodKind, 0.25f, 0.25f / 0.1875f, 0.99f, 0.0f },
        { "turret", TurretPodKind, 0.25f, 0.5f, 1.0f, 0.0f },
        { "missile", MissilePodKind, 3.0f, 0.1f, 1.0f, 0.0f },
        { "mine", MinePodKind, 3.0f, 0.1f, 1.0f, 0.0f },
        { "bomb", BombPodKind, 12.0f, 0.1f, 1.0f, 0.0f },
        { "cluster", ClusterPodKind, 0.9f, 0.1f, 1.0f / 3.0f, 0.0f },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *pod = static_cast<WeaponPod *>(Armed(TheWorldPool.AllocPod(c.kind)));
        ASSERT_NE(pod, nullptr);
        EXPECT_FLOAT_EQ(pod->Charge(), 0.0f) << "docking empties the charge";
        pod->Recharge(c.power);
        EXPECT_NEAR(pod->Charge(), c.perSecond * FrameTime, 1e-5f);
        // A turret also needs a lock to fire. It is set by hand, so that the charge alone decides
        // here as with the other kinds.
        if (auto *t = dynamic_cast<TurretPod *>(pod)) {
            t->locked = 1;
        }
        int index = -1;
        pod->charge = c.needs - 0.001f;
        EXPECT_FALSE(pod->CanFire());
        EXPECT_FALSE(pod->Fire(index));
        pod->charge = c.needs;
        EXPECT_TRUE(pod->Fire(index));
        EXPECT_EQ(index, 0);
        EXPECT_NEAR(pod->Charge(), c.left, 1e-5f);
        // Frees the craft's dock point for the next kind.
        pod->Undock(false);
    }
}

TEST_F(WeaponTest, ACannonFillsIn0_7425sAndAClusterShotCostsAThird)
{
    CannonPod *cannon = Armed(TheWorldPool.AllocCannonPod());
    // Makes each Recharge add 0.0099. After 99 steps the charge is 0.9801, short of the 0.99
    // needed. After 100 it is 0.99 give or take rounding, too close to ask CanFire, so one more
    // step is taken before the check.
    FrameTime = 0.7425f / 100.0f;
    for (int i = 0; i < 99; i++) {
        cannon->Recharge(0.25f);
    }
    EXPECT_FALSE(cannon->CanFire());
    cannon->Recharge(0.25f);
    EXPECT_NEAR(cannon->Charge(), 0.99f, 1e-5f);
    cannon->Recharge(0.25f);
    EXPECT_TRUE(cannon->CanFire());
    int index = 0;
    EXPECT_TRUE(cannon->Fire(index));
    EXPECT_FLOAT_EQ(cannon->Charge(), 0.0f);
    // Full again, so the shell still in flight is what refuses the shot.
    cannon->charge = 1.0f;
    EXPECT_FALSE(cannon->Fire(index)) << "its shell is still flying";

    ClusterPod *cluster = Armed(TheWorldPool.AllocClusterPod());
    // A cluster shot costs 1/3, so 1/2 - 1/3 = 1/6 is left, while 0.2 is too little for a shot.
    cluster->charge = 0.5f;
    EXPECT_TRUE(cluster->Fire(index));
    EXPECT_NEAR(cluster->Charge(), 1.0f / 6.0f, 1e-5f);
    cluster->charge = 0.2f;
    EXPECT_FALSE(cluster->CanFire());
}

// Fires each kind into an empty world and measures how long its projectile lasts. Those with a
// blast kind must leave one more shockwave of it and one report to the craft; the others must end
// without either.
TEST_F(WeaponTest, ProjectilesFlyTheirLifeAndLeaveWhatTheyShould)
{
    struct Case {
        const char *name;
        PodKind kind;
        float life;
        int blastKind; // -1: none
    };
    const Case cases[] = {
        { "cannon shell", CannonPodKind, 0.2f, -1 },
        { "turret shell", TurretPodKind, 0.225f, -1 },
        { "missile", MissilePodKind, 5.0f, Shockwave::Missile },
        { "mine", MinePodKind, 60.0f, Shockwave::Mine },
        { "bomb", BombPodKind, 3.0f, Shockwave::Bomb },
        { "bomblet", ClusterPodKind, 3.3333333f, -1 },
    };
    // Nothing near: the craft's own pods would set off a mine.
    physics.RemoveCollider(&craft);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *pod = static_cast<WeaponPod *>(Armed(TheWorldPool.AllocPod(c.kind)));
        // The docked pod is a collider of its own, and it too would set off a mine.
        physics.RemoveCollider(pod);
        pod->charge = 1.0f;
        if (auto *t = dynamic_cast<TurretPod *>(pod)) {
            t->locked = 1;
        }
        const int before = c.blastKind >= 0 ? LiveShockwaves(Shockwave::Kind(c.blastKind)) : 0;
        int index = 0;
        ASSERT_TRUE(pod->Fire(index));
        // Counts what was fired: shells and missiles fly as rays, the rest as colliders that are
        // not pods. Begin restarts the walk each time, so the count can be taken again after every
        // step.
        auto inWorld = [&] {
            int n = 0;
            physics.BeginRays();
            while (physics.NextRay()) {
                n++;
            }
            physics.BeginColliders();
            while (Collider *o = physics.NextCollider()) {
                n += o->CollisionType() != ::CollisionType::Pod;
            }
            return n;
        };
        ASSERT_EQ(inWorld(), 1);
        // The extra second makes a projectile that never ends fail the check below, not hang the
        // test. The end is seen only between frames, hence a tolerance of about one frame.
        const float t = StepUntil([&] { return inWorld() == 0; }, c.life + 1.0f);
        EXPECT_NEAR(t, c.life, 0.021f);
        if (c.blastKind >= 0) {
            EXPECT_EQ(LiveShockwaves(Shockwave::Kind(c.blastKind)), before + 1);
            EXPECT_EQ(craft.detonations, 1);
        } else {
            EXPECT_EQ(craft.detonations, 0);
        }
        craft.detonations = 0;
        pod->Undock(false);
        // The pod leaves, and whatever the case left (its blast grows, damages
        // and fades) is gone before the next case fires.
        physics.RemoveCollider(pod);
        auto blasts = [] {
            int n = 0;
            for (int k = 0; k < Shockwave::KindCount; k++) {
                n += LiveShockwaves(Shockwave::Kind(k));
            }
            return n;
        };
        StepUntil([&] { return inWorld() == 0 && blasts() == 0; }, 10.0f);
        ASSERT_EQ(inWorld(), 0);
        ASSERT_EQ(blasts(), 0);
    }
}

// Records the greatest distance each shell gets from its start while it flies. The cannon shell
// may stray up to 5 units from the shell's radius, the turret shell only 0.01.
TEST_F(WeaponTest, ShellsStayOnTheShellWithinTheirRange)
{
    CannonPod *cannon = Armed(TheWorldPool.AllocCannonPod());
    TurretPod *turret = Armed(TheWorldPool.AllocTurretPod());
    turret->charge = 1.0f;
    turret->locked = 1;
    cannon->charge = 1.0f;
    int index = 0;
    ASSERT_TRUE(cannon->Fire(index));
    ASSERT_TRUE(turret->Fire(index));
    const Vec3 cannonStart = cannon->shell.previous, turretStart = turret->shell.previous;
    float cannonReach = 0, turretReach = 0;
    // The condition doubles as the recorder. It runs before each step, so the last sample comes
    // from the last frame a shell was still in the world.
    StepUntil(
        [&] {
            if (cannon->shell.InWorld()) {
                cannonReach = cannon->shell.current.Distance(cannonStart);
                EXPECT_NEAR(cannon->shell.current.Length(), 1100.0f, 5.0f);
            }
            if (turret->shell.InWorld()) {
                turretReach = turret->shell.current.Distance(turretStart);
                EXPECT_NEAR(turret->shell.current.Length(), 1100.0f, 0.01f);
            }
            return !cannon->shell.InWorld() && !turret->shell.InWorld();
        },
        1.0f);
    EXPECT_LE(cannonReach, CannonShell::Range + 1.0f);
    // A cannon shell covers 1000 units a second, 20 in a frame of 0.02 s, so the last sample may
    // fall about one frame short of the full range.
    EXPECT_GT(cannonReach, CannonShell::Range - 25.0f);
    EXPECT_LE(turretReach, TurretShell::Range + 1.0f);
    EXPECT_GT(turretReach, TurretShell::Range - 20.0f);
    EXPECT_EQ(CannonShell::Batch().FirstBeam(), nullptr) << "beams leave with their shells";
    EXPECT_EQ(TurretShell::Batch().FirstBeam(), nullptr);
}

// The age passed in is made up for in the first update. The shell then moves for 0.05 s plus one
// frame at 1000 units a second, which is 70 units with a frame of 0.02 s.
TEST_F(WeaponTest, AReplayedCannonShotStartsOlderAndFurther)
{
    CannonPod *cannon = Armed(TheWorldPool.AllocCannonPod());
    const Matrix m = cannon->worldMatrix;
    ASSERT_TRUE(cannon->FireAt(m, 0.05f, 0));
    const Vec3 start = cannon->shell.current;
    cannon->shell.Update();
    EXPECT_NEAR(cannon->shell.age, 0.05f + FrameTime, 1e-5f);
    EXPECT_NEAR(cannon->shell.current.Distance(start), (0.05f + FrameTime) * 1000.0f, 2.0f);
}

TEST_F(WeaponTest, ATurretTracksAMovingTargetAndItsShotHits)
{
    TurretPod *turret = Armed(TheWorldPool.AllocTurretPod());
    // Holds the place until the enemy exists. It is replaced before the world is stepped, so no
    // search meets the null.
    match.targets.push_back(nullptr);
    // An enemy 100 units off at 30 degrees from the turret's forward axis,
    // sliding sideways: the barrel follows and the shell hits it.
    const Vec3 up = turret->position * (1.0f / turret->position.Length());
    const Vec3 f = Forward(*turret);
    const Vec3 side = Cross(up, f);
    // 86.6 forward and 50 sideways are 100 * cos 30 and 100 * sin 30 degrees.
    CargoPod *enemy = Enemy(turret->position + f * 86.6f + side * 50.0f);
    match.targets[0] = enemy;
    const float startHealth = enemy->health;
    int index = 0;
    bool fired = false;
    StepUntil(
        [&] {
            // The charge is kept full, so the shot waits for the lock and for nothing else. The
            // enemy is moved by hand, half a unit per frame.
            turret->charge = 1.0f;
            const Vec3 p = enemy->position + side * (-0.5f);
            Quaternion q;
            q.FromDirection(Vec3(p).Normalise());
            enemy->SetPlace(q, 1100.0f);
            enemy->RefreshTransform();
            if (!fired && turret->locked) {
                fired = turret->Fire(index);
            }
            return enemy->health < startHealth;
        },
        4.0f);
    EXPECT_TRUE(fired);
    EXPECT_LT(enemy->health, startHealth) << "the shell hit through the ray test";
    EXPECT_LE(std::fabs(turret->barrelAngle), TurretPod::MaxAngle);

    // One far off the axis is never taken, and the barrel never passes 60 degrees.
    enemy->SetPlace(Quaternion::Identity, 1100.0f);
    Quaternion q;
    // 34.2 forward and 94 sideways are 100 * cos 70 and 100 * sin 70 degrees, outside the 60 the
    // barrel can turn.
    q.FromDirection(Vec3(turret->position + f * 34.2f + side * 94.0f).Normalise());
    enemy->SetPlace(q, 1100.0f);
    enemy->RefreshTransform();
    turret->FindTarget();
    EXPECT_EQ(turret->target, nullptr) << "70 degrees off its axis";
    turret->target = enemy;
    // 1.4 radians are about 80 degrees. Forcing a target there makes Aim turn the barrel as far as
    // it goes, and after 200 steps it must rest exactly on its limit.
    turret->targetAngle = 1.4f;
    for (int i = 0; i < 200; i++) {
        turret->Aim();
    }
    EXPECT_FLOAT_EQ(turret->barrelAngle, TurretPod::MaxAngle);
}

// FireAt replays a shot that was decided elsewhere, so it asks for neither charge nor lock. The
// pod has one shell, though, and a second replay is refused while that one flies.
TEST_F(WeaponTest, AReplayedTurretShotIgnoresLockAndChargeButNotAFlyingShell)
{
    TurretPod *turret = Armed(TheWorldPool.AllocTurretPod());
    int index = 0;
    EXPECT_FALSE(turret->Fire(index)) << "no lock, no charge";
    EXPECT_TRUE(turret->FireAt(turret->worldMatrix, 0.0f, 0));
    EXPECT_FALSE(turret->FireAt(turret->worldMatrix, 0.0f, 0));
}

// The target is picked in flight and not at launch, so the test first waits for it. Killing the
// enemy takes it off the match's list, and the missile must drop it and fly on.
TEST_F(WeaponTest, AMissileSteersToItsTargetAndFliesOnWhenItDies)
{
    MissilePod *pod = Armed(TheWorldPool.AllocMissilePod());
    const Vec3 up = pod->position * (1.0f / pod->position.Length());
    const Vec3 f = Forward(*pod);
    const Vec3 side = Cross(up, f);
    CargoPod *enemy = Enemy(pod->position + f * 200.0f + side * 60.0f);
    match.targets = { enemy };
    pod->charge = 1.0f;
    int index = 0;
    ASSERT_TRUE(pod->Fire(index));
    // Refers to the pod's own slot, so it can still be read once the missile has left the world.
    Missile &m = pod->missiles[index];
    StepUntil([&] { return m.target != nullptr; }, 1.0f);
    EXPECT_EQ(m.target, enemy);
    const float before = m.current.Distance(enemy->position);
    StepUntil([] { return false; }, 0.5f);
    EXPECT_LT(m.current.Distance(enemy->position), before) << "closing in";

    enemy->health = 0.0f;
    StepUntil([] { return false; }, 0.2f);
    EXPECT_EQ(m.target, nullptr) << "a dead target is given up";
    EXPECT_TRUE(m.InWorld()) << "it flies on";
    StepUntil([&] { return !m.InWorld(); }, 5.0f);
    EXPECT_NEAR(m.age, Missile::Life, 0.03f) << "flew on until its life ran out";
    EXPECT_EQ(LiveShockwaves(Shockwave::Missile), 1);

    // A candidate closer than 87.5 is never taken, even straight ahead.
    enemy->health = 1.0f;
    pod->charge = 1.0f;
    ASSERT_TRUE(pod->Fire(index));
    Missile &n = pod->missiles[index];
    Quaternion q;
    // Puts the enemy 80 units straight ahead, inside the 87.5 limit, so distance is the one reason
    // to turn it down.
    q.FromDirection(Vec3(n.current + Forward(*pod) * 80.0f).Normalise());
    enemy->SetPlace(q, 1100.0f);
    enemy->RefreshTransform();
    // The missile's heading is the line from previous to current, so moving current one unit
    // forward points it at the enemy. SelectTarget is then called directly, without a step.
    n.Set(n.previous, n.current + Forward(*pod));
    n.SelectTarget();
    EXPECT_EQ(n.target, nullptr);
}

TEST_F(WeaponTest, AMissileThatDivesDetonatesAtOnce)
{
    MissilePod *pod = Armed(TheWorldPool.AllocMissilePod());
    pod->charge = 1.0f;
    int index = 0;
    ASSERT_TRUE(pod->Fire(index));
    Missile &m = pod->missiles[index];
    m.age = 0.5f;
    // Scaling the position moves the missile straight down to radius 1040, 60 units under the
    // shell. One update must then set it off.
    m.current = m.current * (1040.0f / m.current.Length());
    m.Update();
    EXPECT_FALSE(m.InWorld());
    EXPECT_EQ(craft.detonations, 1);
}

// The mine stays disabled until it arms. The craft that dropped it is still in the world and close
// by, so it goes off the moment it arms; with the craft removed, the life test above sees it last
// 60 s.
TEST_F(WeaponTest, AMineArmsAfterTwoSecondsAndGoesOffNearAPod)
{
    MinePod *pod = Armed(TheWorldPool.AllocMinePod());
    pod->charge = 1.0f;
    int index = 0;
    ASSERT_TRUE(pod->Fire(index));
    Mine &mine = pod->mines[index];
    EXPECT_TRUE(pod->HasLiveOrdnance());
    EXPECT_TRUE(mine.disabled);
    const float t = StepUntil([&] { return !mine.InWorld(); }, 5.0f);
    EXPECT_NEAR(t, Mine::ArmTime, 0.03f) << "its own craft sits within 50 units";
    EXPECT_EQ(LiveShockwaves(Shockwave::Mine), 1);
    EXPECT_FALSE(pod->HasLiveOrdnance());
}

// The hits are delivered by hand, as the bomb is disabled, and the blast passed is null. Neither
// may end it before its time.
TEST_F(WeaponTest, ABombIsNeverTestedAndGoesOffAfterThreeSeconds)
{
    BombPod *pod = Armed(TheWorldPool.AllocBombPod());
    pod->charge = 1.0f;
    int index = 0;
    ASSERT_TRUE(pod->Fire(index));
    EXPECT_TRUE(pod->bomb.disabled);
    Ray ray;
    pod->bomb.OnShotHit(&ray, Vec3::Zero, Vec3::UnitY, 1.0f);
    GrowingSphere *blast = nullptr;
    pod->bomb.OnBlast(blast, Vec3::Zero, Vec3::UnitY, 1.0f);
    EXPECT_TRUE(pod->bomb.InWorld()) << "a shot or a blast does nothing";
    const float t = StepUntil([&] { return !pod->bomb.InWorld(); }, 5.0f);
    EXPECT_NEAR(t, Bomb::Life, 0.03f);
    EXPECT_EQ(LiveShockwaves(Shockwave::Bomb), 1);
}

// Follows a bomblet from contact to blast. Sticking starts a new clock of 2 s, which replaces the
// 3.33 s a bomblet that finds nothing gets.
TEST_F(WeaponTest, ABombletSticksToAPodAndGoesOffTwoSecondsLater)
{
    ClusterPod *pod = Armed(TheWorldPool.AllocClusterPod());
    pod->charge = 1.0f;
    int index = 0;
    ASSERT_TRUE(pod->Fire(index));
    ClusterBomblet &b = pod->bomblets[index];
    // An enemy right in its path.
    CargoPod *enemy = Enemy(b.Position() + b.velocity * 0.3f);
    match.targets = { enemy };
    StepUntil([&] { return b.stuck != nullptr; }, 2.0f);
    ASSERT_EQ(b.stuck, enemy) << "the contact made it stick";
    EXPECT_TRUE(b.disabled);
    // The enemy drifts off; the bomblet rides on its surface.
    enemy->velocity = Vec3 { 0.0f, 0.0f, 20.0f / 1100.0f };
    const Vec3 from = enemy->position;
    StepUntil([] { return false; }, 1.0f);
    EXPECT_GT(enemy->position.Distance(from), 10.0f);
    // The model pods have a single collision sphere of radius 2, so a bomblet on the surface stays
    // 2 units from the centre.
    EXPECT_NEAR(b.Position().Distance(enemy->position), 2.0f, 0.5f);
    const float t = StepUntil([&] { return !b.InWorld(); }, 3.0f);
    // One of the two seconds passed in the step above, so it is added back.
    EXPECT_NEAR(t + 1.0f, ClusterBomblet::StuckLife, 0.03f);
    EXPECT_EQ(LiveShockwaves(Shockwave::Cluster), 1);
    EXPECT_EQ(craft.detonations, 1);
}

// Indexes must lie from 0 to one below the pod's count: 4 missiles, 8 mines, 3 bomblets, 1 bomb.
// The table holds the first value past the end for each kind, a negative one and a very large one.
TEST_F(WeaponTest, ProjectileIndexesFromPeersAreRangeChecked)
{
    MissilePod *missiles = Armed(TheWorldPool.AllocMissilePod());
    MinePod *mines = TheWorldPool.AllocMinePod();
    ASSERT_TRUE(mines->Dock(&craft, 0));
    ClusterPod *cluster = TheWorldPool.AllocClusterPod();
    ASSERT_TRUE(cluster->Dock(&craft, 2));
    BombPod *bomb = TheWorldPool.AllocBombPod();
    ASSERT_TRUE(bomb->Dock(&craft, 3));
    struct Case {
        const char *name;
        Pod *pod;
        int index;
    };
    const Case cases[] = {
        { "missile 4", missiles, 4 },
        { "missile -1", missiles, -1 },
        { "mine 8", mines, 8 },
        { "mine 65535", mines, 65535 },
        { "bomblet 3", cluster, 3 },
        { "bomb 1", bomb, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These two give nothing back to check. They must get through a bad index without reaching
        // outside the pod's projectiles.
        c.pod->SetProjectileTarget(c.index, &craft);
        c.pod->SyncProjectile(c.index, Vec3::Zero);
        EXPECT_FALSE(c.pod->FireAt(c.pod->worldMatrix, 0.0f, c.index));
    }
    EXPECT_TRUE(missiles->FireAt(missiles->worldMatrix, 0.0f, 3)) << "the last one is fine";
    EXPECT_FALSE(missiles->FireAt(missiles->worldMatrix, 0.0f, 3)) << "but not twice";

    MissilePod *undocked = TheWorldPool.AllocMissilePod();
    undocked->charge = 1.0f;
    int index = 0;
    EXPECT_FALSE(undocked->Fire(index)) << "a free missile pod never fires";
}

// A weapon's footprint includes the column it fires along. A mine pod's runs back from its own
// cell, from row 1 down to -100; a cluster pod's runs forward from row 4 to 103, 100 cells in all.
// The craft's cell is set by hand so that the cells must be counted from it.
TEST_F(WeaponTest, FootprintsCoverTheLinesOfFire)
{
    MinePod *mine = TheWorldPool.AllocMinePod();
    craft.gridX = 2;
    craft.gridY = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The craft's front point leads to cell (2, 1).
    mine->GetDockCells(&craft, 2, x1, y1, x2, y2);
    EXPECT_EQ(x1, 2);
    EXPECT_EQ(y1, -100);
    EXPECT_EQ(x2, 2);
    EXPECT_EQ(y2, 1);
    craft.gridX = 0;
    craft.gridY = 3;
    ClusterPod *cluster = TheWorldPool.AllocClusterPod();
    cluster->GetDockCells(&craft, 2, x1, y1, x2, y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 4);
    EXPECT_EQ(x2, 0);
    EXPECT_EQ(y2, 103);
}

// Launches the same shot three times: it expires, is hit by a blast, and meets an enemy. Only the
// last leaves a shockwave.
TEST_F(WeaponTest, ASatelliteShotFollowsTheShellAndBurstsOnlyOnContact)
{
    Satellite *sat = TheWorldPool.AllocSatellite();
    Place(*sat, 0, 0);
    SatelliteShot &shot = sat->shots[0];
    const Vec3 up = sat->position * (1.0f / sat->position.Length());
    const Vec3 f = Forward(*sat);
    // Takes the upward part out of the forward axis, which leaves a direction level with the
    // shell. It is scaled to length 1 for the launch.
    const Vec3 along = f - up * Dot(f, up);
    shot.Launch(sat->position + along * 3.0f, Vec3::Zero, along * (1.0f / along.Length()));
    const float t = StepUntil(
        [&] {
            EXPECT_NEAR(shot.Position().Length(), 1100.0f, 0.5f);
            EXPECT_NEAR(shot.velocity.Length(), SatelliteShot::Speed, 0.01f);
            return !shot.InWorld();
        },
        3.0f);
    EXPECT_NEAR(t, SatelliteShot::Lifetime, 0.021f);
    EXPECT_EQ(LiveShockwaves(Shockwave::Satellite), 0) << "it expired quietly";

    shot.Launch(sat->position + along * 3.0f, Vec3::Zero, along * (1.0f / along.Length()));
    GrowingSphere *none = nullptr;
    shot.OnBlast(none, Vec3::Zero, Vec3::UnitY, 1.0f);
    EXPECT_FALSE(shot.InWorld());
    EXPECT_EQ(LiveShockwaves(Shockwave::Satellite), 0) << "a blast makes it vanish";

    // An enemy ahead: the contact bursts it into the satellite's shockwave.
    CargoPod *enemy = Enemy(sat->position + along * 20.0f);
    shot.Launch(sat->position + along * 3.0f, Vec3::Zero, along * (1.0f / along.Length()));
    StepUntil([&] { return !shot.InWorld(); }, 1.0f);
    EXPECT_LT(enemy->health, 1.0f);
    EXPECT_EQ(LiveShockwaves(Shockwave::Satellite), 1);
    EXPECT_FALSE(shot.CanCollide(sat)) << "never its own satellite";
    EXPECT_TRUE(shot.CanCollide(enemy));
}

// Each shot takes a third of the charge, so a full pod fires its three bomblets in order. Charging
// it again does not help while they are out.
TEST_F(WeaponTest, AClusterPodReleasesItsThreeBombletsFannedOut)
{
    ClusterPod *pod = Armed(TheWorldPool.AllocClusterPod());
    pod->charge = 1.0f;
    int index = -1;
    for (int i = 0; i < ClusterPod::BombletCount; i++) {
        ASSERT_TRUE(pod->Fire(index));
        EXPECT_EQ(index, i);
    }
    EXPECT_NEAR(pod->Charge(), 0.0f, 1e-5f);
    pod->charge = 1.0f;
    EXPECT_FALSE(pod->Fire(index)) << "all three are out";
    const Vec3 &a = pod->bomblets[0].velocity, &b = pod->bomblets[1].velocity,
               &c = pod->bomblets[2].velocity;
    EXPECT_NEAR(a.AngleTo(b), 0.10471976f, 1e-3f);
    EXPECT_NEAR(a.AngleTo(c), 0.10471976f, 1e-3f);
    // The second and third lie 6 degrees from the first, and 12 from each other, so they lean to
    // opposite sides of it.
    EXPECT_NEAR(b.AngleTo(c), 0.20943951f, 1e-3f);
    EXPECT_NEAR(a.Length(), 75.0f, 1e-3f) << "the craft stands still";
}

// A collision object with its own matrix and velocity.
class PooledBody : public Collider {
public:
    Vec3 GetVelocity() const override { return velocity; }
    const SphereSet *GetShape() const override { return shape; }
    const Matrix &GetMatrix() const override { return matrix; }
    float GetMass() const override { return mass; }
    void Update() override { }

    Matrix matrix;
    Vec3 velocity;
    const SphereSet *shape = nullptr; // not owned
    float mass = 1.0f;
};

// A rock in the world, as an asteroid.
class Rock : public PooledBody {
public:
    // The shape points at this object's own sphere set, so a rock must not be copied: the copy
    // would point into the original. The bounding radius has to agree with the sphere's 5 units.
    explicit Rock(const Vec3 &at)
    {
        own.MakeSingle(5.0f);
        shape = &own;
        boundingRadius = 5.0f;
        matrix.FromTranslation(at);
        mass = 100.0f;
    }
    ::CollisionType CollisionType() const override { return ::CollisionType::Asteroid; }
    SphereSet own;
};

// The rock's centre lies 0.2 s ahead, 15 units, and its surface 5 units nearer. Unlike a pod, it
// is not stuck to; the contact sets the bomblet off at once.
TEST_F(WeaponTest, ABombletThatHitsAnAsteroidDetonates)
{
    ClusterPod *pod = Armed(TheWorldPool.AllocClusterPod());
    pod->charge = 1.0f;
    int index = 0;
    ASSERT_TRUE(pod->Fire(index));
    ClusterBomblet &b = pod->bomblets[index];
    Rock rock(b.Position() + b.velocity * 0.2f);
    physics.AddCollider(&rock);
    const float t = StepUntil([&] { return !b.InWorld(); }, 4.0f);
    EXPECT_LT(t, 0.5f);
    EXPECT_EQ(b.stuck, nullptr);
    EXPECT_EQ(LiveShockwaves(Shockwave::Cluster), 1);
    // The rock is a local and the physics world outlives it, so it must be taken out here.
    physics.RemoveCollider(&rock);
}

// A castle's shield as the physics world meets it.
class Shield : public GrowingSphere {
public:
    Vec3 Centre() const override { return Vec3::Zero; }
    ::CollisionType CollisionType() const override { return ::CollisionType::CastleShield; }
};

// Fires and stops the one shell 100 times through a direct call. FireAt refuses while the shell
// flies, so each round also proves that the shield freed it. A beam left behind in any round would
// show in the batch's list.
TEST_F(WeaponTest, AShellStoppedByAShieldTakesItsBeamAlong)
{
    CannonPod *cannon = Armed(TheWorldPool.AllocCannonPod());
    Shield shield;
    for (int i = 0; i < 100; i++) {
        ASSERT_TRUE(cannon->FireAt(cannon->worldMatrix, 0.0f, 0));
        cannon->shell.OnHitSphere(&shield, Vec3::Zero, Vec3::UnitY, 1.0f);
        EXPECT_FALSE(cannon->shell.InWorld());
    }
    EXPECT_EQ(CannonShell::Batch().FirstBeam(), nullptr) << "the list never loops";
}

TEST_F(WeaponTest, OrdnanceInFlightWhenTheMatchEndsFliesOnWithoutTargets)
{
    MissilePod *missiles = Armed(TheWorldPool.AllocMissilePod());
    ClusterPod *cluster = Armed(TheWorldPool.AllocClusterPod());
    missiles->charge = cluster->charge = 1.0f;
    int index = 0;
    ASSERT_TRUE(missiles->Fire(index));
    ASSERT_TRUE(cluster->Fire(index));
    // The match goes away after the shots and before the first step, so the whole flight runs
    // without one.
    CurrentMatch = nullptr;
    StepUntil([] { return false; }, 3.0f);
    const Missile &m = missiles->missiles[0];
    ASSERT_TRUE(m.InWorld());
    EXPECT_EQ(m.target, nullptr);
    EXPECT_NEAR(m.current.Length(), 1108.0f, 6.0f) << "it settles at its cruising height";
    // Brings the flight to 3.5 s, past a bomblet's 3.33 s but short of a missile's 5 s.
    StepUntil([] { return false; }, 0.5f);
    EXPECT_FALSE(cluster->bomblets[0].InWorld()) << "a bomblet that found nothing vanished";
    EXPECT_EQ(LiveShockwaves(Shockwave::Cluster), 0);
}

// The model is shared by the pods, so hiding groups to draw one part must be undone before Render
// returns. The flags of the root's direct children are compared before and after.
TEST_F(WeaponTest, ATurretDrawsItsBodyAndTurnedBarrelAndLeavesTheModelAsItWas)
{
    model->root->AddChild("barrel");
    model->root->AddChild("barrel_lod");
    TurretPod *turret = Armed(TheWorldPool.AllocTurretPod());
    // The barrel groups were added after the pool was built, so Setup runs again to find them.
    ASSERT_TRUE(turret->Setup());
    ASSERT_NE(turret->barrel, nullptr);
    turret->barrelAngle = 0.5f;
    std::vector<std::uint8_t> before;
    for (Group *g = model->root->firstChild; g; g = g->nextSibling) {
        before.push_back(g->hidden);
    }
    Matrix view;
    view.FromTranslation(turret->position + Vec3 { 0.0f, 0.0f, -50.0f });
    view.InvertRigid();
    display.SetCamera(view);
    display.World.Reset();
    turret->Render();
    std::vector<std::uint8_t> after;
    for (Group *g = model->root->firstChild; g; g = g->nextSibling) {
        after.push_back(g->hidden);
    }
    EXPECT_EQ(after, before) << "every group is shown or hidden as before";
    ASSERT_EQ(display.World.Top, 1) << "drawn, and the barrel's turn popped";
    // The matrix left on top is the pod's own, without the barrel's turn. It is also unscaled,
    // since at radius 1100 the sink scale is 1.
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ(display.World.TopMatrix().m[i], turret->worldMatrix.m[i]);
    }
}

// The enemy is 250 units straight ahead. The lower bound on the time shows that the missile flew
// for more than a second first, and the upper one that the hit ended it, not its age.
TEST_F(WeaponTest, AnArmedMissileHitsItsTargetThroughTheRayTest)
{
    MissilePod *pod = Armed(TheWorldPool.AllocMissilePod());
    CargoPod *enemy = Enemy(pod->position + Forward(*pod) * 250.0f);
    match.targets = { enemy };
    pod->charge = 1.0f;
    int index = 0;
    ASSERT_TRUE(pod->Fire(index));
    Missile &m = pod->missiles[index];
    const float t = StepUntil([&] { return !m.InWorld(); }, 6.0f);
    EXPECT_LT(t, Missile::Life) << "it went off before its life ran out";
    EXPECT_GT(t, 1.0f) << "not before it was armed";
    EXPECT_LT(m.current.Distance(enemy->position), 10.0f);
    EXPECT_EQ(LiveShockwaves(Shockwave::Missile), 1);
    EXPECT_EQ(craft.detonations, 1);
}

TEST_F(WeaponTest, ACastleShieldStopsOtherCraftsOrdnanceWithoutABlast)
{
    // A rock that passes for a shield. It is never added to the physics world: the test asks
    // CanHit and delivers the hit by hand.
    class ShieldBody : public Rock {
    public:
        using Rock::Rock;
        ::CollisionType CollisionType() const override { return ::CollisionType::CastleShield; }
    } shieldBody(Vec3 { 0.0f, 1100.0f, 0.0f });
    MissilePod *pod = Armed(TheWorldPool.AllocMissilePod());
    TurretPod *turret = Armed(TheWorldPool.AllocTurretPod());
    pod->charge = 1.0f;
    int index = 0;
    ASSERT_TRUE(pod->Fire(index));
    Missile &m = pod->missiles[index];
    EXPECT_TRUE(m.CanHit(&shieldBody));
    EXPECT_TRUE(turret->shell.CanHit(&shieldBody));
    m.OnHitCollider(&shieldBody, m.current, Vec3::UnitY, 1.0f);
    EXPECT_FALSE(m.InWorld());
    EXPECT_EQ(LiveShockwaves(Shockwave::Missile), 0);
    EXPECT_EQ(craft.detonations, 0);

    // The same shell, now owned by a craft of castle kind, must pass through the shield. The kind
    // is put back afterwards.
    craft.kind = CastleKind;
    EXPECT_FALSE(turret->shell.CanHit(&shieldBody)) << "a castle fires through its shield";
    craft.kind = MainPodKind;
}

} // namespace
