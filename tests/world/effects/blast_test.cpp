// Shockwaves and chunks: a blast grows from its point and hits what it
// reaches nearest first, each object once a step and with one blast's worth
// of damage, again on every trigger; a destroyed pod breaks into its model's
// chunks, which keep still, glide over the shell and vanish in dust.
#include "tests/world/effects/blast_fixture.h"

#include <map>

namespace {

// Counts the blast hits the world reports for each collider in the current step.
class BlastCounter : public CollisionListener {
public:
    // Keyed by collider, so a second report of the same object within a step shows as a count of
    // 2. The magnitude kept is that of the latest report. A collider with no entry was not
    // reached, which holds only if Clear() runs before each physics step.
    void OnColliderInSphere(Collider *c, GrowingSphere *, const Vec3 &, float magnitude) override
    {
        hits[c]++;
        magnitudes[c] = magnitude;
    }
    void Clear()
    {
        hits.clear();
        magnitudes.clear();
    }
    std::map<Collider *, int> hits;
    std::map<Collider *, float> magnitudes;
};

// Puts the counter in place as the physics listener once the world is set up, and takes it out
// again before the world is torn down, so nothing during teardown reports to it.
class BlastTest : public BlastWorld {
protected:
    void SetUp() override
    {
        BlastWorld::SetUp();
        physics.SetListener(&counter);
    }
    void TearDown() override
    {
        physics.SetListener(nullptr);
        BlastWorld::TearDown();
    }
    // Cargo pods on the shell at those x offsets from the top of the planet.
    std::vector<CargoPod *> PodsAt(std::initializer_list<float> xs)
    {
        std::vector<CargoPod *> pods;
        for (float x : xs) {
            CargoPod *p = TheWorldPool.AllocCargoPod();
            Place(*p, x, 0.0f);
            pods.push_back(p);
        }
        return pods;
    }
    static const Vec3 Top;
    BlastCounter counter;
};
const Vec3 BlastTest::Top { 0.0f, 1100.0f, 0.0f };

TEST_F(BlastTest, AShockwaveHitsWhatItReachesNearestFirstOnceAStepWithOneBlastsDamage)
{
    CreatePoolOnCodeModels();
    // The offsets are out of order on purpose: were the pods hit in the order they were allocated,
    // the comparisons at the end would fail. Index 1 is the nearest, then 2, then 0.
    const std::vector<CargoPod *> pods = PodsAt({ 60.0f, 10.0f, 30.0f });
    std::vector<float> distance;
    for (CargoPod *p : pods) {
        // Measured before the blast starts, as its push can move the pods afterwards.
        distance.push_back(p->position.Distance(Top));
    }
    Shockwave *blast = TheWorldPool.AllocMineShockwave(nullptr);
    ASSERT_NE(blast, nullptr);
    blast->Trigger(Top, Vec3::Zero);
    std::vector<int> firstHit(pods.size(), -1);
    // The sphere leaves its world when the blast is over. The step limit only keeps a blast that
    // never ends from hanging the test.
    for (int step = 1; blast->GrowingSphere::World() && step < 200; step++) {
        std::vector<float> before;
        for (CargoPod *p : pods) {
            before.push_back(p->health);
        }
        counter.Clear();
        physics.Step();
        for (std::size_t i = 0; i < pods.size(); i++) {
            SCOPED_TRACE("pod " + std::to_string(i) + " step " + std::to_string(step));
            // Asks count() first, so a pod that was not reached reads as 0 without operator[]
            // adding an entry for it.
            const int hits = counter.hits.count(pods[i]) ? counter.hits[pods[i]] : 0;
            EXPECT_LE(hits, 1) << "once a step";
            if (hits && firstHit[i] < 0) {
                firstHit[i] = step;
                // Reached first this step: the front (2.2 units a step) has
                // just passed the pod's sphere of radius 2.
                EXPECT_GT(blast->radius + 2.0f, distance[i]);
                // For a pod 10 units away, a radius of 8.8 meets both checks: 8.8 + 2 is past 10,
                // while the step before gave 6.6 + 2, still short of it.
                EXPECT_LE(blast->radius - 2.2f + 2.0f, distance[i]);
                // One hit's damage: the sphere's own callbacks add none.
                const float m = counter.magnitudes[pods[i]];
                // The magnitude falls with the radius and its damage is capped at 300. At radius
                // 8.8 it is about 455, so the pod loses the full 0.3; at 28.6 it is about 140, and
                // the loss is 0.14.
                EXPECT_NEAR(m, 4000.0f / blast->radius, 0.01f);
                EXPECT_NEAR(before[i] - pods[i]->health, std::min(m, 300.0f) * 0.001f, 1e-5f);
            }
        }
    }
    EXPECT_FALSE(blast->IsBusy()) << "no sound: free once past its reach";
    // The pods at 60, 10 and 30: reached in order of distance.
    ASSERT_GT(firstHit[0], 0);
    EXPECT_LT(firstHit[1], firstHit[2]);
    EXPECT_LT(firstHit[2], firstHit[0]);
}

TEST_F(BlastTest, APodTakesABlastOnlyOnceInEachCooldown)
{
    CreatePoolOnCodeModels();
    CargoPod *pod = PodsAt({ 5.0f })[0];
    Shockwave *blast = TheWorldPool.AllocBombShockwave(nullptr);
    blast->Trigger(Top, Vec3::Zero);
    int hits = 0, damaged = 0;
    for (int step = 0; step < 10; step++) {
        const float before = pod->health;
        counter.Clear();
        physics.Step();
        // Counts the steps in which the pod was hit, while the next line counts those in which its
        // health fell. The cooldown is the difference between the two.
        hits += counter.hits.count(pod) ? 1 : 0;
        damaged += pod->health < before ? 1 : 0;
        // Held where it is against the push.
        pod->ClearMotion(false);
        Place(*pod, 5.0f, 0.0f);
    }
    // 0.2 s in steps of 0.02: hit every step from the second (the first
    // reaches 2.4 units), damaged once per 0.1 s.
    EXPECT_EQ(hits, 9);
    // The first step reaches 2.4 + 2 units, short of the pod at 5; the second reaches 4.8 + 2.
    // Damage on step 2 and again about five steps later leaves no room for a third within the ten.
    EXPECT_EQ(damaged, 2);
    // Both hits are at the cap of 300, worth 0.3 each, so the health ends at 0.4.
    EXPECT_NEAR(pod->health, 1.0f - 2 * 0.3f, 1e-5f);
}

TEST_F(BlastTest, ThePooledBombBlastGrowsFromNothingAndHitsOnEveryTrigger)
{
    CreatePoolOnCodeModels();
    CargoPod *pod = PodsAt({ 20.0f })[0];
    Shockwave *blast = TheWorldPool.AllocBombShockwave(nullptr);
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        // The first run has damaged and pushed the pod, so both its state and its place are
        // renewed before the second.
        pod->Reset();
        Place(*pod, 20.0f, 0.0f);
        blast->Trigger(Top, Vec3::Zero);
        EXPECT_EQ(blast->radius, 0.0f);
        EXPECT_EQ(blast->GrowingSphere::World(), &physics);
        int hits = 0, steps = 0;
        while (blast->GrowingSphere::World() && steps < 1000) {
            counter.Clear();
            physics.Step();
            hits += counter.hits.count(pod) ? 1 : 0;
            steps++;
        }
        EXPECT_GT(hits, 0);
        // 400 units at 120 a second: 3.33 s.
        EXPECT_NEAR(float(steps) * FrameTime, 400.0f / 120.0f, 0.03f);
        // A blast that has run out is handed out again as the same object, which is why the second
        // run can trigger it through the old pointer.
        EXPECT_EQ(TheWorldPool.AllocBombShockwave(nullptr), blast);
    }
}

TEST_F(BlastTest, AClusterBlastReachesThirtyUnitsInAQuarterSecondAndHitsAt25With16)
{
    FrameTime = 1.0f / 110.0f; // one unit a step
    // The two globals are reciprocals and must be changed together.
    FrameRate = 110.0f;
    CreatePoolOnCodeModels();
    CargoPod *pod = PodsAt({ 0.0f })[0];
    // The pod a point 25 units from the blast.
    SphereSet point;
    // With its usual radius of 2 the pod would be met at 23 units. As a point it is met at 25,
    // where the magnitude is 400 / 25 = 16.
    point.MakeSingle(0.001f);
    // The pod now points at a local of this test, so its own shape has to be put back before the
    // body ends.
    pod->shape = &point;
    Shockwave *blast = TheWorldPool.AllocClusterShockwave(nullptr);
    blast->Trigger(pod->position + Vec3 { 25.0f, 0.0f, 0.0f }, Vec3::Zero);
    float magnitude = 0.0f;
    int steps = 0;
    while (blast->GrowingSphere::World() && steps < 100) {
        counter.Clear();
        physics.Step();
        steps++;
        // Keeps the first hit only, since later ones come from a larger radius and are weaker.
        if (!magnitude && counter.magnitudes.count(pod)) {
            magnitude = counter.magnitudes[pod];
        }
    }
    // The front moves a whole unit a step, so the hit may fall at radius 26, giving 15.4. The
    // tolerance covers that one step.
    EXPECT_NEAR(magnitude, 400.0f / 25.0f, 0.7f);
    EXPECT_NEAR(float(steps) * FrameTime, 0.27f, 0.02f);
    // The pod stays in the pool after `point` is gone. The checks above are EXPECTs, which carry
    // on after a failure; an ASSERT there could return before this line.
    pod->shape = TheAssets->podShapes[PodAssetCargoPod].get();
}

TEST_F(BlastTest, TheBlastsCreditTheirOwnerAndTheStopForgetsIt)
{
    CreatePoolOnCodeModels();
    CargoPod *owner = TheWorldPool.AllocCargoPod();
    Shockwave *blast = TheWorldPool.AllocMissileShockwave(owner);
    EXPECT_EQ(blast->Owner(), owner);
    EXPECT_EQ(blast->CollisionType(), ::CollisionType::Mine);
    EXPECT_EQ(TheWorldPool.AllocBombShockwave(nullptr)->CollisionType(), ::CollisionType::Bomb);
    blast->Trigger(Top, Vec3::Zero);
    // Stopped in mid-growth: the owner is forgotten and the blast is free at once, without waiting
    // for it to reach its full size.
    blast->Stop();
    EXPECT_EQ(blast->Owner(), nullptr);
    EXPECT_FALSE(blast->IsBusy());
}

// ---- chunks ----

class ChunkTest : public BlastTest {
protected:
    void SetUp() override
    {
        BlastTest::SetUp();
        dust = MakeFragments();
    }
    void CreatePool()
    {
        CreatePoolOnCodeModels();
        assets.podChunks[PodAssetCargoPod]->Build(*model, dust);
        assets.effectComposites[EffectBurnSmall] = MakeEffect(10.0f);
    }
    // Owned by the fixture's list of fragment emitters; this is only a view of it for counting
    // grains.
    FragmentEmitter *dust = nullptr;
};

// Lists the chunks that are in a world, in pool order. The tests rely on that order to match a
// chunk with its index in the set.
std::vector<Chunk *> Flying()
{
    std::vector<Chunk *> out;
    for (Chunk &c : TheWorldPool.chunks) {
        if (c.World()) {
            out.push_back(&c);
        }
    }
    return out;
}

TEST_F(ChunkTest, ADestroyedPodBreaksIntoItsChunksThatKeepStillThenGlideAndVanishInDust)
{
    CreatePool();
    CargoPod *pod = PodsAt({ 0.0f })[0];
    // Copied before the explosion, to compare with the matrices the chunks start from.
    const Matrix at = pod->worldMatrix;
    pod->Explode(nullptr);
    const std::vector<Chunk *> chunks = Flying();
    ASSERT_EQ(chunks.size(), 2u);
    ChunkSet *set = TheAssets->podChunks[PodAssetCargoPod].get();
    for (std::size_t i = 0; i < chunks.size(); i++) {
        SCOPED_TRACE(i);
        Chunk &c = *chunks[i];
        EXPECT_EQ(c.set, set);
        EXPECT_EQ(c.index, int(i));
        EXPECT_EQ(c.GetShape(), set->shapes[i].get());
        EXPECT_EQ(c.matrix, at);
        // Thrown out along its offset (1 unit each side) at ten times it.
        Vec3 out;
        // The offsets are in the model's space, so they are turned by the pod's matrix before
        // being compared with a velocity in the world. An offset of 1 unit gives 10 units a
        // second.
        at.RotateVector(set->offsets[i], out);
        EXPECT_NEAR(c.velocity.Distance(out * 10.0f), 0.0f, 1e-4f);
        EXPECT_GE(c.lifetime, 0.6f);
        EXPECT_LE(c.lifetime, 3.0f);
    }
    // Still for its first 0.1 s.
    for (int s = 0; s < 4; s++) {
        physics.Step();
    }
    EXPECT_EQ(chunks[0]->matrix, at);
    // Four steps make 0.08 s, still within the pause; these two bring it to 0.12 s, when the chunk
    // must have moved.
    physics.Step();
    physics.Step();
    Vec3 p;
    chunks[0]->matrix.GetTranslation(p);
    EXPECT_NE(p, Top);
    // Gliding: nothing of its velocity along the local up.
    EXPECT_NEAR(Dot(chunks[0]->velocity, p * (1.0f / p.Length())), 0.0f, 1e-3f);
    // Gone by 3 s, with five grains of dust each.
    for (int s = 0; s < 160 && !Flying().empty(); s++) {
        physics.Step();
    }
    // The loop allows 160 steps, or 3.2 s, which is more than the longest lifetime even without
    // the 0.12 s already flown.
    EXPECT_TRUE(Flying().empty());
    EXPECT_EQ(dust->ActiveCount(), 10);
}

TEST_F(ChunkTest, AChunkLivesBetweenATenthOfItsLongestAndThreeSecondsFromEveryCursor)
{
    CreatePool();
    Chunk &c = TheWorldPool.chunks.items[0];
    c.Bind(TheAssets->podChunks[PodAssetCargoPod].get(), 0);
    // Both start outside the expected range on the far side, so the first launch replaces them.
    float shortest = 10.0f, longest = 0.0f;
    for (int seed = 0; seed < 256; seed++) {
        Random::Seed(seed);
        c.Launch(Matrix::IdentityMatrix, Vec3 { 100.0f, 0.0f, 0.0f });
        shortest = std::min(shortest, c.lifetime);
        longest = std::max(longest, c.lifetime);
        EXPECT_LE(c.velocity.Length(), Chunk::MaxSpeed + 1e-3f);
        EXPECT_LE(c.spin.Length(), Chunk::MaxSpin + 1e-3f);
        // Takes the chunk out of the world, so the next seed launches the same one afresh.
        c.Vanish();
    }
    EXPECT_GE(shortest, 0.6f - 1e-5f);
    EXPECT_LE(longest, 3.0f + 1e-5f);
    // The two checks above keep the lifetimes within the range; these two show that they fill it,
    // so a constant lifetime would fail.
    EXPECT_LT(shortest, 0.7f);
    EXPECT_GT(longest, 2.9f);
}

TEST_F(ChunkTest, AChunkTouchesOnlyPodsAndPanelsAndVanishesAtTheFirstTouch)
{
    CreatePool();
    CargoPod *pod = PodsAt({ 0.0f })[0];
    Chunk *c = TheWorldPool.AllocChunk(TheAssets->podChunks[PodAssetCargoPod].get(), 0);
    ASSERT_NE(c, nullptr);
    c->Launch(pod->worldMatrix, Vec3::Zero);
    EXPECT_TRUE(c->CanCollide(pod));
    EXPECT_FALSE(c->CanCollide(c));
    c->OnImpact(pod, Vec3::Zero, Vec3::UnitY, 1.0f);
    EXPECT_EQ(c->World(), nullptr);
    EXPECT_EQ(dust->ActiveCount(), 5);
    // The fixture's TearDown sets the level back to 1, so the change does not reach the next test.
    EffectDetailLevel = 0;
    c->Launch(pod->worldMatrix, Vec3::Zero);
    c->OnShotHit(nullptr, Vec3::Zero, Vec3::UnitY, 1.0f);
    EXPECT_EQ(dust->ActiveCount(), 5) << "no dust at the lowest detail";
}

TEST_F(ChunkTest, AModelsChunkGroupsWithoutGeometryAreLeftOut)
{
    std::unique_ptr<Mesh> m = MakeBareMesh();
    Group *solid = m->root->AddChild("chunk_a");
    solid->minimum = { -1, -1, -1 };
    solid->maximum = { 1, 1, 1 };
    Group *empty = m->root->AddChild("chunk_b");
    // A box whose minimum lies above its maximum holds no points, which marks the group as having
    // no geometry.
    empty->minimum = { 1e6f, 1e6f, 1e6f };
    empty->maximum = { -1e6f, -1e6f, -1e6f };
    ChunkSet set;
    EXPECT_TRUE(set.Build(*m, nullptr));
    ASSERT_EQ(set.count, 1);
    EXPECT_EQ(set.chunks[0], solid);
    // A box of 1 unit each way has its corners at about 1.73, so a radius under 2 shows that the
    // empty group's huge bounds played no part.
    EXPECT_LT(set.shapes[0]->sphereRadius, 2.0f);
}

} // namespace

namespace {

TEST_F(BlastTest, TheRingIsEightQuadsBetweenAnOuterAndAnInnerCircle)
{
    CreatePoolOnCodeModels();
    Mesh *ring = Shockwave::NukeRing();
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->VertexCount(), 16);
    ASSERT_EQ(ring->QuadCount(), 8);
    ASSERT_EQ(ring->MaterialCount(), 1);
    EXPECT_STREQ(ring->materials[0]->Name(), "NukeRing");
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        const Vertex &outer = ring->vertices[std::size_t(i)];
        const Vertex &inner = ring->vertices[std::size_t(i + 8)];
        EXPECT_NEAR(outer.position.Length(), 1.414f, 1e-5f);
        EXPECT_EQ(outer.position.y, 0.0f);
        // Measured in the x and z plane alone, because the inner circle is raised by 0.03 and the
        // full length would come out slightly longer.
        EXPECT_NEAR((Vec2 { inner.position.x, inner.position.z }).Length(), 0.46f, 1e-5f);
        EXPECT_EQ(inner.position.y, 0.03f);
        const Quad &q = ring->quads[std::size_t(i)];
        // Each quad runs along the outer edge and back along the inner one. The last one wraps
        // round: for i = 7 the corners are 7, 0, 8 and 15.
        EXPECT_EQ((std::vector<int> { q.a, q.b, q.c, q.d }),
            (std::vector<int> { i, (i + 1) % 8, (i + 1) % 8 + 8, i + 8 }));
    }
    Shockwave::RestoreNukeRing();
    EXPECT_TRUE(ring->HasDisplayList());
    // Drawn while blasts grow; nothing breaks with none.
    Shockwave::RenderAll();
    TheWorldPool.AllocBombShockwave(nullptr)->Trigger(Top, Vec3::Zero);
    physics.Step();
    Shockwave::RenderAll();
    TheWorldPool.Destroy();
    // The ring goes with the pool, so the `ring` pointer must not be used from here on.
    EXPECT_EQ(Shockwave::NukeRing(), nullptr);
}

} // namespace
