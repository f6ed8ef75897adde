// Shared set-up of the asset registry tests: a display on the null graphics
// backend (or OpenGL) that records the texture formats each model was built
// with, a sound system that records what it was asked to load, and small
// archives written for each test from graphics lines, OBJ boxes, strings,
// colours, sounds and effects.
#pragma once

#include "core/gamedata.h"
#include "core/strings.h"
#include "display/d3d_display.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/particles.h"
#include "display/records.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "sound/sample.h"
#include "sound/sound_records.h"
#include "sound/sound_system.h"
#include "sound/wave_stream.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/gdt/graphics_content.h"
#include "world/assets/asset_registry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

// Records the display's texture formats at each model's build.
class RecordingDisplay : public D3DDisplay {
public:
    struct Build {
        const Mesh *mesh;
        int alphaFormat, opaqueFormat;
    };
    bool BuildDisplayList(Mesh &mesh, Group *group, bool hardware) override
    {
        if (group == mesh.root) {
            builds.push_back({ &mesh, AlphaTextureFormat, OpaqueTextureFormat });
        }
        return D3DDisplay::BuildDisplayList(mesh, group, hardware);
    }
    // The formats of the first build of the mesh; {-1, -1} when never built.
    std::pair<int, int> FormatsOf(const Mesh *mesh) const
    {
        for (const Build &b : builds) {
            if (b.mesh == mesh) {
                return { b.alphaFormat, b.opaqueFormat };
            }
        }
        return { -1, -1 };
    }
    // Records every group drawn, then draws it.
    bool DrawDisplayList(Group &group) override
    {
        drawn.push_back(&group);
        drawnAt.push_back(World.TopMatrix());
        return D3DDisplay::DrawDisplayList(group);
    }
    bool Drew(const Group *group) const
    {
        return std::find(drawn.begin(), drawn.end(), group) != drawn.end();
    }
    std::vector<Build> builds;
    std::vector<const Group *> drawn;
    std::vector<Matrix> drawnAt; // the world matrix of each
};

class SilentBuffer : public SoundBuffer {
public:
    void SetVolume(float) override { }
    void SetFrequency(float) override { }
    void SetPan(float) override { }
    bool IsPlaying() override { return false; }
};

// A sound system without a device that records the samples it was given.
class RecordingSound : public SoundSystem {
public:
    struct Load {
        const Sample *sample;
        bool notify, hardware;
    };
    void SetMasterVolume(float) override { }
    float GetMasterVolume() override { return 1; }
    void SetEffectsVolume(float) override { }
    float GetEffectsVolume() override { return 1; }
    void SetMusicVolume(float) override { }
    float GetMusicVolume() override { return 1; }
    void SetListenerMatrix(const Matrix &, const Vec3 &) override { }
    void SetListener(const Vec3 &, const Vec3 &, const Vec3 &, const Vec3 &) override { }
    void PauseAll(bool) override { }
    bool IsHardwareMixed() override { return false; }
    bool LoadSample(Sample *sample, bool notify, bool hardware) override
    {
        loads.push_back({ sample, notify, hardware });
        sample->buffer = std::make_unique<SilentBuffer>();
        return true;
    }
    void ReloadSample(Sample *sample) override
    {
        if (sample) {
            reloads.push_back(sample);
        }
    }
    void FreeSample(Sample *sample) override { sample->buffer.reset(); }
    bool CreateVoice(SoundEmitter *, Sample *, bool) override { return false; }
    void FreeVoice(SoundEmitter *) override { }
    bool OpenStream(SoundStream *stream) override
    {
        opened.push_back(stream);
        return true;
    }
    void CloseStream(SoundStream *stream) override { closed.push_back(stream); }
    bool PlayMusic(SoundStream *) override { return false; }
    bool PlayVoice(SoundEmitter *) override { return false; }
    bool PlaySample(Sample *) override { return false; }
    bool LoopVoice(SoundEmitter *) override { return false; }
    bool LoopSample(Sample *) override { return false; }
    void StopMusic() override { }
    void StopVoice(SoundEmitter *) override { }
    void StopSample(Sample *) override { }
    bool InitDevice() override { return false; }
    void ShutdownDevice() override { }
    bool IsVoiceDone(SoundEmitter *) override { return true; }
    void UpdateVoice3D(SoundEmitter *) override { }

    const Load *LoadOf(const Sample *s) const
    {
        for (const Load &l : loads) {
            if (l.sample == s) {
                return &l;
            }
        }
        return nullptr;
    }
    std::vector<Load> loads;
    std::vector<const Sample *> reloads;
    std::vector<SoundStream *> opened, closed;
};

// A sound system that records which samples were played.
class PlayRecorder : public RecordingSound {
public:
    bool PlaySample(Sample *sample) override
    {
        played.push_back(sample);
        return true;
    }
    std::vector<const Sample *> played;
};

// One box of an OBJ model: a named group of six quads in one material.
struct ObjBox {
    std::string group;
    Vec3 min, max;
    std::string material = "Grey";
};

// A small archive, written to a temporary folder and opened.
class FixtureArchive {
public:
    FixtureArchive()
    {
        RegisterGraphicsPayloads();
        RegisterSoundRecords();
        graphics_ << "material Grey diffuse 0.6 0.6 0.6 1 ambient 0.3 0.3 0.3 1\n";
    }
    std::string Dir() const { return dir_.string(); }

    // A line of the content builder's graphics list.
    FixtureArchive &Graphics(const std::string &line)
    {
        graphics_ << line << "\n";
        return *this;
    }
    // A sphere model in the grey material.
    FixtureArchive &Sphere(const std::string &name, float radius = 10)
    {
        return Graphics("model " + name + " sphere " + std::to_string(radius) + " 8 4 Grey");
    }
    // A model of boxes, one group each, with a normal per face.
    FixtureArchive &Boxes(const std::string &name, const std::vector<ObjBox> &boxes)
    {
        std::ofstream obj(dir_ / (name + ".obj"));
        // Corner i has the maximum's x, y, z where bits 1, 2, 4 of i are set.
        static const int faces[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
            { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
        static const char *normals[6] = { "0 0 -1", "0 0 1", "0 -1 0", "0 1 0", "-1 0 0", "1 0 0" };
        for (const char *n : normals) {
            obj << "vn " << n << "\n";
        }
        int base = 1;
        for (const ObjBox &b : boxes) {
            for (int i = 0; i < 8; i++) {
                obj << "v " << (i & 1 ? b.max.x : b.min.x) << " " << (i & 2 ? b.max.y : b.min.y)
                    << " " << (i & 4 ? b.max.z : b.min.z) << "\n";
            }
            obj << "g " << b.group << "\nusemtl " << b.material << "\n";
            for (int f = 0; f < 6; f++) {
                obj << "f";
                for (int c : faces[f]) {
                    obj << " " << base + c << "//" << f + 1;
                }
                obj << "\n";
            }
            base += 8;
        }
        return Graphics("model " + name + " obj " + name + ".obj");
    }
    FixtureArchive &Font(const std::string &name)
    {
        return Graphics("font " + name + " DejaVuSans.ttf 12 latin");
    }
    FixtureArchive &Strings(bool present = true)
    {
        strings_ = present;
        return *this;
    }
    FixtureArchive &ColorItem(const std::string &name, const Color &c)
    {
        colors_[name] = c;
        return *this;
    }
    FixtureArchive &Sound(const std::string &name)
    {
        sounds_.push_back(name);
        return *this;
    }
    FixtureArchive &Particle(const std::string &name)
    {
        particles_.push_back(name);
        return *this;
    }
    // A composite of the named particle templates.
    FixtureArchive &Composite(const std::string &name, const std::vector<std::string> &emitters)
    {
        composites_[name] = emitters;
        return *this;
    }
    FixtureArchive &Fragment(const std::string &name)
    {
        fragments_.push_back(name);
        return *this;
    }
    FixtureArchive &GlowItem(const std::string &name)
    {
        glows_.push_back(name);
        return *this;
    }

    // Writes the archive and opens it in data; false with a test failure.
    bool Open(GameData &data)
    {
        std::ofstream(dir_ / "graphics.txt") << graphics_.str();
        GameData out;
        if (!AddGraphics(out, Dir())) {
            ADD_FAILURE() << "the fixture's graphics did not build";
            return false;
        }
        auto add = [&](int section, int type, const std::string &name) {
            DataNode *s = out.FindSection(section);
            return s ? s->AddChild(type, name.c_str()) : nullptr;
        };
        if (strings_) {
            StringTable *t = add(NodeType::StringSection, NodeType::StringTable, "Strings")
                                 ->Object<StringTable>();
            t->AddLanguage("English");
            t->SetText(t->AddEntry("UIReady"), 0, "Ready");
        }
        for (const auto &[name, c] : colors_) {
            *add(NodeType::ColorSection, NodeType::Color, name)->Object<Color>() = c;
        }
        for (const std::string &name : sounds_) {
            add(NodeType::SoundSection, NodeType::Sound, name)
                ->Object<Sample>()
                ->CreateSilent(SampleFormat::Mono16, 22050, 100);
        }
        for (const std::string &name : particles_) {
            add(NodeType::ParticleSection, NodeType::Particle, name);
        }
        for (const auto &[name, emitters] : composites_) {
            DataNode *section = out.FindSection(NodeType::CompositeSection);
            ParticleEffect *e
                = section->AddChild(NodeType::Composite, name.c_str())->Object<ParticleEffect>();
            for (const std::string &em : emitters) {
                e->AddEmitter(em.c_str(), 0.0f);
            }
        }
        for (const std::string &name : fragments_) {
            add(NodeType::FragmentSection, NodeType::Fragment, name);
        }
        for (const std::string &name : glows_) {
            add(NodeType::GlowSection, NodeType::Glow, name);
        }
        std::string path = (dir_ / "fixture.gdt").string();
        if (!out.Write(path.c_str())) {
            ADD_FAILURE() << "the fixture archive could not be written";
            return false;
        }
        return data.Open(path.c_str());
    }

private:
    TempFolder folder { "tetherix_assets" };
    const std::filesystem::path &dir_ = folder.Path();
    std::ostringstream graphics_;
    bool strings_ = true;
    std::map<std::string, Color> colors_;
    std::vector<std::string> sounds_, particles_, fragments_, glows_;
    std::map<std::string, std::vector<std::string>> composites_;
};

inline bool HasMiss(const AssetRegistry &assets, const std::string &miss)
{
    const auto &m = assets.Misses();
    return std::find(m.begin(), m.end(), miss) != m.end();
}

// A registry over a display on the null graphics backend and the recording
// sound system; TearDown frees it before the archive and the display go.
class AssetsOnNullDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 0); }
    void SetUp() override
    {
        MathTables::Build();
        RegisterGraphicsPayloads();
        RegisterSoundRecords();
        window = platform::window::Create("TetherixTest", "asset test", 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        platform::gfx::UseNullBackend(platform::gfx::DefaultProfile());
        platform::gfx::Faults().Reset();
        ASSERT_TRUE(display.Init(window, 0));
        TheSoundSystem = &sound;
    }
    void TearDown() override
    {
        assets.Free();
        data.Reset();
        TheSoundSystem = nullptr;
        display.Shutdown();
        platform::window::Destroy(window);
    }

    LogCapture log;
    RecordingDisplay display;
    RecordingSound sound;
    GameData data;
    AssetRegistry assets;
    platform::window::Window *window = nullptr;
};
