// Helpers of the sky tests and benchmarks: a camera placed by its eye and
// direction, a globe of triangles only (the sky's layers take no quads) made
// in code, the payload factory kept as it was around a test, and a whole sky
// seen from orbit: planet layers, moon, stars, sun, halo and lens flare.
#pragma once

#include "core/gamedata.h"
#include "core/maths.h"
#include "display/display.h"
#include "display/material.h"
#include "display/mesh.h"
#include "display/records.h"
#include "display/sky.h"
#include "tools/gdt/effects_content.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

// The camera matrix at eye looking along forward (a unit vector), its up as
// near to up as it can be.
inline Matrix CameraAt(const Vec3 &eye, const Vec3 &forward, const Vec3 &up = { 0, 1, 0 })
{
    Vec3 x = Cross(up, forward).Normalise();
    Vec3 y = Cross(forward, x);
    Matrix camera;
    const Vec3 rows[4] = { x, y, forward, eye };
    for (int r = 0; r < 4; r++) {
        camera.m[4 * r] = rows[r].x;
        camera.m[4 * r + 1] = rows[r].y;
        camera.m[4 * r + 2] = rows[r].z;
    }
    return camera;
}

// A globe of radius r, slices round the y axis and stacks from pole to pole; each
// triangle wound clockwise seen from outside, the side the default culling keeps.
inline void MakeGlobe(Mesh &mesh, float r, int slices, int stacks)
{
    const int columns = slices + 1;
    mesh.Create(columns * (stacks + 1), 1, 2 * slices * stacks, 0, true);
    for (int j = 0; j <= stacks; j++) {
        float lat = 3.14159265f * (float(j) / float(stacks) - 0.5f);
        for (int i = 0; i <= slices; i++) {
            float lon = 6.2831853f * float(i) / float(slices);
            int k = j * columns + i;
            mesh.SetPosition(k,
                { r * std::cos(lat) * std::cos(lon), r * std::sin(lat),
                    r * std::cos(lat) * std::sin(lon) });
            mesh.SetUV(k, float(i) / float(slices), 1.0f - float(j) / float(stacks));
        }
    }
    for (int j = 0; j < stacks; j++) {
        for (int i = 0; i < slices; i++) {
            int a = j * columns + i;
            mesh.SetTriangle(2 * (j * slices + i), a, a + columns + 1, a + 1);
            mesh.SetTriangle(2 * (j * slices + i) + 1, a + columns + 1, a, a + columns);
        }
    }
    mesh.root->ComputeBounds(mesh);
    mesh.ComputeBounds();
}

// Puts the payload readers of these item types back when it goes.
class SavedPayloads {
public:
    explicit SavedPayloads(std::initializer_list<int> types)
        : types_(types)
    {
        for (int t : types_) {
            saved_.push_back(GameData::PayloadFactoryFor(t));
        }
    }
    ~SavedPayloads()
    {
        for (std::size_t i = 0; i < types_.size(); i++) {
            GameData::RegisterPayload(types_[i], saved_[i]);
        }
    }
    SavedPayloads(const SavedPayloads &) = delete;
    SavedPayloads &operator=(const SavedPayloads &) = delete;

private:
    std::vector<int> types_;
    std::vector<PayloadFactory> saved_;
};

// Land and sea in bands and blobs; clouds as soft white patches.
inline void PaintGlobe(Bitmap &b, const char *name, bool clouds)
{
    const int w = 128, h = 64;
    b.Create(PixelFormat::A8R8G8B8, w, h);
    b.SetName(name);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            float u = float(x) / float(w) * 6.2831853f, v = float(y) / float(h) * 3.14159265f;
            std::uint32_t c;
            if (clouds) {
                float a = std::fmax(0.0f, std::sin(4 * u + 3 * v) * std::cos(3 * u - v));
                c = std::uint32_t(std::lround(a * 200.0f)) << 24 | 0xFFFFFF;
            } else {
                float f = std::sin(6 * u + 1.3f) * std::sin(5 * v)
                    + 0.6f * std::sin(11 * u + 7 * v + 0.5f);
                c = f > 0.45f ? 0xFF3C8C3Cu : (f > 0.35f ? 0xFFC8B478u : 0xFF1E4696u);
            }
            b.SetPixel(y * w + x, c);
        }
    }
}

// The sky from orbit above the equator, looking toward the sun over the limb.
// Needs the graphics payloads registered (Load does it).
class SkyScene {
public:
    // Writes the archive (two globe layers with their materials, the moon,
    // the sun's and the flare's bitmaps and a cloud detail texture) to path,
    // opens it and builds and prepares everything.
    bool Load(Display &display, const std::string &path)
    {
        RegisterGraphicsPayloads();
        if (!WriteArchive(path) || !data.Open(path.c_str())) {
            return false;
        }
        if (!earth.Load(data, "EarthGlobe", nullptr)
            || !clouds.Load(data, "CloudGlobe", "CloudDetail")) {
            return false;
        }
        earth.spinSpeed = 0.0005f;
        clouds.spinSpeed = 0.001f;
        moon = data.Get<Mesh>(NodeType::Model, "Moon");
        MakeStars();
        if (!moon || !display.PrepareModel(*earth.mesh, true)
            || !display.PrepareModel(*clouds.mesh, true) || !display.PrepareModel(*moon, true)
            || !display.PrepareModel(stars, true) || !sun.Load(data) || !flare.Load(data)
            || !halo.Prepare()) {
            return false;
        }
        forward.Normalise();
        view = CameraAt(eye, forward, { 1, 0, 0 });
        view.InvertRigid();
        // The halo hugs the limb as seen from the eye, in the plane of the limb
        // circle; a little larger than the limb, so that its glow shows above it.
        const float distance = std::sqrt(Dot(eye, eye));
        Vec3 toEye = eye * (1.0f / distance);
        halo.SetPosition(toEye * (1000.0f * 1000.0f / distance));
        halo.SetScale(1.03f * std::sqrt(1.0f - 1000.0f * 1000.0f / (distance * distance)));
        halo.SetOrientation(Quaternion {}.FromTo({ 0, 0, 1 }, toEye));
        halo.SetColors({ 0.5f, 0.7f, 1.0f, 1 }, { 0.0f, 0.2f, 0.9f, 1 });
        return true;
    }

    // One frame's update.
    void Update()
    {
        sun.Twinkle();
        earth.Update(eye, forward);
        clouds.Update(eye, forward);
        halo.UpdateColors();
    }

    void Draw(Display &display)
    {
        display.SetCamera(view);
        display.SetLighting(false);
        display.SetZWrite(false);
        display.World.PushTranslate(eye);
        display.DrawModel(stars);
        display.World.Pop();
        sun.Render();
        display.SetZWrite(true);
        display.SetZTest(true);
        earth.Render();
        // The layers lie on one sphere: each later one is painted over.
        display.SetZWrite(false);
        display.SetZTest(false);
        clouds.Render();
        halo.Render();
        display.SetZTest(true);
        display.SetZWrite(true);
        display.World.PushTranslate({ 1050, 600, -1600 });
        display.DrawModel(*moon);
        display.World.Pop();
        flare.Render(display.GetCamera());
    }

    void Restore(Display &display)
    {
        earth.Restore();
        clouds.Restore();
        display.RestoreModel(*moon);
        display.RestoreModel(stars);
        sun.Restore();
        flare.Restore();
    }

    Vec3 eye { 1250, 0, 400 };
    Vec3 forward { -0.35f, 0, -1 };
    Matrix view;
    GameData data;
    OctantModel earth, clouds;
    Mesh *moon = nullptr;
    Mesh stars;
    Material starMaterial;
    Sun sun;
    LensFlare flare;
    Halo halo;

private:
    static bool WriteArchive(const std::string &path)
    {
        GameData out;
        DataNode *models = out.FindSection(NodeType::ModelSection);
        DataNode *materials = models->FindSection(NodeType::MaterialSection);
        DataNode *bitmaps = out.FindSection(NodeType::BitmapSection);
        const struct {
            const char *model, *material, *image;
            bool clouds;
            float radius;
        } globes[] = { { "EarthGlobe", "EarthSkin", "EarthMap", false, 990 },
            { "CloudGlobe", "CloudSkin", "CloudMap", true, 1010 },
            { "Moon", "MoonSkin", "MoonMap", false, 120 } };
        for (const auto &g : globes) {
            Material *m = materials->AddChild(NodeType::Material, g.material)->Object<Material>();
            m->SetName(g.material);
            m->lit = 0;
            PaintGlobe(m->texture, g.image, g.clouds);
            if (std::string(g.model) == "Moon") {
                m->texture.Fill(0xFFB0B0B0);
            }
            DataNode *model = models->AddChild(NodeType::Model, g.model);
            MakeGlobe(*model->Object<Mesh>(), g.radius, 48, 24);
            model->AddChild(NodeType::MaterialRef, g.material);
        }
        for (const auto &[name, shape, size] :
            { std::tuple { "Sun", "sun", 128 }, std::tuple { "Lensflare", "flare", 64 },
                std::tuple { "CloudDetail", "noise", 64 } }) {
            Bitmap *b = bitmaps->AddChild(NodeType::Bitmap, name)->Object<Bitmap>();
            if (!MakeEffectImage(shape, size, *b)) {
                return false;
            }
            b->SetName(name);
        }
        return out.Write(path.c_str());
    }

    // Small white squares on a sphere round the camera, spread evenly by the
    // golden angle, each wound to face the centre.
    void MakeStars()
    {
        const int count = 2000;
        stars.Create(4 * count, 1, 0, count, true);
        for (int s = 0; s < count; s++) {
            float y = 1.0f - 2.0f * (float(s) + 0.5f) / float(count);
            float r = std::sqrt(1.0f - y * y), turn = 2.3999632f * float(s);
            Vec3 d { r * std::cos(turn), y, r * std::sin(turn) };
            Vec3 a
                = Cross(d, std::fabs(d.y) < 0.9f ? Vec3 { 0, 1, 0 } : Vec3 { 1, 0, 0 }).Normalise();
            Vec3 b = Cross(d, a);
            Vec3 c = d * 3000.0f;
            float k = 4.0f + float((s * 7919) % 5);
            stars.SetPosition(4 * s, c - a * k - b * k);
            stars.SetPosition(4 * s + 1, c - a * k + b * k);
            stars.SetPosition(4 * s + 2, c + a * k + b * k);
            stars.SetPosition(4 * s + 3, c + a * k - b * k);
            stars.SetQuad(s, 4 * s, 4 * s + 1, 4 * s + 2, 4 * s + 3);
        }
        starMaterial.SetName("StarWhite");
        starMaterial.lit = 0;
        stars.SetMaterial(0, &starMaterial);
        stars.SetNormals(false);
        stars.SetTextured(false);
    }
};
