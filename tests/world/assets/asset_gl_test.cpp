// The registry's device copies through OpenGL: a pod model prepared by the
// registry matches its golden image, and after every surface was lost the
// registry's restore (the display's restore listener) brings every display
// list and looping sound back, so that the same frame draws again. A gallery
// of every pod kind's models from the generated archive shows each of them.
#include "display/display_list.h"
#include "tests/support/gl_display_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/world/assets/asset_fixture.h"

#include <cstdlib>
#include <fstream>

namespace gfx = platform::gfx;

namespace {

const std::string GoldenDir = std::string(TETHERIX_SOURCE_DIR) + "/tests/world/golden/";

class Restorer : public RestoreListener {
public:
    void OnRestore() override
    {
        assets->RestoreDeviceResources();
        restores++;
    }
    AssetRegistry *assets = nullptr;
    int restores = 0;
};

// The groups of a model whose display list has a device copy.
void DeviceCopies(Group *g, std::vector<Group *> &out)
{
    for (; g; g = g->nextSibling) {
        if (auto *d = static_cast<D3DListData *>(g->displayList); d && d->hardware) {
            out.push_back(g);
        }
        DeviceCopies(g->firstChild, out);
    }
}

class AssetsGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenGlWindow(window, "asset test"));
        ASSERT_NO_FATAL_FAILURE(StartGlDisplay(display, window, 0, log));
        TheSoundSystem = &sound;
        restorer.assets = &assets;
        display.SetRestoreListener(&restorer);
    }
    void TearDown() override
    {
        display.SetRestoreListener(nullptr);
        assets.Free();
        data.Reset();
        TheSoundSystem = nullptr;
        CloseGlWindow(display, window);
    }

    void Frame(Mesh &pod)
    {
        display.SetClearColor({ 0.05f, 0.05f, 0.1f, 1 });
        ASSERT_TRUE(display.BeginScene(true));
        // Seen from the front, a little from the right and above.
        Matrix view;
        view.FromTranslation({ 0, 0, 40 });
        view.RotateY(0.5f);
        view.RotateX(0.35f);
        display.SetCamera(view);
        display.SetAmbient({ 0.3f, 0.3f, 0.3f, 1 });
        display.SetLightType(0, 2);
        display.SetLightDirection(0, Vec3 { 1, -1, 1 }.Normalise());
        display.SetLightDiffuse(0, { 1, 1, 1, 1 });
        display.EnableLight(0, true);
        display.SetCullMode(0);
        display.DrawModel(pod);
        ASSERT_TRUE(display.EndScene());
    }

    LogCapture log;
    D3DDisplay display;
    RecordingSound sound;
    GameData data;
    AssetRegistry assets;
    Restorer restorer;
    platform::window::Window *window = nullptr;
};

TEST_F(AssetsGl, PreparedPodDrawsTheSameAfterEverySurfaceWasLost)
{
    if (!HaveImageMagick()) {
        return;
    }
    // A pod of a red hull with a blue fin, a docking point that is fitted at
    // run time and a chunk its owner draws: only hull and fin are drawn.
    FixtureArchive a;
    a.Graphics("material Red diffuse 0.9 0.2 0.1 1 ambient 0.9 0.2 0.1 1");
    a.Graphics("material Blue diffuse 0.2 0.3 0.9 1 ambient 0.2 0.3 0.9 1");
    a.Boxes("MainPod",
        {
            { "hull", { -8, -5, -5 }, { 8, 5, 5 }, "Red" },
            { "fin", { -2, 5, -1 }, { 4, 11, 1 }, "Blue" },
            { "dock_front", { -12, -2, -2 }, { -8, 2, 2 }, "Blue" },
            { "chunk01", { 8, -8, -2 }, { 12, -4, 2 }, "Blue" },
        });
    a.Boxes("CastlePod01", { { "block00", { -1, -1, -1 }, { 1, 1, 1 } } });
    a.Sphere("Moon").Sphere("AsteroidSmall").Sphere("Buoy").Sphere("Stage03");
    a.Sound("EngineIon").Sound("Damage").Sound("AmbientChunk").Sound("AmbientPortal");
    ASSERT_TRUE(a.Open(data));
    ASSERT_TRUE(assets.Load(data)) << log.Text();
    Mesh *pod = assets.podModels[PodAssetMainPod];
    ASSERT_NE(pod, nullptr);

    std::vector<Mesh *> models = { pod, assets.castlePods[0].model, assets.moon,
        assets.asteroids[0], assets.buoy, assets.launchStages[0].model, assets.pointerMesh.get() };
    std::vector<Group *> copies;
    for (Mesh *m : models) {
        ASSERT_NE(m, nullptr);
        DeviceCopies(m->root, copies);
    }
    ASSERT_FALSE(copies.empty());

    Frame(*pod);
    std::string before = a.Dir() + "/before.bmp";
    SaveBackBuffer(display, before);
    MatchGoldenImage(before, GoldenDir + "prepared_pod.png", a.Dir() + "/ae.txt");

    // Everything in video memory is lost in the middle of a frame: its end
    // restores the surfaces and the registry rebuilds its device copies.
    display.SetClearColor({ 0.05f, 0.05f, 0.1f, 1 });
    ASSERT_TRUE(display.BeginScene(true));
    gfx::Faults().LoseAll();
    display.EndScene();
    EXPECT_GT(restorer.restores, 0);
    Frame(*pod);
    std::string after = a.Dir() + "/after.bmp";
    SaveBackBuffer(display, after);
    MatchGoldenImage(after, GoldenDir + "prepared_pod.png", a.Dir() + "/ae.txt");
    EXPECT_EQ(ImageDifferences(after, before, a.Dir() + "/ae2.txt"), 0)
        << "the pod changed after the surfaces were lost";

    for (Group *g : copies) {
        EXPECT_NE(static_cast<D3DListData *>(g->displayList)->hardware, nullptr) << g->name;
    }
    // The looping sounds' buffers are refilled, effects first.
    std::vector<const Sample *> loops
        = { assets.effectSounds[EffectEngineIon], assets.effectSounds[EffectDamage],
              assets.ambientSounds[AmbientChunk], assets.ambientSounds[AmbientPortal] };
    ASSERT_EQ(sound.reloads.size(), loops.size() * std::size_t(restorer.restores));
    EXPECT_TRUE(std::equal(loops.begin(), loops.end(), sound.reloads.begin()));
}

// The pod models of the generated archive, the plain ones in the upper row and
// the alternates in the lower, each in a cell of its own: every cell must show
// its model. The picture stays in the build folder ("pod_gallery.png") for
// people to look at.
TEST_F(AssetsGl, GalleryOfTheArchivePodModelsHasNoEmptyCell)
{
    if (!HaveImageMagick()) {
        return;
    }
    RegisterGraphicsPayloads();
    RegisterSoundRecords();
    ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
    ASSERT_TRUE(assets.Load(data)) << log.Text();

    constexpr int Columns = PodAssetCount; // 14 cells of 640 / 14 pixels
    constexpr float Spacing = 20.0f;       // world units between cell centres
    display.SetClearColor({ 0.05f, 0.05f, 0.1f, 1 });
    ASSERT_TRUE(display.BeginScene(true));
    Matrix view;
    view.FromTranslation({ 0, 0, 250 });
    display.SetCamera(view);
    display.SetAmbient({ 0.5f, 0.5f, 0.5f, 1 });
    display.SetLightType(0, 2);
    display.SetLightDirection(0, Vec3 { 1, -1, 1 }.Normalise());
    display.SetLightDiffuse(0, { 1, 1, 1, 1 });
    display.EnableLight(0, true);
    display.SetCullMode(0);
    std::vector<std::string> missing;
    struct Cell {
        int row, kind;
        Vec3 centre; // on the screen, pixels from the top left
    };
    std::vector<Cell> cells;
    for (int row = 0; row < 2; row++) {
        for (int k = 0; k < Columns; k++) {
            Mesh *m = row == 0 ? assets.podModels[k] : assets.altPodModels[k];
            if (!m) {
                // The saucer has no plain model; every other kind has both.
                if (!(row == 0 && k == PodAssetSaucer)) {
                    missing.push_back(std::to_string(row) + "/" + std::to_string(k));
                }
                continue;
            }
            const float r = std::max(MeshBoundingRadius(*m), 0.01f);
            const Vec3 at { (float(k) - (Columns - 1) / 2.0f) * Spacing, row == 0 ? 12.0f : -12.0f,
                0 };
            Cell cell { row, k, {} };
            display.ResetWorldMatrix();
            ASSERT_GT(display.ProjectPoint(at, cell.centre), 0);
            cells.push_back(cell);
            Matrix place;
            place.FromTranslation(at);
            display.World.Load(place);
            // Each model scaled to fill its cell, turned to show its sides; its
            // body shown near by, as a pod shows it.
            display.World.PushScale(8.0f / r);
            display.World.PushRotateY(0.6f);
            display.World.PushRotateXFast(0.5f);
            Group *body = m->FindGroup("body");
            const auto hidden = body ? body->hidden : 0;
            if (body) {
                body->hidden = 0;
            }
            display.DrawModel(*m);
            if (body) {
                body->hidden = hidden;
            }
            display.ResetWorldMatrix();
        }
    }
    ASSERT_TRUE(display.EndScene());
    EXPECT_TRUE(missing.empty()) << "models missing (row/kind): " << missing.size();

    const std::string shot = "pod_gallery.bmp";
    SaveBackBuffer(display, shot);
    ASSERT_EQ(std::system("convert pod_gallery.bmp pod_gallery.png"), 0);
    // ImageMagick measures the share of each cell's pixels that differ from
    // the background: a model that drew nothing leaves its cell empty.
    for (const Cell &c : cells) {
        SCOPED_TRACE((c.row == 0 ? "plain model of kind " : "alternate model of kind ")
            + std::to_string(c.kind));
        const int half = 18;
        const std::string out = "pod_gallery_cell.txt";
        const std::string cmd = "convert pod_gallery.png -crop " + std::to_string(2 * half) + "x"
            + std::to_string(2 * half) + "+" + std::to_string(int(c.centre.x) - half) + "+"
            + std::to_string(int(c.centre.y) - half)
            + " +repage -fuzz 6% -fill black -opaque 'rgb(13,13,25)' -fill white +opaque black"
              " -format '%[fx:mean]' info: > "
            + out;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        double share = -1;
        std::ifstream(out) >> share;
        EXPECT_GT(share, 0.01) << "the cell at " << c.centre.x << ", " << c.centre.y << " is empty";
    }
}

} // namespace
