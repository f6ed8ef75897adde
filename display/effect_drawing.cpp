// The display's drawing of the effect lists: particle sprites and streaks in
// each emitter's own vertex buffer, fragments as small transformed
// tetrahedra, glows and lazer beams through the shared dynamic buffer. All
// positions are projected on the processor; what lies behind the camera, off
// the screen or would fill too much of it is skipped.
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/effect_io.h"
#include "display/fragments.h"
#include "display/glow.h"
#include "display/lazer.h"
#include "display/particles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace gfx = platform::gfx;

namespace {

// Sprites carry screen positions with rhw, so the device does not transform them. Fragments carry
// model positions and depend on the world transform sent before their draw.
constexpr std::uint32_t FvfSprite = gfx::FvfXyzRhw | gfx::FvfDiffuse | gfx::FvfTex1;
constexpr std::uint32_t FvfFragment = gfx::FvfXyz | gfx::FvfDiffuse;

// Must match FvfSprite field for field: four floats of position, a packed colour and one texture
// pair, 7 x 4 = 28 bytes. The assertion catches padding or an added field.
struct SpriteVertex {
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};
static_assert(sizeof(SpriteVertex) == 28);

// DrawGlows and DrawLazers both write these 20-byte vertices into DynamicVB, so a change here must
// agree with the format that buffer was made with.
struct ScreenVertex {
    float x, y, z, rhw;
    std::uint32_t color;
};

struct FragmentVertex {
    float x, y, z;
    std::uint32_t color;
};

// Texture coordinates of a particle's six vertices (two triangles).
constexpr float SpriteUV[6][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 1, 1 }, { 0, 1 }, { 0, 0 } };

// Owns the vertex buffer, which deletion releases. The texture link is not dropped by the
// destructor; DetachParticleData does that first, so delete this through it.
class D3DParticleData : public ParticleData {
public:
    ~D3DParticleData() override
    {
        if (buffer) {
            buffer->Release();
        }
    }
    gfx::VertexBuffer *buffer = nullptr;
    // DrawParticles stops at this count, so it cannot write past the 6 * capacity vertices even if
    // the active list is longer.
    int capacity = 0; // particles the buffer holds
    std::uint16_t texture = 0;
};

class D3DFragmentData : public FragmentData { };

class D3DLazerData : public LazerData {
public:
    ~D3DLazerData() override
    {
        if (buffer) {
            buffer->Release();
        }
    }
    gfx::VertexBuffer *buffer = nullptr;
    std::uint16_t texture = 0;
};

// The margin widens the screen on all four sides, so a shape whose centre is just outside is still
// drawn when its edge can reach in. With margin 20, x = -15 is kept and x = -25 is not.
bool OutsideScreen(float x, float y, float margin, float w, float h)
{
    return x < -margin || x > w + margin || y < -margin || y > h + margin;
}

// Glow k's eight triangles round its centre 9k.
struct GlowIndexTable {
    // The table needs 24 indices per glow, and the largest value, 9 * (MaxDrawnNodes - 1) + 8, has
    // to fit in 16 bits.
    std::uint16_t index[Glow::MaxDrawnNodes * 24];
    GlowIndexTable()
    {
        for (int k = 0; k < Glow::MaxDrawnNodes; k++) {
            std::uint16_t b = std::uint16_t(9 * k);
            std::uint16_t *t = &index[24 * k];
            // Seven triangles join neighbouring rim vertices to the centre; the eighth, after the
            // loop, closes the ring back to the first rim vertex. For k = 1 they run 9,10,11 to
            // 9,16,17, then 9,17,10.
            for (int j = 0; j < 7; j++) {
                t[3 * j] = b;
                t[3 * j + 1] = std::uint16_t(b + j + 1);
                t[3 * j + 2] = std::uint16_t(b + j + 2);
            }
            t[21] = b;
            t[22] = std::uint16_t(b + 8);
            t[23] = std::uint16_t(b + 1);
        }
    }
};

// Six strip indices give four triangles, 012, 123, 230 and 301, which are the four faces of the
// tetrahedron.
const std::uint16_t TetraStrip[6] = { 0, 1, 2, 3, 0, 1 };
// Corners 0 to 2 form the base at y = -0.5 and corner 3 is the tip at y = 1; DrawFragments colours
// the tip separately.
const Vec3 TetraCorners[4] = { { 0.966f, -0.5f, 0 }, { -0.533f, -0.5f, 0.75f },
    { -0.533f, -0.5f, -0.75f }, { 0.1f, 1.0f, 0 } };
// The beam's body with the cap at its second point, and the cap at its first.
const std::uint16_t BeamFan[10] = { 0, 2, 11, 1, 7, 6, 5, 4, 3, 2 };
const std::uint16_t BeamCap[6] = { 1, 11, 10, 9, 8, 7 };

gfx::VertexBufferDesc BufferDesc(std::uint32_t devCaps, std::uint32_t fvf, int count)
{
    gfx::VertexBufferDesc d;
    d.caps = gfx::VbWriteOnly | ((devCaps & gfx::DevSysmemVertices) ? gfx::VbSystemMemory : 0);
    d.fvf = fvf;
    d.vertexCount = count;
    return d;
}

} // namespace

// ---- drawing data ----

bool D3DDisplay::AttachParticleData(ParticleEmitter &emitter)
{
    // Existing data is kept as it is, so a changed pool size or sprite takes effect only after a
    // detach, as RemakeEffectData does.
    if (emitter.data) {
        return true;
    }
    if (!D3D) {
        return false;
    }
    // One slot of six vertices for every particle in the pool: a pool of 100 needs 600.
    const int count = emitter.PoolSize() * 6;
    auto data = std::make_unique<D3DParticleData>();
    gfx::Result r
        = D3D->CreateVertexBuffer(BufferDesc(DeviceDesc.devCaps, FvfSprite, count), &data->buffer);
    if (gfx::Failed(r)) {
        // The destructor releases any non-null pointer, so it is cleared before the early return
        // destroys the data.
        data->buffer = nullptr;
        Log::Printf("* CreateVB(dst, %d verts) failed\n", count);
        return false;
    }
    void *memory = nullptr;
    r = data->buffer->Lock(gfx::LockWriteOnly | gfx::LockWait, &memory, nullptr);
    if (gfx::Failed(r)) {
        Log::Printf("Particle Lock failed %08X\n", r);
        return false;
    }
    auto *v = static_cast<SpriteVertex *>(memory);
    for (int i = 0; i < count; i++) {
        // Texture coordinates are written here once. DrawParticles fills whole slots of six and
        // leaves u and v alone, so vertex i keeps the coordinates of corner i % 6.
        v[i] = { 0, 0, 0, 1, 0, SpriteUV[i % 6][0], SpriteUV[i % 6][1] };
    }
    data->buffer->Unlock();
    data->capacity = emitter.PoolSize();
    // Linked after the last step that can fail, so the early returns above have no texture to
    // unlink.
    data->texture = LinkTexture(emitter.sprite);
    // Ownership passes to the emitter; from here DetachParticleData must free it.
    emitter.data = data.release();
    return true;
}

void D3DDisplay::DetachParticleData(ParticleEmitter &emitter)
{
    if (auto *data = static_cast<D3DParticleData *>(emitter.data)) {
        // The texture number lives in the data, so it is unlinked before the delete. Clearing the
        // pointer afterwards makes a second detach harmless.
        UnlinkTexture(data->texture);
        delete data;
        emitter.data = nullptr;
    }
}

bool D3DDisplay::AttachFragmentData(FragmentEmitter &emitter)
{
    // The data object holds nothing of its own; a non-null pointer is what DrawFragments checks
    // before it draws.
    if (!emitter.data) {
        emitter.data = new D3DFragmentData;
    }
    return true;
}

void D3DDisplay::DetachFragmentData(FragmentEmitter &emitter)
{
    delete emitter.data;
    emitter.data = nullptr;
}

bool D3DDisplay::AttachLazerData(Lazer &lazer)
{
    // Unlike the particle version, this replaces existing data. If a later step fails, the lazer
    // is left with none and DrawLazers returns false for it.
    DetachLazerData(lazer);
    if (!D3D) {
        return false;
    }
    auto data = std::make_unique<D3DLazerData>();
    gfx::Result r
        = D3D->CreateVertexBuffer(BufferDesc(DeviceDesc.devCaps, FvfSprite, 4), &data->buffer);
    if (gfx::Failed(r)) {
        data->buffer = nullptr;
        Log::Printf("* CreateVB(dst, %d verts) failed\n", 4);
        return false;
    }
    data->texture = LinkTexture(lazer.bitmap);
    lazer.data = data.release();
    return true;
}

void D3DDisplay::DetachLazerData(Lazer &lazer)
{
    if (auto *data = static_cast<D3DLazerData *>(lazer.data)) {
        UnlinkTexture(data->texture);
        delete data;
        lazer.data = nullptr;
    }
}

void D3DDisplay::RemakeEffectData()
{
    // Emitters without data are passed over. Where the new attach fails, data stays null and
    // DrawParticles returns false for that emitter.
    for (ParticleEmitter *e = LiveEffects.particleEmitters; e; e = e->next) {
        if (e->data) {
            DetachParticleData(*e);
            AttachParticleData(*e);
        }
    }
}

// ---- particles ----

bool D3DDisplay::DrawParticles(ParticleEmitter &emitter)
{
    auto *data = static_cast<D3DParticleData *>(emitter.data);
    if (!data || !Device) {
        return false;
    }
    if (!emitter.active.head) {
        return true; // nothing to write
    }
    FlushWorld();
    void *memory = nullptr;
    gfx::Result r = data->buffer->Lock(gfx::LockWriteOnly | gfx::LockWait, &memory, nullptr);
    if (gfx::Failed(r)) {
        Log::Printf("Particle Lock failed %08X\n", r);
        return false;
    }
    auto *out = static_cast<SpriteVertex *>(memory);
    const Matrix screen = GetScreenMatrix();
    const Vec3 toCamera = -Vec3 { CameraMatrix.m[8], CameraMatrix.m[9], CameraMatrix.m[10] };
    // The bias moves the point in world space before projection, so depth and rhw both follow from
    // the shifted position. Streaks apply the same shift to both ends.
    const Vec3 bias = toCamera * emitter.depthBias;
    // A sprite's half side or a streak's length must stay below 40 percent of the screen height,
    // 192 pixels at 480, or the particle is skipped.
    const float w = SizeF[0], h = SizeF[1], limit = h * 0.4f;
    int written = 0;
    // Skipped particles do not advance written, so the next one reuses their slot. The kept ones
    // lie packed from vertex 0, and one draw of 6 * written vertices covers them.
    for (const Particle *p = emitter.active.head; p && written < data->capacity; p = p->next) {
        const std::uint32_t color = ParticleColor(emitter.colorA, emitter.colorB, p->alpha);
        const Vec3 at = p->position + bias;
        SpriteVertex *v = &out[6 * written];
        Vec3 q;
        const float rhw = screen.ProjectPoint(at, q);
        // ProjectPoint returns rhw and fills the screen position; a value of zero or less is
        // treated as behind the camera, where the screen position is of no use.
        if (rhw <= 0.0f) {
            continue;
        }
        float corner[6][2];
        float rhw2 = rhw, z2 = q.z;
        if (!emitter.streak) {
            // Half the sprite's side in pixels. With h = 480, size 2 and rhw 0.05 it is 24, so the
            // unrotated sprite is 48 pixels wide.
            const float g = rhw * p->size * h * 0.5f;
            if (g >= limit || OutsideScreen(q.x, q.y, g, w, h)) {
                continue;
            }
            float s = 0, c = 0;
            SinCosFast16(p->rotation, s, c);
            // F and G are the corner offsets after rotation. With no rotation s = 0 and c = 1,
            // both equal g, and the corners are the plain square q plus or minus g.
            const float G = (s + c) * g, F = (c - s) * g;
            const float pts[6][2]
                = { { q.x - F, q.y - G }, { q.x + G, q.y - F }, { q.x + F, q.y + G },
                      { q.x + F, q.y + G }, { q.x - G, q.y + F }, { q.x - F, q.y - G } };
            std::copy(&pts[0][0], &pts[0][0] + 12, &corner[0][0]);
        } else {
            Vec3 e;
            // A streak runs from the particle to where its velocity, added once, would take it. If
            // that end is behind the camera the streak is dropped whole, not clipped.
            rhw2 = screen.ProjectPoint(at + p->velocity, e);
            if (rhw2 <= 0.0f) {
                continue;
            }
            z2 = e.z;
            const float dx = e.x - q.x, dy = e.y - q.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            if (length >= limit
                || OutsideScreen((q.x + e.x) * 0.5f, (q.y + e.y) * 0.5f, length, w, h)) {
                continue;
            }
            // Across the segment; a segment shorter than a pixel gets a vertical offset.
            float nx = 0, ny = 1;
            // Dividing by the length gives a unit normal: dx = 30, dy = 40 has length 50 and
            // normal (-0.8, 0.6). The test also keeps a zero length out of the division.
            if (length >= 1.0f) {
                nx = -dy / length;
                ny = dx / length;
            }
            // Each end takes its half width from its own rhw, so the streak narrows with distance.
            // At h = 480, rhw 0.01 gives 2.4 pixels and 0.005 gives 1.2.
            const float w1 = h * 0.5f * rhw, w2 = h * 0.5f * rhw2;
            // Clockwise on the screen: start minus, end minus, end plus; end plus,
            // start plus, start minus.
            const float pts[6][2]
                = { { q.x - nx * w1, q.y - ny * w1 }, { e.x - nx * w2, e.y - ny * w2 },
                      { e.x + nx * w2, e.y + ny * w2 }, { e.x + nx * w2, e.y + ny * w2 },
                      { q.x + nx * w1, q.y + ny * w1 }, { q.x - nx * w1, q.y - ny * w1 } };
            std::copy(&pts[0][0], &pts[0][0] + 12, &corner[0][0]);
        }
        // The streak's end vertices (1, 2, 3) carry the end's depth.
        for (int i = 0; i < 6; i++) {
            const bool end = emitter.streak && i >= 1 && i <= 3;
            v[i].x = corner[i][0];
            v[i].y = corner[i][1];
            v[i].z = end ? z2 : q.z;
            v[i].rhw = end ? rhw2 : rhw;
            v[i].color = color;
        }
        written++;
    }
    // The buffer must be unlocked before the draw, and also when nothing was written.
    data->buffer->Unlock();
    if (written > 0) {
        SetLighting(false);
        SetSpecular(false);
        SetZTest(true);
        // Depth is tested but not written, so overlapping transparent sprites do not hide one
        // another.
        SetZWrite(false);
        SetAlphaBlend(true);
        SetDither(Depth == 16);
        PromoteTexture(data->texture, 0);
        PromoteTexture(0, 1);
        Device->DrawPrimitiveVB(gfx::Primitive::TriangleList, data->buffer, 0, 6 * written);
    }
    return true;
}

// ---- fragments ----

bool D3DDisplay::DrawFragments(FragmentEmitter &emitter)
{
    // Fragments are the exception to projection on the processor: their corners go to the device
    // in model space with a world matrix for each fragment.
    if (!emitter.data || !Device) {
        return false;
    }
    FlushWorld();
    SetLighting(false);
    SetSpecular(false);
    SetZTest(true);
    // Unlike the other effects here, fragments write depth, so they hide what is drawn behind them
    // later.
    SetZWrite(true);
    SetAlphaBlend(true);
    SetDither(Depth == 16);
    UnbindStages();
    const std::uint64_t alphaA = Alpha16(emitter.colorA);
    FragmentVertex v[4];
    // The corner positions are the same for the whole list; the loop below changes just the
    // colours and the transform.
    for (int i = 0; i < 4; i++) {
        v[i] = { TetraCorners[i].x, TetraCorners[i].y, TetraCorners[i].z, 0 };
    }
    for (const Fragment *f = emitter.active.head; f; f = f->next) {
        World.PushTranslate(f->position);
        World.PushScaleXYZ({ f->scaleX, f->scaleY, f->scaleZ });
        // The angle is spinRate times life, worked out afresh on each draw, so no rotation is
        // stored or accumulated here.
        World.PushRotate(Quaternion::FromAxisAngle(emitter.spinRate * f->life, f->axis));
        SendTransform(gfx::TransformKind::World, World.TopMatrix());
        // The matrix is sent before this, while the three pushes are still on the stack. The count
        // must match them, or the stack drifts with every fragment.
        World.Pop(3);
        const std::uint32_t body = Rgb(emitter.colorA, FadedAlpha(alphaA, f->alpha));
        v[0].color = v[1].color = v[2].color = body;
        v[3].color = Rgb(emitter.colorB, FragmentTipAlpha(f->alpha));
        Device->DrawIndexedPrimitive(
            gfx::Primitive::TriangleStrip, FvfFragment, v, 4, TetraStrip, 6);
    }
    // The device holds the last fragment's transform: send the stack's top again.
    World.Dirty = true;
    return true;
}

// ---- glows ----

bool D3DDisplay::DrawGlows(Glow &glow)
{
    // Built on the first call and shared by all glows afterwards, since the index pattern does not
    // depend on the nodes.
    static const GlowIndexTable table;
    if (!Device || !DynamicVB) {
        return false;
    }
    if (!glow.active.head) {
        return true; // nothing to write: the shared buffer stays unlocked
    }
    FlushWorld();
    SetLighting(false);
    SetSpecular(false);
    SetZTest(true);
    SetZWrite(false);
    SetAlphaBlend(true);
    SetDither(Depth == 16);
    void *memory = nullptr;
    gfx::Result r = DynamicVB->Lock(gfx::LockWriteOnly | gfx::LockWait, &memory, nullptr);
    if (gfx::Failed(r)) {
        Log::Printf("Glow Lock failed %08X\n", r);
        return false;
    }
    auto *out = static_cast<ScreenVertex *>(memory);
    const Matrix screen = GetScreenMatrix();
    const Vec3 toCamera = -Vec3 { CameraMatrix.m[8], CameraMatrix.m[9], CameraMatrix.m[10] };
    const Vec3 bias = toCamera * glow.depthBias;
    const float w = SizeF[0], h = SizeF[1];
    const std::uint32_t centre = PackArgb(glow.color);
    // The rim keeps the colour but has zero alpha, so the glow fades evenly to nothing at its
    // edge: 0x80FF4000 becomes 0x00FF4000.
    const std::uint32_t rim = centre & 0x00FFFFFF;
    int written = 0;
    // The limit protects the index table, which has room for MaxDrawnNodes glows. Unlit and
    // skipped nodes do not count towards it.
    for (const GlowNode *g = glow.active.head; g && written < Glow::MaxDrawnNodes; g = g->next) {
        if (!g->lit) {
            continue;
        }
        Vec3 q;
        const float rhw = screen.ProjectPoint(g->position + bias, q);
        if (rhw <= 0.0f) {
            continue;
        }
        // The radius in pixels shrinks with distance through rhw: h = 600, size 2 and rhw 0.05
        // give 30.
        const float radius = rhw * glow.size * h * 0.5f;
        if (radius >= h * 0.4f || OutsideScreen(q.x, q.y, radius, w, h)) {
            continue;
        }
        // 0.7071 is about 1 / sqrt(2), which puts the diagonal rim points at the same distance as
        // the straight ones: for radius 10 they lie at 7.07, 7.07.
        const float d = 0.7071f * radius;
        const float rimXY[8][2] = { { -radius, 0 }, { -d, -d }, { 0, -radius }, { d, -d },
            { radius, 0 }, { d, d }, { 0, radius }, { -d, d } };
        ScreenVertex *v = &out[9 * written];
        v[0] = { q.x, q.y, q.z, rhw, centre };
        for (int i = 0; i < 8; i++) {
            // Rim vertices share the centre's depth and rhw, so the glow is a flat disc facing the
            // viewer.
            v[i + 1] = { q.x + rimXY[i][0], q.y + rimXY[i][1], q.z, rhw, rim };
        }
        written++;
    }
    DynamicVB->Unlock();
    if (written > 0) {
        UnbindStages();
        // All glows go in one call with nine vertices and 24 indices apiece; three glows use 27
        // and 72.
        Device->DrawIndexedPrimitiveVB(
            gfx::Primitive::TriangleList, DynamicVB, 0, 9 * written, table.index, 24 * written);
    }
    return true;
}

// ---- lazers ----

bool D3DDisplay::DrawLazers(Lazer &lazer)
{
    if (!lazer.data || !lazer.beams || !Device || !DynamicVB) {
        return false;
    }
    FlushWorld();
    SetLighting(false);
    SetSpecular(false);
    SetZTest(true);
    SetZWrite(false);
    SetAlphaBlend(true);
    SetDither(Depth == 16);
    UnbindStages();
    const Matrix screen = GetScreenMatrix();
    const float w = SizeF[0], h = SizeF[1];
    // Half the beam's width before perspective; each end multiplies it by its own rhw below, so
    // the beam tapers with distance.
    const float J = lazer.width * h * 0.5f;
    const std::uint32_t full = PackArgb(lazer.color);
    ::Color dim = lazer.color;
    dim.a *= 0.7f;
    // The first point's centre has 70 percent of the alpha of the second, so the beam dims along
    // its axis from second to first.
    const std::uint32_t tail = PackArgb(dim);
    const std::uint32_t rim = full & 0x00FFFFFF;
    for (const LazerBeam *b = lazer.beams; b; b = b->next) {
        Vec3 q1, q2;
        const float a1 = screen.ProjectPoint(b->first, q1);
        const float a2 = screen.ProjectPoint(b->second, q2);
        // Both ends must be in front of the camera; a beam that crosses behind it is skipped
        // whole.
        if (a1 <= 0.0f || a2 <= 0.0f) {
            continue;
        }
        const float dx = q1.x - q2.x, dy = q1.y - q2.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length >= h
            || OutsideScreen((q1.x + q2.x) * 0.5f, (q1.y + q2.y) * 0.5f, length, w, h)) {
            continue;
        }
        // (px, py) has length J and points on the screen from the second point to the first. Below
        // one pixel that direction is unreliable, so the x axis stands in and the two caps form a
        // small octagon.
        float px = J, py = 0;
        if (length >= 1.0f) {
            px = dx * J / length;
            py = dy * J / length;
        }
        constexpr float k = 0.7071f;
        // Offsets of the half octagons: round the second point away from the
        // first, then round the first away from the second.
        const float around2[5][2] = { { py, -px }, { k * (py - px), k * (-px - py) }, { -px, -py },
            { k * (-px - py), k * (px - py) }, { -py, px } };
        // These are the offsets of around2 negated. For px = J, py = 0 they run (0, J), (0.7J,
        // 0.7J), (J, 0), (0.7J, -0.7J), (0, -J): a half circle bulging past the first point.
        const float around1[5][2] = { { -py, px }, { k * (px - py), k * (px + py) }, { px, py },
            { k * (px + py), k * (py - px) }, { py, -px } };
        void *memory = nullptr;
        gfx::Result r = DynamicVB->Lock(gfx::LockWriteOnly | gfx::LockWait, &memory, nullptr);
        if (gfx::Failed(r)) {
            Log::Printf("Lazer Lock failed %08X\n", r);
            // Beams earlier in the list have already been drawn when a lock fails; the rest are
            // left out.
            return false;
        }
        auto *v = static_cast<ScreenVertex *>(memory);
        // Vertices 0 and 1 are the centres at the second and first points, 2 to 6 go round the
        // second and 7 to 11 round the first. BeamFan and BeamCap rely on this order.
        v[0] = { q2.x, q2.y, q2.z, a2, full };
        v[1] = { q1.x, q1.y, q1.z, a1, tail };
        for (int i = 0; i < 5; i++) {
            v[2 + i] = { q2.x + a2 * around2[i][0], q2.y + a2 * around2[i][1], q2.z, a2, rim };
            v[7 + i] = { q1.x + a1 * around1[i][0], q1.y + a1 * around1[i][1], q1.z, a1, rim };
        }
        DynamicVB->Unlock();
        // Vertices 2 and 11 lie on one side of the beam, 6 and 7 on the other. The fan from 0
        // makes four body triangles, then four for the cap. Every beam reuses the same 12
        // vertices, so both draws must come before the next lock.
        Device->DrawIndexedPrimitiveVB(gfx::Primitive::TriangleFan, DynamicVB, 0, 12, BeamFan, 10);
        Device->DrawIndexedPrimitiveVB(gfx::Primitive::TriangleFan, DynamicVB, 0, 12, BeamCap, 6);
    }
    return true;
}
