// A castle through OpenGL, against its golden image: the generated archive's
// first level castle built from its record, with the pods of its trees and
// a shield round it, drawn as the match draws it.
#include "tests/world/castles/castle_fixture.h"
#include "tests/world/pods/gl_world_fixture.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

class CastleGl : public GlWorld {
protected:
    void SetUp() override
    {
        GlWorld::SetUp();
        CurrentMatch = &match;
        castle = std::make_unique<LocalCastle>();
    }
    void TearDown() override
    {
        // The castle goes before the registry and the pool its pods came from.
        if (castle) {
            castle->ResetInactive();
            physics.RemoveCollider(castle.get());
            castle.reset();
        }
        CurrentMatch = nullptr;
        GlWorld::TearDown();
    }

    CastleMatch match;
    std::unique_ptr<LocalCastle> castle;
};

TEST_F(CastleGl, ACastleWithItsPodsAndShieldDrawsAsItsGolden)
{
    if (!HaveImageMagick()) {
        return;
    }
    ASSERT_TRUE(castle->Setup());
    castle->Reset();
    physics.AddCollider(castle.get());
    BinaryBlob *blob = data.GetBinary("Arcade01Castle");
    ASSERT_NE(blob, nullptr);
    CastleLayout layout;
    ASSERT_TRUE(layout.Read(blob->Data(), blob->Size()));
    layout.shield = true;
    // The record turns the cargo tree at the left wall by 90 degrees, into
    // the wall; straight, the whole tree shows outside it.
    ASSERT_GT(layout.parts.size(), 4u);
    layout.parts[4].angle = 0.0f;
    castle->ApplyLayout(layout);
    ASSERT_EQ(castle->assemblyCount, 7);
    ASSERT_TRUE(castle->HasShield());
    castle->UpdateDockedPods();

    // Seen from above and in front.
    const float pitch = 1.1f;
    BeginFrame(castle->position + Vec3 { 0, std::sin(pitch), -std::cos(pitch) } * 70.0f, pitch);
    for (int i = 0; i < castle->assemblyCount; i++) {
        castle->assembly[i]->Render();
    }
    castle->RenderShield();
    ASSERT_TRUE(display.EndScene());
    const std::string shot = "castle_shield.bmp";
    SaveBackBuffer(display, shot);
    MatchGoldenImage(shot, GoldenDir() + "castle_shield.png", "castle_shield_ae.txt");
}

} // namespace
