// The material and texture caches on the null graphics backend: sharing by
// name, the least-recently-used eviction of video copies under a texture
// budget, rebinding after the copies are released, shared bitmap surfaces
// and font textures.
#include "display/bitmap.h"
#include "display/font.h"
#include "display/material.h"
#include "display_fixture.h"

#include <cstdlib>
#include <cstring>

namespace gfx = platform::gfx;

namespace {

// Runs each test on a display started in the window (mode 0) with the default profile. The tests
// link through the display and then read its slots back: a slot number of 0 means that nothing was
// linked.
class Caches : public ::testing::Test {
protected:
    // The last argument 0 keeps a driver that the environment has already chosen.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 0); }

    void SetUp() override
    {
        MathTables::Build();
        window = platform::window::Create("TetherixTest", "cache test", 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        gfx::UseNullBackend(gfx::DefaultProfile());
        gfx::Faults().Reset();
        ASSERT_TRUE(display.Init(window, 0));
        // Init creates surfaces of its own. Forgetting them here lets a test count just the calls
        // it causes, such as the single CreateSurface for two materials.
        gfx::ClearCalls();
    }
    void TearDown() override
    {
        display.Shutdown();
        platform::window::Destroy(window);
    }
    // A 64 x 64 R5G6B5 picture: 8 KiB in any 16-bit texture format.
    static void Picture(Bitmap &b, const char *name)
    {
        b.Create(PixelFormat::R5G6B5, 64, 64);
        b.SetName(name);
    }

    // Declared before the display and so destroyed after it.
    LogCapture log;
    D3DDisplay display;
    platform::window::Window *window = nullptr;
};

TEST_F(Caches, SharedMaterialIsLinkedOnce)
{
    Material a, b;
    a.SetName("Steel");
    // Differs from the first name in case alone, and must still find the same slot.
    b.SetName("steel");
    Picture(a.texture, "SteelTex");
    Picture(b.texture, "SteelTex");
    std::uint16_t slot = display.LinkMaterial(a);
    ASSERT_NE(slot, 0);
    EXPECT_EQ(display.LinkMaterial(b), slot);
    EXPECT_EQ(b.displaySlot, slot);
    EXPECT_EQ(display.MaterialSlot(slot).References, 2);
    // One texture surface for both.
    EXPECT_EQ(gfx::CountCalls("CreateSurface"), 1);
    // Read while the material is linked, since the checks below follow the texture's count after
    // the unlinking.
    int texture = display.MaterialSlot(slot).Texture0;
    ASSERT_NE(texture, 0);
    display.UnlinkMaterial(a);
    // The second material still holds the texture after the first has let go.
    EXPECT_EQ(display.TextureSlot(texture).References, 1);
    display.UnlinkMaterial(b);
    EXPECT_EQ(display.MaterialSlot(slot).References, 0);
    EXPECT_EQ(display.TextureSlot(texture).References, 0);
    // Puts the slot number back by hand, so that this third unlink meets a count that is already
    // 0. It must be reported in the log.
    b.displaySlot = slot;
    display.UnlinkMaterial(b);
    EXPECT_TRUE(log.Has("Detach unlinked material \"steel\"\n"));
}

TEST_F(Caches, SameNamedBitmapSharesASlotUnconverted)
{
    Bitmap first, second;
    first.Create(PixelFormat::R8G8B8, 4, 4);
    first.SetName("Sky");
    second.Create(PixelFormat::R8G8B8, 4, 4);
    second.SetName("SKY");
    std::uint16_t slot = display.LinkTexture(first);
    ASSERT_NE(slot, 0);
    EXPECT_EQ(display.LinkTexture(second), slot);
    // The second bitmap is matched by name, ignoring case, and its own pixels keep their 24-bit
    // format.
    EXPECT_EQ(second.format, PixelFormat::R8G8B8);
    EXPECT_EQ(display.TextureSlot(slot).References, 2);
}

TEST_F(Caches, FormatChoiceOnA16BitDisplay)
{
    display.Depth = 16;
    // Wipes what Init found out, leaving a choice of two formats: 565 for pictures without alpha
    // and 4444 for those with it. Grey has no alpha and so ends as 565.
    std::memset(display.TextureFormatAvailable, 0, sizeof display.TextureFormatAvailable);
    display.TextureFormatAvailable[Texture565] = 1;
    display.TextureFormatAvailable[Texture4444] = 1;
    Bitmap opaque, alpha, grey;
    opaque.Create(PixelFormat::R8G8B8, 2, 2);
    opaque.SetName("o");
    alpha.Create(PixelFormat::A8R8G8B8, 2, 2);
    alpha.SetName("a");
    grey.Create(PixelFormat::L8, 2, 2);
    grey.SetName("g");
    EXPECT_NE(display.LinkTexture(opaque), 0);
    EXPECT_NE(display.LinkTexture(alpha), 0);
    EXPECT_NE(display.LinkTexture(grey), 0);
    EXPECT_EQ(opaque.format, PixelFormat::R5G6B5);
    EXPECT_EQ(alpha.format, PixelFormat::A4R4G4B4);
    EXPECT_EQ(grey.format, PixelFormat::R5G6B5);
}

TEST_F(Caches, LeastRecentlyUsedCopyIsEvictedUnderABudget)
{
    // Room for two 8 KiB video copies, not three.
    gfx::Faults().SetTextureBudget(2 * 8192 + 100);
    Bitmap pics[3];
    std::uint16_t slots[3];
    for (int i = 0; i < 3; i++) {
        // The names must differ, or the three pictures would share one slot.
        Picture(pics[i], ("Tex" + std::to_string(i)).c_str());
        slots[i] = display.LinkTexture(pics[i]);
        ASSERT_NE(slots[i], 0);
    }
    // Promoting makes the video copy and binds it to stage 0. The third copy would bring the sum
    // to 24,576 bytes against a budget of 16,484, so the copy used longest ago, that of slot 0,
    // has to go.
    display.PromoteTexture(slots[0], 0);
    display.PromoteTexture(slots[1], 0);
    display.PromoteTexture(slots[2], 0);
    EXPECT_EQ(display.TextureSlot(slots[0]).Video, nullptr);
    EXPECT_NE(display.TextureSlot(slots[1]).Video, nullptr);
    EXPECT_NE(display.TextureSlot(slots[2]).Video, nullptr);
    EXPECT_EQ(display.BoundStageSurface(0), display.TextureSlot(slots[2]).Video);
    // Binding the first again evicts the second, now the oldest.
    display.PromoteTexture(slots[0], 0);
    EXPECT_NE(display.TextureSlot(slots[0]).Video, nullptr);
    EXPECT_EQ(display.TextureSlot(slots[1]).Video, nullptr);
    EXPECT_LE(gfx::TextureBytesInUse(), 2u * 8192 + 100);
}

TEST_F(Caches, TextureIsBoundAgainAfterTheCopiesAreReleased)
{
    Bitmap pic;
    Picture(pic, "Panel");
    std::uint16_t slot = display.LinkTexture(pic);
    display.PromoteTexture(slot, 0);
    ASSERT_NE(display.BoundStageSurface(0), nullptr);
    // Drops the video copy but leaves the slot linked. Promoting the same slot again must
    // therefore make a new copy and bind it, not take the slot as still bound.
    display.ReleaseVideoTextures();
    // The stage must not keep the released copy.
    EXPECT_EQ(display.BoundStageSurface(0), nullptr);
    display.PromoteTexture(slot, 0);
    EXPECT_NE(display.TextureSlot(slot).Video, nullptr);
    EXPECT_EQ(display.BoundStageSurface(0), display.TextureSlot(slot).Video);
    // Unlinking unbinds too.
    display.UnlinkTexture(slot);
    EXPECT_EQ(display.BoundStageSurface(0), nullptr);
}

TEST_F(Caches, WireframeBindsNoTexture)
{
    Bitmap pic;
    Picture(pic, "Grid");
    std::uint16_t slot = display.LinkTexture(pic);
    display.SetSolid(false);
    display.PromoteTexture(slot, 0);
    EXPECT_EQ(display.BoundStageSurface(0), nullptr);
}

TEST_F(Caches, SavedMaskPutsFilteringBack)
{
    // The mask as it stands, with bit 0x80 cleared. SetFiltering changes the state afterwards, and
    // applying the saved mask must bring that bit back to 0.
    std::uint16_t saved = display.GetStateMask() & ~0x80;
    display.SetFiltering(true, true);
    // Cleared after SetFiltering, so the two stage-state calls counted below come from
    // ApplyStateMask.
    gfx::ClearCalls();
    display.ApplyStateMask(saved);
    EXPECT_EQ(display.GetStateMask() & 0x80, 0);
    EXPECT_EQ(gfx::CountCalls("SetTextureStageState 1"), 2);
}

TEST_F(Caches, BitmapsOfOneNameShareASurfaceThatOutlivesTheFirst)
{
    // On the heap, so that it can be deleted while the second bitmap still uses the shared
    // surface.
    auto *first = new SurfaceBitmap;
    SurfaceBitmap second;
    first->Create(PixelFormat::A8R8G8B8, 8, 8);
    first->SetName("Splash");
    second.Create(PixelFormat::A8R8G8B8, 8, 8);
    second.SetName("Splash");
    ASSERT_TRUE(display.LoadBitmap(*first));
    ASSERT_TRUE(display.LoadBitmap(second));
    int slot = second.handle->slot;
    EXPECT_EQ(first->handle->slot, slot);
    EXPECT_EQ(display.TextureSlot(slot).References, 2);
    // Kept for comparing addresses; it is not read through after the delete.
    std::uint8_t *pixels = first->pixels;
    display.UnloadBitmap(*first);
    delete first;
    // The surface no longer lies over the freed pixels.
    gfx::SurfaceDesc desc;
    ASSERT_NE(display.TextureSlot(slot).System, nullptr);
    display.TextureSlot(slot).System->GetSurfaceDesc(desc);
    EXPECT_NE(desc.memory, static_cast<void *>(pixels));
    EXPECT_EQ(display.TextureSlot(slot).References, 1);
    display.UnloadBitmap(second);
    EXPECT_EQ(display.TextureSlot(slot).References, 0);
}

TEST_F(Caches, FontBecomesWhiteCoverageOnce)
{
    Font f;
    f.Create(PixelFormat::L8, 2, 1);
    f.SetName("UILabel");
    f.pixels[0] = 128;
    ASSERT_TRUE(display.LinkFont(f));
    ASSERT_EQ(f.format, PixelFormat::A4R4G4B4);
    // Coverage 128 becomes alpha 8 with red, green and blue at F. The low byte comes first:
    // pixels[0] is 0xFF and pixels[1] is 0x8F.
    EXPECT_EQ(f.pixels[0] | f.pixels[1] << 8, 0x8FFF);
    // A second link keeps the pixels and the slot.
    std::uint16_t slot = f.textureSlot;
    // Converting again would read the 4444 pixels as coverage, so a linked font has to be left as
    // it is.
    ASSERT_TRUE(display.LinkFont(f));
    EXPECT_EQ(f.textureSlot, slot);
    EXPECT_EQ(f.pixels[0] | f.pixels[1] << 8, 0x8FFF);
    display.UnlinkFont(f);
    EXPECT_EQ(f.textureSlot, 0);
    EXPECT_EQ(display.TextureSlot(slot).References, 0);
}

} // namespace
