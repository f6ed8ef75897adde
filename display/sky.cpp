// The sky: the sun quad and its glow, the atmosphere's halo, the lens flare
// and the globes split into octants.
#include "display/sky.h"

#include "core/app.h"
#include "core/gamedata.h"
#include "display/display.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Builds the sky's meshes once and draws them each frame from the camera's place and direction.
// The sun and the lens flare are placed relative to the eye, and the halo is a ring whose colours
// can be rewritten after it was prepared. A globe's triangles are sorted into eight groups under
// its mesh's root; Update then turns the globe and hides the groups on the far side before Render
// draws the rest. MakeShadowed needs a loaded globe, since it copies the split mesh into a second
// one with a shadow blended into its textures.
constexpr float Pi = 3.14159265f;
constexpr float TwoPi = 6.2831853f;
constexpr float SunDistance = -3000.0f;

void NameMaterial(Material &m, const char *name)
{
    m.SetName(name);
    m.diffuse = { 1, 1, 1, 1 };
    m.lit = 0; // the sky's meshes carry no normals
}

// A quad of four corners at (+-h, +-h, 0) with texture coordinates over the
// whole image.
void MakeSquare(Mesh &mesh, float h, Material *material, bool textured)
{
    // The quad's corner order is left to the caller: the sun uses 0, 1, 2, 3 and the flare 0, 3,
    // 2, 1, which face opposite ways.
    mesh.Create(4, 1, 0, 1, true);
    const float corner[4][2] = { { -h, -h }, { h, -h }, { h, h }, { -h, h } };
    const float uv[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    for (int i = 0; i < 4; i++) {
        mesh.SetPosition(i, { corner[i][0], corner[i][1], 0 });
        mesh.SetUV(i, uv[i][0], uv[i][1]);
    }
    mesh.SetMaterial(0, material);
    mesh.SetVertexColors(true);
    mesh.SetNormals(false);
    mesh.SetTextured(textured);
}

bool Prepare(Mesh &mesh, bool hardware)
{
    // Without a display there is nothing to prepare, and that counts as success.
    return !TheDisplay || TheDisplay->PrepareModel(mesh, hardware);
}

void Restore(Mesh &mesh)
{
    // A mesh may be empty here: the sun's own stays so when its bitmap was not found.
    if (TheDisplay && mesh.VertexCount() > 0) {
        TheDisplay->RestoreModel(mesh);
    }
}

// The camera's viewing direction and position.
Vec3 ViewDirection(const Matrix &camera)
{
    return { camera.m[8], camera.m[9], camera.m[10] };
}

Vec3 EyeOf(const Matrix &camera)
{
    return { camera.m[12], camera.m[13], camera.m[14] };
}

} // namespace

// ---- Sun ----

Sun::Sun() = default;
Sun::~Sun() = default;

bool Sun::Load(GameData &data)
{
    NameMaterial(sunMaterial, "Sun");
    NameMaterial(glowMaterial, "SunGlow");
    // Without the bitmap the sun has no quad, which Render checks for; the glow needs no image and
    // is built either way.
    if (Bitmap *b = data.Get<Bitmap>(NodeType::Bitmap, "Sun")) {
        sunMaterial.texture.Copy(*b);
        MakeSquare(*this, 300.0f, &sunMaterial, true);
        SetQuad(0, 0, 1, 2, 3);
        Prepare(*this, true);
    }
    // A fan around vertex 0 with six rim points 60 degrees apart. Alpha runs from 0x33 (51 of 255,
    // a fifth) at the centre to 0 at the rim, so the glow has no visible edge.
    glow.Create(7, 1, 6, 0, true);
    glow.SetPosition(0, { 0, 0, 0 });
    glow.SetVertexColor(0, 0x33FFFFFF);
    for (int i = 1; i <= 6; i++) {
        float a = float(i) * (Pi / 3.0f);
        glow.SetPosition(i, { 1500.0f * std::sin(a), 1500.0f * std::cos(a), 0 });
        glow.SetVertexColor(i, 0x00FFFFFF);
    }
    for (int j = 0; j < 5; j++) {
        glow.SetTriangle(j, 0, j + 2, j + 1);
    }
    // Closes the fan from rim point 6 back to 1, in the same order as the others: centre, next
    // point, current point.
    glow.SetTriangle(5, 0, 1, 6);
    glow.SetMaterial(0, &glowMaterial);
    glow.SetVertexColors(true);
    glow.SetNormals(false);
    glow.SetTextured(false);
    Prepare(glow, true);
    return true;
}

void Sun::Restore()
{
    ::Restore(*this);
    ::Restore(glow);
}

void Sun::Twinkle()
{
    twinkleTimer -= FrameTime;
    if (twinkleTimer < 0.0f) {
        // Jumps by 7 to 14 steps of 30 degrees, so 210 to 420 degrees. The angle can then pass two
        // full turns, hence the loop below.
        twinkleAngle += float(7 + (ViewRandom::Int() & 7)) * (Pi / 6.0f);
        while (twinkleAngle >= TwoPi) {
            twinkleAngle -= TwoPi;
        }
        // The timer is set anew, not added to, so a long frame causes one jump and no backlog.
        twinkleTimer = 1.0f / 12.0f;
    }
}

void Sun::Render()
{
    Display *d = TheDisplay;
    if (!d) {
        return;
    }
    const Matrix camera = d->GetCamera();
    // The sun lies towards negative z, so a camera looking towards positive z has its back to it.
    if (ViewDirection(camera).z > 0.0f) {
        return;
    }
    const Vec3 eye = EyeOf(camera);
    // Following the eye in x and y keeps the sun straight along z from wherever the camera is, as
    // if it were infinitely far off to the side.
    d->World.PushTranslate({ eye.x, eye.y, SunDistance });
    d->SetAlphaBlend(true);
    const float axisDistance = std::sqrt(eye.x * eye.x + eye.y * eye.y);
    if (axisDistance > 985.0f) {
        // The glow has its size only from 1000 units off the z axis, which is the radius
        // OctantModel gives its globes.
        const float s = axisDistance >= 1000.0f ? 1.0f : 0.0f;
        d->World.PushScaleXYZ({ s, s, 0.0f });
        d->SetDither(true);
        d->DrawModel(glow);
        d->World.Pop();
    }
    d->SetDither(d->Depth == 16);
    d->World.PushRotateZ(twinkleAngle);
    if (HasQuad()) {
        d->DrawModel(*this);
    }
    // Takes off the rotation and the translation; the glow's scale was already popped in its own
    // branch.
    d->World.Pop(2);
}

// ---- Halo ----

Halo::Halo()
{
    NameMaterial(material, "Halo");
    Create(3 * RingVertices, 1, 0, 2 * RingVertices, true);
    // The two inner rings share one colour and the third has the outer one, so the band from 950
    // to 1001 is even and the band from 1001 to 1041 blends between the two.
    const float radii[3] = { 950.0f, 1001.0f, 1041.0f };
    for (int ring = 0; ring < 3; ring++) {
        for (int i = 0; i < RingVertices; i++) {
            float a = float(i) * TwoPi / float(RingVertices);
            int k = ring * RingVertices + i;
            SetPosition(k, { radii[ring] * std::sin(a), radii[ring] * std::cos(a), 0 });
            SetVertexColor(k, PackArgb(ring < 2 ? inner : outer));
        }
    }
    for (int band = 0; band < 2; band++) {
        for (int i = 0; i < RingVertices; i++) {
            int a = band * RingVertices + i;
            int b = a + RingVertices;
            // The last vertex of a ring joins its first: at i = RingVertices - 1 the step 1 -
            // RingVertices leads back to i = 0 of the same ring.
            int wrap = i + 1 < RingVertices ? 1 : 1 - RingVertices;
            SetQuad(band * RingVertices + i, a, b, b + wrap, a + wrap);
        }
    }
    SetMaterial(0, &material);
    SetVertexColors(true);
    SetNormals(false);
    SetTextured(false);
}

Halo::~Halo() = default;

bool Halo::Prepare()
{
    return ::Prepare(*this, false);
}

void Halo::SetColors(const Color &innerColor, const Color &outerColor)
{
    // The alpha passed in is ignored: opaque inside and clear outside make the outer band fade
    // out. Vertices already prepared keep their old colours until UpdateColors runs.
    inner = innerColor;
    inner.a = 1.0f;
    outer = outerColor;
    outer.a = 0.0f;
}

void Halo::UpdateColors()
{
    Display *d = TheDisplay;
    // The colours are written only under a lock that succeeded, and only then is there anything to
    // unlock.
    if (!d || !root || !d->LockDisplayList(*root)) {
        return;
    }
    const std::uint32_t in = PackArgb(inner), out = PackArgb(outer);
    for (int i = 0; i < 3 * RingVertices; i++) {
        d->SetVertexColor(i, i < 2 * RingVertices ? in : out);
    }
    d->UnlockDisplayList();
}

void Halo::Render()
{
    Display *d = TheDisplay;
    if (!d || scale <= 0.0f) {
        return;
    }
    d->SetLighting(false);
    d->SetSpecular(false);
    d->SetFog(false);
    // The scale is pushed last so that it acts on the ring first, then the rotation, and the
    // translation is not scaled.
    d->World.PushTranslate(position);
    d->World.PushRotate(orientation);
    d->World.PushScale(scale);
    d->DrawModel(*this);
    d->World.Pop(3);
}

// ---- LensFlare ----

LensFlare::LensFlare() = default;
LensFlare::~LensFlare() = default;

bool LensFlare::Load(GameData &data)
{
    NameMaterial(material, "Lensflare");
    Bitmap *b = data.Get<Bitmap>(NodeType::Bitmap, "Lensflare");
    if (b) {
        material.texture.Copy(*b);
        material.texture.SetBlendMode(1);
    }
    for (int i = 0; i < ElementCount; i++) {
        float c = ViewRandom::Float();
        // Odd elements get no red and so stay between green and blue. They also draw one random
        // number fewer, so moving these lines changes the look of all later elements.
        float dRed = i % 2 == 0 ? ViewRandom::AbsFloat() : 0.0f;
        float e = ViewRandom::AbsFloat();
        float f = ViewRandom::AbsFloat();
        // Keeps each element faint, since they add up where they overlap: v = 1 gives 17 of 255.
        auto tint = [](float v) { return std::uint32_t(TruncateToInt(0.07f * v * 255.0f)) & 0xFF; };
        elements[i] = std::make_unique<Mesh>();
        Mesh &m = *elements[i];
        // Squaring c makes small elements more common: c = 0.5 gives a half size of 32.5, where c
        // = 1 gives 100.
        MakeSquare(m, 90.0f * c * c + 10.0f, &material, b != nullptr);
        m.SetQuad(0, 0, 3, 2, 1);
        m.SetAllColors(0xFF000000u | tint(dRed) << 16 | tint(e) << 8 | tint(f));
        Prepare(m, true);
    }
    return true;
}

void LensFlare::Restore()
{
    for (auto &m : elements) {
        if (m) {
            ::Restore(*m);
        }
    }
}

void LensFlare::Render(const Matrix &camera)
{
    Display *d = TheDisplay;
    // The first element stands for all of them: it is null until Load has run.
    if (!d || !(ViewDirection(camera).z < 0.0f) || !elements[0]) {
        return;
    }
    const Vec3 eye = EyeOf(camera);
    const float axisDistance = std::sqrt(eye.x * eye.x + eye.y * eye.y);
    Vec3 sun;
    const float w = float(d->Width), h = float(d->Height);
    // The margin of 100 pixels matches the fade below, which reaches zero just there, so the flare
    // does not vanish at a jump.
    if (d->ProjectPoint({ eye.x, eye.y, SunDistance }, sun) <= 0.0f || sun.x < -100.0f
        || sun.x > w + 100.0f || sun.y < -100.0f || sun.y > h + 100.0f || axisDistance <= 995.0f) {
        return;
    }
    d->SetDither(d->Depth == 16);
    d->SetZTest(false);
    d->SetZWrite(false);
    d->SetAlphaBlend(true);
    d->SetFog(false);
    d->SetLighting(false);
    d->SetSpecular(false);
    d->Set2D(true);
    // Fades in over ten units as the eye moves away from the z axis: 0 at 995, 0.5 at 1000 and 1
    // from 1005 on.
    float u = axisDistance - 995.0f >= 10.0f ? 1.0f : (axisDistance - 995.0f) * 0.1f;
    if (sun.x < 0.0f) {
        // Loses a hundredth for each pixel outside the picture: at x = -50 half is left. Both
        // directions multiply, so 50 pixels out in x and in y leave a quarter.
        u *= 1.0f + 0.01f * sun.x;
    } else if (sun.x > w) {
        u *= 1.0f - 0.01f * (sun.x - w);
    }
    if (sun.y < 0.0f) {
        u *= 1.0f + 0.01f * sun.y;
    } else if (sun.y > h) {
        u *= 1.0f - 0.01f * (sun.y - h);
    }
    // From pixels counted down from the top left to units from the picture's centre with y up.
    const float x = sun.x - d->HalfWidth, y = d->HalfHeight - sun.y;
    // The elements lie on the line from the sun through the centre. The last one has moved by 2.5
    // times the sun's offset and so sits at -1.5 times it, on the opposite side.
    const float stepX = -x * 2.5f / float(ElementCount), stepY = -y * 2.5f / float(ElementCount);
    // The fade shrinks the elements instead of dimming them. At a height of 600 pixels u = 1 gives
    // scale 1 and u = 0.5 gives 0.25.
    const float k = u * u * h / 600.0f;
    for (int i = 0; i < ElementCount; i++) {
        d->World.PushTranslate({ x + float(i + 1) * stepX, y + float(i + 1) * stepY, 0.0f });
        d->World.PushScaleXYZ({ k, k, 1.0f });
        d->DrawModel(*elements[i]);
        d->World.Pop(2);
    }
    d->Set2D(false);
}

// ---- OctantModel ----

namespace {

// Entry a + 3 is the opposite of entry a. OctantAxes holds indices into this table, so the order
// must stay: octant 5 is +x, -y, +z and lists 0, 4, 2.
const Vec3 AxisDirections[6]
    = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 } };
// The three axes each octant borders (bit 0x1 +x, 0x2 +y, 0x4 +z).
const int OctantAxes[8][3] = { { 3, 4, 5 }, { 0, 4, 5 }, { 3, 1, 5 }, { 0, 1, 5 }, { 3, 4, 2 },
    { 0, 4, 2 }, { 3, 1, 2 }, { 0, 1, 2 } };

bool CoversAll(const Bitmap &b)
{
    if (b.blendMode != 0) {
        return false; // added to the picture, not laid over it
    }
    if (!b.HasAlpha()) {
        return true;
    }
    if (!b.pixels) {
        return false; // nothing to look at: assume it lets things through
    }
    for (int i = 0; i < b.PixelCount(); i++) {
        if ((b.GetPixel(i) >> 24) != 0xFF) {
            return false;
        }
    }
    return true;
}

} // namespace

bool CoversWhatIsUnder(const Mesh &mesh)
{
    // Vertex colours rule a mesh out without a look at their alpha, and a mesh without materials
    // gives nothing to judge by.
    if (mesh.materials.empty() || (mesh.renderFlags & RenderFlag::VertexColors)) {
        return false;
    }
    for (const Material *m : mesh.materials) {
        if (!m || !m->lit || m->diffuse.a < 1.0f || !CoversAll(m->texture)
            || !CoversAll(m->secondTexture)) {
            return false;
        }
    }
    return true;
}

bool OctantModel::Load(GameData &data, const char *model, const char *detailBitmap)
{
    // Fails before anything is changed, so a globe loaded earlier stays usable.
    Mesh *m = model ? data.Get<Mesh>(NodeType::Model, model) : nullptr;
    if (!m || !m->root) {
        return false;
    }
    DropShadowed(); // made from the mesh loaded before
    mesh = m;
    for (Vertex &v : mesh->vertices) {
        float length = std::sqrt(Dot(v.position, v.position));
        // A vertex at the centre has no direction: it stays where it is.
        if (length > 1e-6f) {
            // Pushes each vertex out to a sphere of radius 1000 with a normal of length 1: (0, 3,
            // 4) becomes (0, 600, 800) with the normal (0, 0.6, 0.8). Doing it again to the same
            // mesh changes nothing but rounding.
            v.position = v.position * (1000.0f / length);
            v.normal = v.position * 0.001f;
        }
    }
    char name[2] = { '0', 0 };
    // A mesh split before (the same model loaded twice) keeps its octants.
    const bool split = mesh->root->FindChild("0") != nullptr && mesh->root->TriangleCount() == 0;
    for (int k = 0; k < 8; k++) {
        name[0] = char('0' + k);
        octants[k] = split ? mesh->root->FindChild(name) : mesh->root->AddChild(name);
    }
    if (!split) {
        std::vector<int> members[8];
        for (int t = 0; t < mesh->TriangleCount(); t++) {
            const Triangle &tri = mesh->triangles[std::size_t(t)];
            Vec3 c = (mesh->vertices[tri.a].position + mesh->vertices[tri.b].position
                         + mesh->vertices[tri.c].position)
                * (1.0f / 3.0f);
            // The triangle's centre decides, so each triangle lands in exactly one octant even
            // when it crosses a border. A centre of (-5, 3, 2) gives 0 + 2 + 4 = 6; a zero
            // coordinate counts as negative.
            int k = (c.x > 0.0f ? 1 : 0) | (c.y > 0.0f ? 2 : 0) | (c.z > 0.0f ? 4 : 0);
            members[k].push_back(t);
        }
        // The root gives up its own list, or every triangle would be drawn twice. Its empty list
        // is also what marks the mesh as split at a later load.
        mesh->root->FreeIndices();
        for (int k = 0; k < 8; k++) {
            Group *g = octants[k];
            if (!g) {
                continue;
            }
            g->AllocIndices(int(members[k].size()), 0);
            for (std::size_t i = 0; i < members[k].size(); i++) {
                g->SetTriangleIndex(int(i), std::uint16_t(members[k][i]));
            }
        }
    }
    // The vertices have moved, and the groups' bounds depend on the index lists just filled, so
    // both are computed only now.
    mesh->ComputeBounds();
    for (Group *g : octants) {
        if (g) {
            g->ComputeBounds(*mesh);
        }
    }
    if (detailBitmap) {
        if (Bitmap *b = data.Get<Bitmap>(NodeType::Bitmap, detailBitmap)) {
            mesh->SetSecondBitmap(*b, 4.0f);
        }
    }
    // Comes after the second bitmap is set, because that texture is judged too.
    opaque = CoversWhatIsUnder(*mesh);
    return true;
}

namespace {

// A copy of the group's tree: names, pivots, switches, bounds and index lists.
void CopyGroups(const Group &from, Group &to)
{
    to.pivot = from.pivot;
    to.hidden = from.hidden;
    to.wire = from.wire;
    to.minimum = from.minimum;
    to.maximum = from.maximum;
    to.centre = from.centre;
    to.radius = from.radius;
    to.triangleIndices = from.triangleIndices;
    to.quadIndices = from.quadIndices;
    // The copied index lists stay valid because the copy takes over the vertex, triangle and quad
    // arrays in the same order.
    for (Group *c = from.firstChild; c; c = c->nextSibling) {
        CopyGroups(*c, *to.AddChild(c->Name()));
    }
}

// A material that folds the shadow into the layer's pass: all its light
// from the scene's lights (so that the shadow's unlit pass is black), laid
// over the picture with its texture's alpha alone.
bool FoldsShadow(const Material *m)
{
    // The diffuse alpha must be exactly 1 because FoldShadow reckons with the texture's alpha
    // alone, and it needs the pixels to read.
    return m && m->lit && m->emissive.r == 0.0f && m->emissive.g == 0.0f && m->emissive.b == 0.0f
        && m->diffuse.a == 1.0f && m->texture.pixels && m->texture.blendMode == 0
        && (m->secondTexture.format == PixelFormat::None
            || (!m->secondTexture.HasAlpha() && m->secondTexture.blendMode == 0));
}

// A globe's mesh drawn turned about y by its spin.
void DrawSpun(Mesh *mesh, float spinAngle)
{
    Display *d = TheDisplay;
    if (!d || !mesh) {
        return;
    }
    d->World.PushRotateY(spinAngle);
    d->DrawModel(*mesh);
    d->World.Pop();
}

// The name of a shadowed copy: the display finds materials and textures by name.
std::string ShadowedName(const char *name)
{
    return std::string("~") + name;
}

// The shadow's pass (black at alpha s·a) and then the layer's (colour c at
// alpha a) leave D·(1 − s·a)(1 − a) + a·c, fog included: the same as one
// pass at alpha α = a(1 + s − s·a) of the colour c·a/α, that is of the texel
// dimmed by 1/(1 + s − s·a).
void FoldShadow(const Bitmap &from, Bitmap &to, float s)
{
    to.Create(PixelFormat::A8R8G8B8, from.width, from.height);
    to.SetName(ShadowedName(from.Name()).c_str());
    for (int i = 0; i < from.PixelCount(); i++) {
        const std::uint32_t p = from.GetPixel(i);
        const float a = float(p >> 24) / 255.0f;
        // For s from 0 to 1 the divisor is at least 1, even at a = 0, so no channel grows and the
        // new alpha stays within 255. With s = 0.5 and alpha 51 (a = 0.2) it is 1.4: a channel of
        // 140 becomes 100 and the alpha 71.
        const float dim = 1.0f / (1.0f + s - s * a);
        auto channel = [&](int shift) {
            return std::uint32_t(std::lround(float((p >> shift) & 0xFF) * dim)) << shift;
        };
        const auto alpha = std::uint32_t(std::lround(a * (1.0f + s - s * a) * 255.0f));
        to.SetPixel(i, alpha << 24 | channel(16) | channel(8) | channel(0));
    }
}

// Whether every texel the triangle can show is clear: its texture
// coordinates' span in texels, widened to the linear filter's neighbours and
// a texel beyond on each side, wrapped as a repeating texture wraps (which
// holds every texel a clamped one reads too). Coordinates outside 0 to 1
// count as the whole texture. Such a triangle, laid over the picture at its
// texels' alpha, leaves every pixel as it was.
bool ShowsNothing(const Mesh &mesh, const Triangle &t, const Bitmap &b)
{
    // What cannot be looked at, or has no alpha, counts as visible, so the triangle is kept.
    if (!b.pixels || !b.HasAlpha() || b.width <= 0 || b.height <= 0) {
        return false;
    }
    const Vertex *v[3] = { &mesh.vertices[t.a], &mesh.vertices[t.b], &mesh.vertices[t.c] };
    float u0 = v[0]->u, u1 = v[0]->u, v0 = v[0]->v, v1 = v[0]->v;
    for (const Vertex *p : v) {
        u0 = std::min(u0, p->u), u1 = std::max(u1, p->u);
        v0 = std::min(v0, p->v), v1 = std::max(v1, p->v);
    }
    const auto span = [](float lo, float hi, int size, int &first, int &last) {
        // Written as a negation so that a coordinate that is not a number also takes the whole
        // texture.
        if (!(lo >= 0.0f && hi <= 1.0f)) {
            first = 0, last = size - 1;
            return;
        }
        // For size 8 and lo = hi = 0.5 the filter reads texels 3 and 4, and the span becomes 2 to
        // 5. At lo = 0 it starts at -2, which the caller wraps to 6.
        first = int(std::floor(lo * float(size) - 0.5f)) - 1;
        // The cap keeps the span to one round of the texture, so no texel is read twice.
        last = std::min(int(std::floor(hi * float(size) - 0.5f)) + 2, first + size - 1);
    };
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    span(u0, u1, b.width, x0, x1);
    span(v0, v1, b.height, y0, y1);
    for (int y = y0; y <= y1; y++) {
        // The remainder of a negative number is negative in C++, so the size is added and the
        // remainder taken again: -2 of 8 gives 6.
        const int row = ((y % b.height) + b.height) % b.height;
        for (int x = x0; x <= x1; x++) {
            const int column = ((x % b.width) + b.width) % b.width;
            if ((b.GetPixel(row * b.width + column) >> 24) != 0) {
                return false;
            }
        }
    }
    return true;
}

// Leaves out of the group's tree the triangles that show nothing.
void DropClearTriangles(const Mesh &mesh, Group &g)
{
    // Only the index goes; the triangle stays in the mesh, where the numbers in the other groups
    // still have to fit. A triangle without a valid material is kept.
    std::erase_if(g.triangleIndices, [&](std::uint16_t i) {
        const Triangle &t = mesh.triangles[i];
        return t.material < mesh.materials.size() && mesh.materials[t.material]
            && ShowsNothing(mesh, t, mesh.materials[t.material]->texture);
    });
    for (Group *c = g.firstChild; c; c = c->nextSibling) {
        DropClearTriangles(mesh, *c);
    }
}

} // namespace

OctantModel::~OctantModel()
{
    DropShadowed();
}

void OctantModel::DropShadowed()
{
    // The copy goes first, since its material list points into shadowedMaterials.
    shadowed.reset();
    for (auto &m : shadowedMaterials) {
        // A material the display has linked must be unlinked before it is destroyed, or the
        // display would keep a dangling pointer.
        if (m->displaySlot && TheDisplay) {
            TheDisplay->UnlinkMaterial(*m);
        }
    }
    shadowedMaterials.clear();
    for (Group *&g : shadowedOctants) {
        // These point into the copy just deleted, and Update writes through any that are not null.
        g = nullptr;
    }
}

bool OctantModel::MakeShadowed()
{
    // Also false when the copy already exists, so false does not mean that there is none.
    if (!mesh || shadowed || (mesh->renderFlags & RenderFlag::VertexColors)) {
        return false;
    }
    // One unsuitable material rejects the whole mesh, before anything is built.
    for (const Material *m : mesh->materials) {
        if (!FoldsShadow(m)) {
            return false;
        }
    }
    auto copy = std::make_unique<Mesh>();
    copy->renderFlags = mesh->renderFlags;
    copy->vertices = mesh->vertices;
    copy->triangles = mesh->triangles;
    copy->quads = mesh->quads;
    CopyGroups(*mesh->root, *copy->root);
    for (const Material *from : mesh->materials) {
        auto m = std::make_unique<Material>();
        m->SetName(ShadowedName(from->Name()).c_str());
        m->ambient = from->ambient;
        m->diffuse = from->diffuse;
        m->specular = from->specular;
        m->emissive = from->emissive;
        m->power = from->power;
        m->drawOrder = from->drawOrder;
        FoldShadow(from->texture, m->texture, ShadowAlpha);
        if (from->secondTexture.format != PixelFormat::None) {
            m->secondTexture.Copy(from->secondTexture);
        }
        // The order of the materials is kept because the triangles refer to them by number. The
        // mesh only borrows them; shadowedMaterials owns them.
        copy->materials.push_back(m.get());
        shadowedMaterials.push_back(std::move(m));
    }
    // Under a clear sky the layer draws nothing: the copy leaves those
    // triangles out, and the rasteriser their pixels.
    DropClearTriangles(*copy, *copy->root);
    // The bounds are those of the full globe, even though some triangles have been left out.
    copy->minimum = mesh->minimum;
    copy->maximum = mesh->maximum;
    copy->centre = mesh->centre;
    copy->radius = mesh->radius;
    char name[2] = { '0', 0 };
    for (int k = 0; k < 8; k++) {
        name[0] = char('0' + k);
        // Found by name, which CopyGroups carried over; an octant missing in the original stays
        // null here.
        shadowedOctants[k] = octants[k] ? copy->root->FindChild(name) : nullptr;
    }
    shadowed = std::move(copy);
    return true;
}

void OctantModel::RenderShadowed()
{
    // Uses the same angle as Render, so the copy lies exactly where the globe would; without a
    // copy nothing is drawn.
    DrawSpun(shadowed.get(), spinAngle);
}

void OctantModel::Update(const Vec3 &eye, const Vec3 &direction)
{
    if (!mesh) {
        return;
    }
    spinAngle += FrameTime * spinSpeed;
    if (spinAngle > TwoPi) {
        // One subtraction is enough as long as a frame turns the globe by less than a full turn.
        spinAngle -= TwoPi;
    }
    // Measured from a point 100 units ahead of the eye, so the viewing direction counts as well as
    // the position.
    const Vec3 p = eye + direction * 100.0f;
    Matrix turn;
    turn.RotateY(spinAngle);
    int nearest = 0;
    float best = 0;
    for (int a = 0; a < 6; a++) {
        Vec3 axis;
        // The axes turn with the globe, as its drawing does, so that the octants are chosen by
        // where they are now.
        turn.RotateVector(AxisDirections[a] * 1000.0f, axis);
        Vec3 to = p - axis;
        float d = Dot(to, to);
        // The first axis always sets the starting value; on a tie the earlier axis stays.
        if (a == 0 || d < best) {
            best = d;
            nearest = a;
        }
    }
    for (int k = 0; k < 8; k++) {
        if (octants[k]) {
            const int *b = OctantAxes[k];
            // Shows the four octants that touch the nearest axis and hides the other four: with +x
            // nearest, 1, 3, 5 and 7 are drawn.
            octants[k]->hidden = (b[0] == nearest || b[1] == nearest || b[2] == nearest) ? 0 : 1;
            if (shadowedOctants[k]) {
                // The shadowed copy must show the same half as the globe it replaces.
                shadowedOctants[k]->hidden = octants[k]->hidden;
            }
        }
    }
}

void OctantModel::Render()
{
    DrawSpun(mesh, spinAngle);
}

void OctantModel::Restore()
{
    if (mesh) {
        ::Restore(*mesh);
    }
    if (shadowed) {
        ::Restore(*shadowed);
    }
}
