// The solo page's showcase stepped on a fixed frame time of 1/64 s (exact in
// binary, so that the slot timer holds no rounding): the pods in turn, the
// texts typed out, the clips looping and the picture reloaded only when a
// frame was decoded. The clips are written for the test into a small
// archive; one is missing and, in one test, one is cut short.
#include "core/gamedata.h"
#include "display/bitmap.h"
#include "sound/mmv_clip.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/looks.h"
#include "ui/network_pages.h"
#include "world/assets/asset_registry.h"

#include <string>
#include <vector>

namespace {

constexpr float Step = 1.0f / 64.0f;
const char *const Prefixes[SoloPage::PodCount] = { "Main", "Cargo", "Solar", "Engine", "Fuel",
    "Cannon", "Cluster", "Missile", "Mine", "Bomb" };
const char *const Titles[SoloPage::PodCount] = { "MainPod", "CargoPod", "SolarPanel", "EnginePod",
    "FuelPod", "CannonPod", "ClusterPod", "MissilePod", "MinePod", "BombPod" };

// A 128 x 128 clip of 24 frames at 0.125 s (3 s), each frame one shade.
std::vector<std::uint8_t> PodClip()
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (int f = 0; f < 24; f++) {
        frames.emplace_back(128 * 128, std::uint8_t(1 + f % 15));
    }
    return MmvClip::Write(128, 128, 0.75f, 0.125f, frames, 11025, std::vector<std::uint8_t>(64));
}

class Showcase : public RecordingUiTest {
protected:
    void SetUp() override
    {
        RecordingUiTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        VduFactory.MakeCurrent();
        table.AddLanguage("English");
        assets.strings = &table;
        assets.colors[ColorHUDOverlay] = { 0.2f, 0.9f, 0.3f, 1.0f };
        TheAssets = &assets;
        FrameTime = Step;
    }
    void TearDown() override
    {
        page.reset();
        assets.strings = nullptr;
        TheAssets = nullptr;
        data.Reset();
        base.MakeCurrent();
        RecordingUiTest::TearDown();
    }
    // Every pod's clip but the cargo pod's; the main pod's cut to the given
    // size when not 0. Texts: three per pod, the cargo pod's second missing.
    void Build(std::size_t cutMain = 0)
    {
        GameData out;
        DataNode *binary = out.FindSection(NodeType::BinarySection);
        ASSERT_NE(binary, nullptr);
        const std::vector<std::uint8_t> clip = PodClip();
        for (int i = 0; i < SoloPage::PodCount; i++) {
            std::string name = std::string("UI") + Prefixes[i] + "Movie";
            std::size_t size = i == 0 && cutMain ? cutMain : clip.size();
            if (i != 1) {
                binary->AddChild(NodeType::Binary, name.c_str())
                    ->Object<BinaryBlob>()
                    ->Set(clip.data(), std::uint32_t(size));
            }
            for (int t = 0; t < 3; t++) {
                if (i == 1 && t == 1) {
                    continue;
                }
                std::string key = std::string(Prefixes[i]) + "UIstr" + char('1' + t);
                table.SetText(table.AddEntry(key.c_str()), 0, Text(i, t).c_str());
            }
        }
        const std::string path = folder.PathOf("showcase.gdt");
        ASSERT_TRUE(out.Write(path.c_str()));
        ASSERT_TRUE(data.Open(path.c_str()));
        page = std::make_unique<SoloPage>();
        page->LoadShowcase(data);
        page->LocaliseTexts();
    }
    // 45 characters: "<pod> <line> " and letters after.
    static std::string Text(int pod, int line)
    {
        std::string s = std::string(Prefixes[pod]) + " " + char('1' + line) + " ";
        for (char c = 'a'; s.size() < 45; c = c == 'z' ? 'a' : char(c + 1)) {
            s += c;
        }
        return s;
    }
    std::string Label(int id) const
    {
        const Widget *w = page->FindChild(id);
        return w ? w->text : "<none>";
    }
    void Frame() { page->HandleInput(-1); }

    TempFolder folder { "tetherix_showcase" };
    StringTable table;
    AssetRegistry assets;
    GameData data;
    std::unique_ptr<SoloPage> page;
};

TEST_F(Showcase, PodsFollowInOrderInSlotsOfEightAndAHalfSeconds)
{
    Build();
    EXPECT_EQ(page->CurrentPod(), 9);
    Frame(); // 9 s + a frame is past the slot: the first frame shows pod 0
    EXPECT_EQ(page->CurrentPod(), 0);
    EXPECT_EQ(page->SlotTimer(), -0.5f);
    std::vector<int> pods = { 0 };
    std::vector<int> slotFrames;
    int frames = 0;
    while (pods.size() < 11) {
        Frame();
        frames++;
        if (page->CurrentPod() != pods.back()) {
            pods.push_back(page->CurrentPod());
            slotFrames.push_back(frames);
            frames = 0;
            SCOPED_TRACE(pods.back());
            EXPECT_EQ(Label(1055), Titles[pods.back()]);
            EXPECT_EQ(Label(1056), "");
            EXPECT_EQ(Label(1057), "");
            EXPECT_EQ(Label(1058), "");
        }
        ASSERT_LT(frames, 2000);
    }
    EXPECT_EQ(pods, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0 }));
    // From -0.5 s the timer must pass 8 s: 8.5 s is 544 frames, and the slot
    // ends on the frame after, whose time the switch drops.
    for (int n : slotFrames) {
        EXPECT_EQ(n, 545);
    }
}

TEST_F(Showcase, ValuesShowWithTheTitle)
{
    Build();
    const struct {
        int pod;
        const char *value1, *value2;
    } cases[] = { { 0, "800Kg", "20KN" }, { 1, "100Kg", "" }, { 2, "10Kg", "1KW" },
        { 3, "50Kg", "10KN" }, { 4, "150Kg", "3KJ max" }, { 5, "20Kg", "" }, { 6, "40Kg", "" },
        { 7, "20Kg", "" }, { 8, "100Kg", "" }, { 9, "300Kg", "" } };
    Frame();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pod);
        while (page->CurrentPod() != c.pod) {
            Frame();
        }
        EXPECT_EQ(Label(1055), Titles[c.pod]);
        EXPECT_EQ(Label(1059), c.value1);
        EXPECT_EQ(Label(1060), c.value2);
    }
}

TEST_F(Showcase, TextsTypeAtFortyCharactersASecond)
{
    Build();
    Frame(); // pod 0 at -0.5 s
    // Slot time -> characters of lines 1, 2 and 3: line k starts at k s and
    // shows trunc((t - k) x 40) characters of its 45.
    const struct {
        float time;
        std::size_t line1, line2, line3;
    } cases[] = {
        { 0.5f, 0, 0, 0 },
        { 1.0f, 0, 0, 0 },
        { 1.5f, 20, 0, 0 },
        { 1.984375f, 39, 0, 0 },
        { 2.0f, 40, 0, 0 },
        { 2.5f, 45, 20, 0 },
        { 3.0f, 45, 40, 0 },
        { 3.25f, 45, 45, 10 },
        { 8.0f, 45, 45, 45 },
    };
    float t = -0.5f;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        while (t < c.time) {
            Frame();
            t += Step;
        }
        ASSERT_EQ(page->SlotTimer(), c.time);
        EXPECT_EQ(Label(1056), Text(0, 0).substr(0, c.line1));
        EXPECT_EQ(Label(1057), Text(0, 1).substr(0, c.line2));
        EXPECT_EQ(Label(1058), Text(0, 2).substr(0, c.line3));
    }
}

TEST_F(Showcase, AMissingTextLeavesItsLineEmpty)
{
    Build();
    Frame();
    while (page->CurrentPod() != 1) {
        Frame();
    }
    for (int i = 0; i < 64 * 8; i++) {
        Frame();
    }
    EXPECT_EQ(Label(1056), Text(1, 0));
    EXPECT_EQ(Label(1057), "");
    EXPECT_EQ(Label(1058), Text(1, 2));
    EXPECT_EQ(log.Count("Not in StringTable: \"CargoUIstr2\""), 1);
}

TEST_F(Showcase, ClipsLoopFromTwoPointFiveThreeSeconds)
{
    Build();
    Frame();
    const MmvClip *clip = page->Clip(0);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->IsPlaying());
    // The first run plays from 0 to 3 s; every later run from 2.533 s.
    std::vector<float> starts;
    float last = clip->PlayTime();
    EXPECT_LT(last, 0.1f);
    while (page->CurrentPod() == 0) {
        Frame();
        if (page->CurrentPod() != 0) {
            break;
        }
        if (clip->PlayTime() < last) {
            starts.push_back(clip->PlayTime());
        }
        last = clip->PlayTime();
        EXPECT_LE(clip->PlayTime(), 3.0f + Step);
    }
    // 8.5 s of a slot: 3 s, then runs of 0.467 s (30 frames each).
    ASSERT_GE(starts.size(), 10u);
    for (float s : starts) {
        EXPECT_NEAR(s, 2.533f + Step, 1e-5f);
    }
}

TEST_F(Showcase, ThePictureReloadsOnlyOnFramesThatDecoded)
{
    Build();
    Frame();
    int expected = 0, reloads = 0;
    for (int i = 0; i < 64 * 20; i++) {
        const MmvClip *clip = page->Clip(page->CurrentPod());
        int before = clip ? clip->CurrentFrame() : -2;
        int pod = page->CurrentPod();
        recording.reloads = 0;
        Frame();
        clip = page->Clip(page->CurrentPod());
        int after = clip ? clip->CurrentFrame() : -2;
        // A new picture: another frame decoded, or the same frame again
        // after a rewind or a change of pod.
        bool decoded = clip && after >= 0 && (after != before || pod != page->CurrentPod());
        int n = recording.reloads;
        SCOPED_TRACE(i);
        EXPECT_EQ(n, decoded ? 1 : 0);
        expected += decoded ? 1 : 0;
        reloads += n;
    }
    // Pod 0's first run (24 pictures) and its loops, none for the cargo pod,
    // then pod 2's: most frames of the 1280 show the picture they had.
    EXPECT_GT(expected, 60);
    EXPECT_LT(expected, 200);
    EXPECT_EQ(reloads, expected);
}

TEST_F(Showcase, AMissingClipLeavesItsPodWithoutAPicture)
{
    Build();
    EXPECT_EQ(page->Clip(1), nullptr);
    EXPECT_NE(page->Clip(0), nullptr);
    EXPECT_TRUE(page->Textured());
    Frame();
    while (page->CurrentPod() != 2) {
        Frame();
        if (page->CurrentPod() == 1) {
            EXPECT_EQ(Label(1055), "CargoPod");
        }
    }
    EXPECT_EQ(log.Count("Missing clip UICargoMovie"), 1);
}

TEST_F(Showcase, ACutClipIsRefusedAndItsPodShowsNoPicture)
{
    // The header counts more frame bytes than the record holds.
    Build(MmvClip::HeaderSize + 100);
    EXPECT_EQ(page->Clip(0), nullptr);
    EXPECT_EQ(log.Count("Damaged clip UIMainMovie"), 1);
    recording.reloads = 0;
    Frame();
    EXPECT_EQ(page->CurrentPod(), 0);
    EXPECT_EQ(Label(1055), "MainPod");
    EXPECT_EQ(recording.reloads, 0);
    for (int i = 0; i < 64 * 4; i++) {
        Frame();
    }
    EXPECT_EQ(Label(1056), Text(0, 0));
    EXPECT_EQ(log.Count("Damaged clip UIMainMovie"), 1);
}

TEST_F(Showcase, RunsWhileThePageIsHidden)
{
    Build();
    page->SetVisible(false);
    Frame();
    EXPECT_EQ(page->CurrentPod(), 0);
    for (int i = 0; i < 64 * 2; i++) {
        Frame();
    }
    EXPECT_EQ(Label(1056), Text(0, 0).substr(0, 20)); // 1.5 s into the slot
}

TEST_F(Showcase, ThePictureHoldsTheClipsShadesOfTheOverlayColour)
{
    Build();
    for (int i = 0; i < 64; i++) {
        Frame();
    }
    const Bitmap &picture = page->Screen().texture;
    ASSERT_EQ(picture.format, PixelFormat::A4R4G4B4);
    ASSERT_EQ(picture.width, 128u);
    const MmvClip *clip = page->Clip(0);
    ASSERT_NE(clip, nullptr);
    // Frame f of the test clip is one shade, level 1 + f % 15.
    const int level = 1 + clip->CurrentFrame() % 15;
    const auto *px = reinterpret_cast<const std::uint16_t *>(picture.pixels);
    EXPECT_EQ(px[0], clip->Shade4444(level));
    EXPECT_EQ(px[128 * 128 - 1], clip->Shade4444(level));
    // The overlay colour (0.2, 0.9, 0.3): more green than red or blue.
    const std::uint16_t shade = clip->Shade4444(level);
    EXPECT_GT((shade >> 4) & 15, (shade >> 8) & 15);
    EXPECT_GT((shade >> 4) & 15, shade & 15);
}

TEST_F(Showcase, ThePictureStandsAtTheRightEdgeWithClampingAround)
{
    Build();
    Frame();
    recording.draws.clear();
    recording.World.Reset();
    page->DrawContent();
    ASSERT_EQ(recording.draws.size(), 1u);
    // (w, h/2), scaled by (aspect x h, h, 0): the test clip's aspect is 0.75.
    const Matrix &m = recording.draws[0].world;
    const float h = page->height;
    EXPECT_FLOAT_EQ(m.m[0], 0.75f * h);
    EXPECT_FLOAT_EQ(m.m[5], h);
    EXPECT_FLOAT_EQ(m.m[10], 0.0f);
    EXPECT_FLOAT_EQ(m.m[12], page->width);
    EXPECT_FLOAT_EQ(m.m[13], h / 2);
    EXPECT_TRUE(recording.draws[0].clamped);
    EXPECT_FALSE(recording.clamp); // off again afterwards

    // Without a clip (the cargo pod) nothing is drawn; after a device loss
    // the quad is drawn again from its rebuilt list.
    page->RestoreDeviceResources();
    recording.draws.clear();
    page->DrawContent();
    EXPECT_EQ(recording.draws.size(), 1u);
    while (page->CurrentPod() != 1) {
        Frame();
    }
    recording.draws.clear();
    page->DrawContent();
    EXPECT_TRUE(recording.draws.empty());
}

TEST_F(Showcase, TextLinesAndValuesTakeTheFaintOverlayColour)
{
    Build();
    for (int id : { 1056, 1057, 1058, 1059, 1060 }) {
        SCOPED_TRACE(id);
        const Color &c = page->FindChild(id)->normalTextColor;
        EXPECT_FLOAT_EQ(c.a, 0.6f);
        EXPECT_FLOAT_EQ(c.g, 0.9f);
    }
    // The title keeps the look's colour.
    EXPECT_FLOAT_EQ(page->FindChild(1055)->normalTextColor.a, VduSkin::LookColor().a);
}

} // namespace
