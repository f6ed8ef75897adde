// The scenery around the play area: the sun with its glow, the bright halo of
// the planet's atmosphere, a lens flare toward the sun, and globe models split
// into eight octants so that only the half facing the viewer is drawn. The
// planet sits at the origin with radius 1000; the sun lies toward -z, its quad
// and the flare at z = -3000 in front of the camera.
#pragma once

#include "core/maths.h"
#include "core/strings.h"
#include "display/material.h"
#include "display/mesh.h"

#include <memory>
#include <vector>

class GameData;

// The sun quad (the mesh itself, built when the archive has a "Sun" bitmap)
// and its glow (always built), twinkling by a random turn twelve times a second.
class Sun : public Mesh {
public:
    Sun();
    ~Sun() override;

    // Builds the meshes and their display lists. True.
    bool Load(GameData &data);
    // Rebuilds both display lists after a device loss.
    void Restore();
    // Once per frame.
    void Twinkle();
    void Render();

    bool HasQuad() const { return VertexCount() > 0; }

    Material sunMaterial;  // "Sun"
    Material glowMaterial; // "SunGlow"
    Mesh glow;
    float twinkleAngle = 0;            // radians
    float twinkleTimer = 1.0f / 12.0f; // seconds to the next turn
};

// Three rings of vertices round the planet's disc, seen edge on: the inner two
// in the inner colour, the outer one in the outer colour, which fades out.
class Halo : public Mesh {
public:
    static constexpr int RingVertices = 96;

    // Builds the mesh.
    Halo();
    ~Halo() override;

    // Builds the display list without a hardware copy, so that UpdateColors
    // can rewrite its colours.
    bool Prepare();
    using Mesh::SetPosition; // a vertex's position
    void SetPosition(const Vec3 &p) { position = p; }
    void SetOrientation(const Quaternion &q) { orientation = q; }
    void SetScale(float s) { scale = s; }
    // Inner := the colour with alpha 1, outer := the colour with alpha 0.
    void SetColors(const Color &innerColor, const Color &outerColor);
    // Once per frame: writes the colours into the display list.
    void UpdateColors();
    // Nothing while the scale is 0 or below.
    void Render();

    Material material; // "Halo"
    Color inner { 0.64f, 0.74f, 0.84f, 1.0f };
    Color outer { 0.0f, 0.0f, 0.9f, 0.0f };
    Vec3 position { 0, 0, 0 };
    Quaternion orientation = Quaternion::Identity;
    float scale = 1.0f;
};

// Fourteen quads strung from the sun's point through the screen's centre.
class LensFlare {
public:
    static constexpr int ElementCount = 14;

    LensFlare();
    ~LensFlare();
    LensFlare(const LensFlare &) = delete;
    LensFlare &operator=(const LensFlare &) = delete;

    // Builds the elements (random sizes and tints) and their display lists. True.
    bool Load(GameData &data);
    void Restore();
    // camera: the camera matrix (Display::GetCamera).
    void Render(const Matrix &camera);

    Material material; // "Lensflare"
    std::unique_ptr<Mesh> elements[ElementCount];
};

// Whether nothing drawn under the mesh can show through it: every material is
// lit, laid over the picture (not added to it) and has a diffuse alpha and
// texels all 1, and the vertices carry no colours of their own. A texture
// whose pixels are gone counts as clear.
bool CoversWhatIsUnder(const Mesh &mesh);

// A globe of the sky (the planet's layers): its mesh (an archive model, not
// owned) rescaled to radius 1000 and split into the octant groups "0".."7", of
// which the four facing the viewer are shown; it spins about y.
class OctantModel {
public:
    // The layer's shadow on what lies under it: the layer unlit, at this
    // share of its own alpha.
    static constexpr float ShadowAlpha = 0.5f;

    OctantModel() = default;
    ~OctantModel();
    OctantModel(const OctantModel &) = delete;
    OctantModel &operator=(const OctantModel &) = delete;

    // Finds the model (false when missing), rescales and splits it, and gives
    // every material the detail bitmap (when named and found) as its second
    // texture. The display list is not built here: the caller prepares the
    // mesh (Display::PrepareModel) with the texture formats it wants.
    bool Load(GameData &data, const char *model, const char *detailBitmap);
    // Once per frame: spins and picks the octants facing the eye.
    void Update(const Vec3 &eye, const Vec3 &direction);
    void Render();
    // Rebuilds the display lists after a device loss.
    void Restore();

    // Builds shadowed: a copy of the mesh whose first textures hold the layer
    // and its shadow together, so that one lit pass draws what the shadow's
    // pass and then the layer's would. False, and nothing built, where the
    // materials do not allow it (their light does not all come from the
    // scene's lights, or the detail texture or the material has an alpha of
    // its own); the layer is then drawn in two passes. The copy leaves out
    // the triangles whose texels are all clear, which draw nothing. The
    // caller prepares shadowed as it does mesh.
    bool MakeShadowed();
    // The layer over its shadow (nothing without shadowed), lit as Render's.
    void RenderShadowed();

    Mesh *mesh = nullptr;
    Group *octants[8] = {};
    std::unique_ptr<Mesh> shadowed;
    std::vector<std::unique_ptr<Material>> shadowedMaterials;
    Group *shadowedOctants[8] = {};
    float spinAngle = 0; // radians
    float spinSpeed = 0; // radians per second
    // Every pixel the layer draws covers what lies under it
    // (CoversWhatIsUnder, found by Load).
    bool opaque = false;

private:
    void DropShadowed();
};
