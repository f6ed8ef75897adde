// The OpenGL backend's device state: what the device was told, and the GL
// state it becomes at the next draw, sent only where it differs from what GL holds.
#include "platform/gfx/gl_backend.h"

namespace platform::gfx::detail {

namespace {

// Serves both the depth and the alpha test. A value with no case of its own comes out as
// GL_ALWAYS, so an unexpected number lets every pixel through rather than raising a GL error.
GLenum CompareFunc(std::uint32_t v)
{
    switch (v) {
    case CmpNever:
        return GL_NEVER;
    case CmpLess:
        return GL_LESS;
    case CmpEqual:
        return GL_EQUAL;
    case CmpLessEqual:
        return GL_LEQUAL;
    case CmpGreater:
        return GL_GREATER;
    case CmpNotEqual:
        return GL_NOTEQUAL;
    case CmpGreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// Serves source and destination factors alike; a value with no case of its own becomes GL_ONE.
GLenum BlendFactor(std::uint32_t v)
{
    switch (v) {
    case BlendZero:
        return GL_ZERO;
    case BlendSrcColor:
        return GL_SRC_COLOR;
    case BlendInvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case BlendSrcAlpha:
        return GL_SRC_ALPHA;
    case BlendInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendDestAlpha:
        return GL_DST_ALPHA;
    case BlendInvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    default:
        return GL_ONE;
    }
}

} // namespace

// Row-vector product a * b (a applied first).
Matrix4 Mul(const Matrix4 &a, const Matrix4 &b)
{
    Matrix4 c;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float s = 0;
            for (int k = 0; k < 4; k++) {
                // Element (i, j) sits at m[i * 4 + j], so a translation is in m[12] to m[14]. GL,
                // with column vectors stored by column, reads the same sixteen floats as the same
                // transform, which is why no matrix is transposed before it is loaded.
                s += a.m[i * 4 + k] * b.m[k * 4 + j];
            }
            c.m[i * 4 + j] = s;
        }
    }
    return c;
}

// Unpacks to red, green, blue, alpha in 0..1, the order GL's colour calls take: 0x80FF0000 gives
// 1, 0, 0 and 128 / 255, about 0.502.
void Argb(std::uint32_t argb, float out[4])
{
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = (argb >> 24) / 255.0f;
}

void Enable(GLenum cap, bool on)
{
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}

// -----------------------------------------------------------------------------------------
// The device
void GlBackend::ResetDeviceState()
{
    // Pending geometry goes out first, while the state it was given under still holds.
    Flush();
    if (!context_) {
        return;
    }
    for (auto &st : stages_) {
        st = Stage {};
    }
    // Stage 0 starts by modulating its two colour arguments and taking alpha from the first alpha
    // argument; stage 1 starts on the second set of texture coordinates.
    stages_[0].colorOp = OpModulate;
    stages_[0].alphaOp = OpSelectArg1;
    stages_[1].texCoordIndex = 1;
    for (int s = 0; s < MaxStages; s++) {
        boundTexture_[s] = 0;
        boundMemory_[s] = false;
    }
    // The GL calls further down go straight to GL, past SetCap and the other caches. With every
    // remembered value forgotten here, the next SetCap or SetRenderState sends its value even if
    // it equals one set below.
    ForgetGlState();
    world_ = view_ = projection_ = Matrix4 {};
    transformsDirty_ = true;
    lighting_ = true;
    fog_ = false;
    zWrite_ = true;
    specular_ = false;
    colorVertex_ = true;
    stagesDirty_ = true;
    lightsDirty_ = true;
    materialDirty_ = true;
    material_ = Material {};
    for (int i = 0; i < MaxLights; i++) {
        lights_[i] = Light {};
        lightOn_[i] = false;
        // Sent directly and not recorded as known, so the first LightEnable for this index reaches
        // GL whichever way it switches.
        glDisable(GL_LIGHT0 + i);
    }
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    // Clockwise faces are kept, the same outcome as CullCcw in SetRenderState; FrontFace swaps the
    // winding where y is flipped.
    glFrontFace(FrontFace(GL_CW));
    glCullFace(GL_BACK);
    zEnable_ = true;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DITHER);
    glDisable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glDisable(GL_NORMALIZE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_SCISSOR_TEST);
    float zero[4] = { 0, 0, 0, 0 };
    // GL starts with an ambient light of 0.2, which would brighten lit surfaces until the Ambient
    // state was set.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    // The highlight is added after texturing, so a dark texel does not dim it.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // With GL_COLOR_MATERIAL on, the vertex colour would replace the diffuse part only; GL's
    // default replaces ambient as well.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glDisable(GL_COLOR_MATERIAL);
    if (gl.ProvokingVertex) {
        // Flat shading takes the colour of a primitive's first vertex.
        gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    }
}

// A new target also resets the viewport to the whole of it, with depth 0..1. The size is stored
// before ApplyViewport runs, because that counts y from the target's height.
void GlBackend::BindTarget(Handle target, int width, int height)
{
    Flush();
    target_ = target;
    targetWidth_ = width;
    targetHeight_ = height;
    viewport_ = Viewport { 0, 0, width, height, 0.0f, 1.0f };
    RebindTarget();
    ApplyViewport();
}

void GlBackend::SetViewport(const Viewport &v)
{
    // Geometry already batched belongs to the old viewport and must be drawn before it changes.
    Flush();
    viewport_ = v;
    ApplyViewport();
}

void GlBackend::SetTransform(TransformKind kind, const Matrix4 &m)
{
    const Matrix4 &now = kind == TransformKind::World ? world_
        : kind == TransformKind::View                 ? view_
                                                      : projection_;
    // Setting the matrix already in force costs nothing and does not end a batch.
    if (SameBytes(now, m)) {
        return;
    }
    if (kind != TransformKind::World) {
        Flush(); // a batch keeps one view and projection; its world is in its vertices
    }
    switch (kind) {
    case TransformKind::World:
        world_ = m;
        break;
    case TransformKind::View:
        view_ = m;
        lightsDirty_ = true; // lights are placed in world space, through the view
        break;
    case TransformKind::Projection:
        projection_ = m;
        break;
    }
    // Nothing is loaded here: ApplyState builds the GL matrices when it next handles vertices that
    // are not in screen space, so several changes in a row cost one load.
    transformsDirty_ = true;
}

void GlBackend::SetRenderState(RenderState s, std::uint32_t v)
{
    const int i = static_cast<int>(s);
    if (i < 0 || i >= RenderStateCount) {
        return;
    }
    // A repeated value returns before the flush, so redundant calls do not split a batch. After
    // ForgetGlState nothing counts as known and the first call for each state goes through.
    if (stateKnown_[i] && stateValue_[i] == v) {
        return;
    }
    Flush();
    stateKnown_[i] = true;
    stateValue_[i] = v;
    switch (s) {
    case RenderState::FillMode:
        glPolygonMode(GL_FRONT_AND_BACK, v == FillWireframe ? GL_LINE : GL_FILL);
        break;
    case RenderState::ZEnable:
        zEnable_ = v != 0;
        // SetCap keeps its own record of what GL holds, apart from stateValue_, because ApplyState
        // also switches lighting and fog without the device's states changing.
        SetCap(CapDepthTest, zEnable_);
        break;
    case RenderState::ZWriteEnable:
        zWrite_ = v != 0;
        glDepthMask(zWrite_ ? GL_TRUE : GL_FALSE);
        break;
    case RenderState::ZFunc:
        glDepthFunc(CompareFunc(v));
        break;
    case RenderState::AlphaBlendEnable:
        SetCap(CapBlend, v != 0);
        break;
    case RenderState::SrcBlend:
        // GL takes both blend factors in one call, so each is remembered and sent again when the
        // other changes.
        srcBlend_ = v;
        glBlendFunc(BlendFactor(srcBlend_), BlendFactor(dstBlend_));
        break;
    case RenderState::DestBlend:
        dstBlend_ = v;
        glBlendFunc(BlendFactor(srcBlend_), BlendFactor(dstBlend_));
        break;
    case RenderState::AlphaTestEnable:
        SetCap(CapAlphaTest, v != 0);
        break;
    case RenderState::AlphaRef:
        alphaRef_ = v;
        // Comparison and reference also go to GL together. Only the low eight bits of the
        // reference count: 128 becomes about 0.502.
        glAlphaFunc(CompareFunc(alphaFunc_), (alphaRef_ & 0xFF) / 255.0f);
        break;
    case RenderState::AlphaFunc:
        alphaFunc_ = v;
        glAlphaFunc(CompareFunc(alphaFunc_), (alphaRef_ & 0xFF) / 255.0f);
        break;
    case RenderState::ShadeMode:
        glShadeModel(v == ShadeFlat ? GL_FLAT : GL_SMOOTH);
        break;
    case RenderState::CullMode:
        // The state names the winding that is culled; GL names the one kept.
        if (v == CullNone) {
            SetCap(CapCullFace, false);
        } else {
            SetCap(CapCullFace, true);
            // For CullCcw the clockwise faces are the front ones; where FrontFace swaps the
            // winding, GL is told GL_CCW for the same triangles.
            glFrontFace(FrontFace(v == CullCcw ? GL_CW : GL_CCW));
            glCullFace(GL_BACK);
        }
        break;
    case RenderState::Lighting:
        // The flag outlives screen-space draws: ApplyState turns GL's lighting off for those and
        // puts this value back for the others.
        lighting_ = v != 0;
        SetCap(CapLighting, lighting_);
        break;
    case RenderState::SpecularEnable:
        specular_ = v != 0;
        // ApplyLights switches highlights off by sending black specular colours in both the
        // material and the lights, so both have to be sent again.
        lightsDirty_ = materialDirty_ = true;
        break;
    case RenderState::DitherEnable:
        SetCap(CapDither, v != 0);
        break;
    case RenderState::FogEnable:
        fog_ = v != 0;
        SetCap(CapFog, fog_);
        break;
    case RenderState::FogColor: {
        float c[4];
        Argb(v, c);
        glFogfv(GL_FOG_COLOR, c);
        break;
    }
    case RenderState::FogStart:
        // The 32-bit value carries the bits of a float, not a whole number; AsFloat reads them
        // back.
        glFogf(GL_FOG_START, AsFloat(v));
        break;
    case RenderState::FogEnd:
        glFogf(GL_FOG_END, AsFloat(v));
        break;
    case RenderState::FogTableMode:
        if (v == FogLinear) {
            // Table and vertex fog share GL's one fog hint, so whichever was last set to FogLinear
            // decides it. Other values leave the hint as it was.
            glHint(GL_FOG_HINT, GL_NICEST);
        }
        break;
    case RenderState::FogVertexMode:
        if (v == FogLinear) {
            glHint(GL_FOG_HINT, GL_FASTEST);
        }
        break;
    case RenderState::Ambient: {
        float c[4];
        Argb(v, c);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
        break;
    }
    case RenderState::NormalizeNormals:
        SetCap(CapNormalize, v != 0);
        break;
    case RenderState::TexturePerspective:
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, v ? GL_NICEST : GL_FASTEST);
        break;
    case RenderState::ColorVertex:
        colorVertex_ = v != 0;
        break;
    case RenderState::LocalViewer:
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, v ? GL_TRUE : GL_FALSE);
        break;
    case RenderState::ColorKeyEnable:
    case RenderState::Rop2:
    case RenderState::Extents:
    case RenderState::Count:
        break; // no surface has a colour key; copy pen and extents change nothing here
    }
}

void GlBackend::SetStageState(int stage, StageState s, std::uint32_t v)
{
    // The change is made on a copy and compared as a whole, so a repeated value, or
    // StageState::Count, leaves the stages clean. The stage number indexes stages_ directly and
    // must be below MaxStages.
    Stage st = stages_[stage];
    switch (s) {
    case StageState::ColorOp:
        st.colorOp = v;
        break;
    case StageState::ColorArg1:
        st.colorArg1 = v;
        break;
    case StageState::ColorArg2:
        st.colorArg2 = v;
        break;
    case StageState::AlphaOp:
        st.alphaOp = v;
        break;
    case StageState::AlphaArg1:
        st.alphaArg1 = v;
        break;
    case StageState::AlphaArg2:
        st.alphaArg2 = v;
        break;
    case StageState::MagFilter:
        st.magFilter = v;
        break;
    case StageState::MinFilter:
        st.minFilter = v;
        break;
    case StageState::AddressU:
        st.addressU = v;
        break;
    case StageState::AddressV:
        st.addressV = v;
        break;
    case StageState::TexCoordIndex:
        st.texCoordIndex = v;
        break;
    case StageState::Count:
        break;
    }
    if (!(st == stages_[stage])) {
        // A batch keeps the stages it began with: a change that is undone
        // before the next draw (a state saved and put back) does not end it.
        stages_[stage] = st;
        stagesDirty_ = true;
    }
}

void GlBackend::SetTexture(int stage, Handle texture, const MemoryImage *memory)
{
    // The shortcut is for surfaces only. A system-memory picture is always taken again, since the
    // handle alone does not tell whether the image is the same.
    if (!memory && !boundMemory_[stage] && boundTexture_[stage] == texture) {
        return;
    }
    if (memory) {
        Flush(); // a batch never holds a system-memory texture
    }
    boundTexture_[stage] = texture;
    boundMemory_[stage] = memory != nullptr;
    if (memory) {
        memory_[stage] = *memory;
    }
    // A change between surfaces is only noted here, without a flush; ApplyStages binds the texture
    // later.
    stagesDirty_ = true;
}

void GlBackend::SetMaterial(const Material &m)
{
    // Equal bytes are enough only while GL is up to date. After a reset or a change of
    // SpecularEnable the flag is already set, and the material has yet to be sent.
    if (!materialDirty_ && SameBytes(material_, m)) {
        return;
    }
    Flush();
    material_ = m;
    materialDirty_ = true;
}

void GlBackend::SetLight(int index, const Light &light)
{
    // One flag covers all the lights, and a new view matrix sets it too; ApplyLights then sends
    // the whole array.
    if (!lightsDirty_ && SameBytes(lights_[index], light)) {
        return;
    }
    Flush();
    lights_[index] = light;
    lightsDirty_ = true;
}

void GlBackend::LightEnable(int index, bool enable)
{
    // lightOn_ alone cannot tell whether GL agrees with it after ForgetGlState, so lightKnown_
    // must be set as well before a call is skipped.
    if (lightKnown_[index] && lightOn_[index] == enable) {
        return;
    }
    Flush();
    lightKnown_[index] = true;
    lightOn_[index] = enable;
    // Switching goes to GL at once and leaves lightsDirty_ alone: ApplyLights sends the parameters
    // of lights that are off too, so one switched on later already has them.
    Enable(GL_LIGHT0 + index, enable);
}

float GlBackend::AsFloat(std::uint32_t bits)
{
    float f;
    // Copies the bit pattern, as a cast would convert the number: 0x3F800000 gives 1.0f, not
    // 1065353216.0f. Copying bytes also keeps clear of C++'s aliasing rules.
    std::memcpy(&f, &bits, 4);
    return f;
}

void GlBackend::ApplyViewport()
{
    // The device counts y down from the top, GL up from the bottom. In a target 480 high, a
    // viewport at y 100 and 200 high starts at 480 - 100 - 200 = 180.
    SetGlViewport(viewport_.x, targetHeight_ - viewport_.y - viewport_.height, viewport_.width,
        viewport_.height);
    if (!depthRangeKnown_ || depthRange_[0] != viewport_.minZ || depthRange_[1] != viewport_.maxZ) {
        glDepthRange(viewport_.minZ, viewport_.maxZ);
        depthRange_[0] = viewport_.minZ;
        depthRange_[1] = viewport_.maxZ;
        depthRangeKnown_ = true;
    }
    // The projection holds a half-pixel shift worked out from the viewport's size (see
    // GlProjection), so it must be built again.
    transformsDirty_ = true;
}

void GlBackend::SetGlViewport(int x, int y, int w, int h)
{
    const int box[4] = { x, y, w, h };
    // Compares with the box GL really holds, not with viewport_, because screen-space draws put
    // the whole target here in between.
    if (viewportKnown_ && std::memcmp(box, glViewport_, sizeof box) == 0) {
        return;
    }
    glViewport(x, y, w, h);
    std::memcpy(glViewport_, box, sizeof box);
    viewportKnown_ = true;
}

// Loads a matrix into GL's projection or modelview unless it holds it already.
void GlBackend::LoadMatrix(GLenum which, const Matrix4 &m)
{
    // Slot 0 remembers the projection and slot 1 the modelview.
    const int i = which == GL_PROJECTION ? 0 : 1;
    if (matrixKnown_[i] && SameBytes(glMatrix_[i], m)) {
        return;
    }
    // The matrix mode is switched only when a load really follows. ForgetGlState sets it to 0,
    // which is neither mode, so the first load after that selects its own.
    if (matrixMode_ != which) {
        glMatrixMode(which);
        matrixMode_ = which;
    }
    glLoadMatrixf(m.m);
    glMatrix_[i] = m;
    matrixKnown_[i] = true;
}

// Pixel rows are kept bottom-up, so a shape's top edge on the screen is
// its upper edge in GL. Where an edge runs through pixel centres, the
// device keeps the pixels of the top edge and leaves those of the bottom
// edge to the shape below; GL, from its lower-left origin, does the
// opposite, which drew every shape one row low. With clip control the
// origin is upper-left, which flips that rule (and the winding GL sees),
// and the projections flip y back: the same pixels at the same places,
// with the device's rule for the shared edges.
Matrix4 GlBackend::ClipSpace(Matrix4 m) const
{
    if (flipsEdgeRule_) {
        // In a row-vector matrix these four elements make up the y column, everything that adds to
        // clip-space y. Negating them mirrors the picture top to bottom and leaves x, depth and w
        // alone.
        for (int i : { 1, 5, 9, 13 }) {
            m.m[i] = -m.m[i];
        }
    }
    return m;
}

GLenum GlBackend::FrontFace(GLenum kept) const
{
    // Mirroring y turns a clockwise triangle into a counter-clockwise one, so the winding to keep
    // is swapped along with it. ClipSpace and this must go by the same flag, or the wrong faces
    // are culled.
    return flipsEdgeRule_ ? (kept == GL_CW ? GL_CCW : GL_CW) : kept;
}

// The device's projection in GL terms: clip depth from 0..w to -w..w,
// then the half-pixel move that puts pixel centres on integers.
Matrix4 GlBackend::GlProjection(const Matrix4 &p) const
{
    Matrix4 z;
    // Gives z' = 2z - w: depth 0 becomes -w and depth w becomes w. Only two elements are set
    // because a fresh Matrix4 is the identity.
    z.m[10] = 2.0f;
    z.m[14] = -1.0f;
    Matrix4 half;
    // Clip space is two units wide, so 1 / width is half a pixel: 1/640 on a viewport 640 wide.
    // The y shift is negative as the device's y runs down. ClipSpace comes last so that this shift
    // is mirrored too.
    half.m[12] = 1.0f / static_cast<float>(viewport_.width);
    half.m[13] = -1.0f / static_cast<float>(viewport_.height);
    return ClipSpace(Mul(Mul(p, z), half));
}

void GlBackend::ApplyState(bool screen)
{
    // The two branches undo each other through flags: the screen branch overwrites the viewport
    // and matrices and marks them dirty, and the other restores them when it next runs.
    if (screen) {
        // Screen vertices: pixels of the render target with y down and
        // depth 0..1, never lit or fogged.
        Matrix4 p;
        float w = static_cast<float>(targetWidth_), h = static_cast<float>(targetHeight_);
        p.m[0] = 2.0f / w;
        p.m[5] = -2.0f / h;
        p.m[10] = 2.0f;
        // Pixel centres lie on whole numbers here. On a target 640 wide, x = 0 maps to 1/640 - 1,
        // which the viewport turns into 0.5, the centre of the leftmost pixel. The y line does the
        // same from the top edge.
        p.m[12] = (2.0f * 0.5f) / w - 1.0f;
        p.m[13] = 1.0f - (2.0f * 0.5f) / h;
        p.m[14] = -1.0f;
        // The viewport maps NDC over the viewport only; screen vertices
        // are relative to the whole target.
        SetGlViewport(0, 0, targetWidth_, targetHeight_);
        LoadMatrix(GL_PROJECTION, ClipSpace(p));
        LoadMatrix(GL_MODELVIEW, Matrix4 {});
        // Only GL's switches change; lighting_ and fog_ keep what the device was told for the
        // other branch to put back.
        SetCap(CapLighting, false);
        SetCap(CapFog, false);
        transformsDirty_ = true;
        viewportDirty_ = true;
    } else {
        SetCap(CapLighting, lighting_);
        SetCap(CapFog, fog_);
        // The order matters. ApplyViewport marks the transforms dirty, and ApplyLights leaves the
        // bare view matrix in the modelview and marks them too, so the matrices must be loaded
        // after both.
        if (viewportDirty_) {
            ApplyViewport();
            viewportDirty_ = false;
        }
        if (lightsDirty_ || materialDirty_) {
            ApplyLights();
        }
        if (transformsDirty_) {
            LoadMatrix(GL_PROJECTION, GlProjection(projection_));
            // GL has a single modelview, so world and view are multiplied, world first as the
            // row-vector order demands.
            LoadMatrix(GL_MODELVIEW, Mul(world_, view_));
            transformsDirty_ = false;
        }
    }
    ApplyStages();
}

void GlBackend::ApplyLights()
{
    if (materialDirty_) {
        const Material &m = material_;
        float d[4] = { m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a };
        float a[4] = { m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a };
        float s[4] = { m.specular.r, m.specular.g, m.specular.b, m.specular.a };
        float e[4] = { m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a };
        // Specular off is done by colour: black red, green and blue leave the highlight without
        // effect, while the material's own power still goes out.
        if (!specular_) {
            s[0] = s[1] = s[2] = 0;
        }
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, a);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
        // GL accepts a shininess of 0 to 128 and rejects anything else, keeping the old value; a
        // power of 200 is therefore sent as 128.
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS,
            m.power < 0         ? 0
                : m.power > 128 ? 128
                                : m.power);
        materialDirty_ = false;
    }
    if (lightsDirty_) {
        // Positions and directions are world space: GL takes them through
        // the modelview current when they are sent.
        LoadMatrix(GL_MODELVIEW, view_);
        for (int i = 0; i < MaxLights; i++) {
            const Light &l = lights_[i];
            GLenum id = GL_LIGHT0 + i;
            float d[4] = { l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a };
            float a[4] = { l.ambient.r, l.ambient.g, l.ambient.b, l.ambient.a };
            float s[4] = { l.specular.r, l.specular.g, l.specular.b, l.specular.a };
            if (!specular_) {
                s[0] = s[1] = s[2] = s[3] = 0;
            }
            glLightfv(id, GL_DIFFUSE, d);
            glLightfv(id, GL_AMBIENT, a);
            glLightfv(id, GL_SPECULAR, s);
            if (l.type == LightType::Directional) {
                // The device gives the way the light travels, GL wants the way towards the light,
                // with w = 0 for one infinitely far off. Light shining straight down, (0, -1, 0),
                // is sent as (0, 1, 0, 0).
                float p[4] = { -l.direction[0], -l.direction[1], -l.direction[2], 0.0f };
                glLightfv(id, GL_POSITION, p);
                // In GL 180 means no cone at all. It and the attenuation are sent even here,
                // because the same slot may have held a spot or point light before.
                glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
                glLightf(id, GL_LINEAR_ATTENUATION, 0.0f);
                glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
            } else {
                float p[4] = { l.position[0], l.position[1], l.position[2], 1.0f };
                glLightfv(id, GL_POSITION, p);
                float a0 = l.attenuation0, a1 = l.attenuation1, a2 = l.attenuation2;
                // GL divides the light by a0 + a1 * d + a2 * d * d. With all three zero that would
                // be a division by zero, so the light is made constant with distance instead.
                if (a0 == 0 && a1 == 0 && a2 == 0) {
                    a0 = 1.0f;
                }
                glLightf(id, GL_CONSTANT_ATTENUATION, a0);
                glLightf(id, GL_LINEAR_ATTENUATION, a1);
                glLightf(id, GL_QUADRATIC_ATTENUATION, a2);
                if (l.type == LightType::Spot) {
                    glLightfv(id, GL_SPOT_DIRECTION, l.direction);
                    // phi is the full angle of the cone in radians, GL's cutoff half of it in
                    // degrees: 1.5708 gives 45. Apart from the special 180, GL takes only 0 to 90,
                    // hence the clamp.
                    float cutoff = l.phi * 0.5f * 57.29578f;
                    glLightf(id, GL_SPOT_CUTOFF, cutoff > 90.0f ? 90.0f : cutoff < 0 ? 0 : cutoff);
                    glLightf(id, GL_SPOT_EXPONENT,
                        l.falloff < 0         ? 0
                            : l.falloff > 128 ? 128
                                              : l.falloff);
                } else {
                    glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                }
            }
        }
        lightsDirty_ = false;
        // The modelview now holds the view without the world matrix, so ApplyState has to load the
        // product again.
        transformsDirty_ = true;
    }
}

GLint GlBackend::Source(std::uint32_t arg)
{
    switch (arg) {
    case ArgTexture:
        return GL_TEXTURE;
    case ArgDiffuse:
        return GL_PRIMARY_COLOR;
    default:
        // The result of the stage before; on the first unit GL takes this to be the vertex colour.
        return GL_PREVIOUS;
    }
}

// Sets one half of a unit's combiner, colour or alpha as the three names passed in choose, on the
// active unit. The caller selects the unit and puts it in GL_COMBINE mode.
void GlBackend::Combine(
    GLenum mode, GLenum src0, GLenum src1, std::uint32_t op, std::uint32_t a1, std::uint32_t a2)
{
    switch (op) {
    case OpAdd:
        glTexEnvi(GL_TEXTURE_ENV, mode, GL_ADD);
        glTexEnvi(GL_TEXTURE_ENV, src0, Source(a1));
        glTexEnvi(GL_TEXTURE_ENV, src1, Source(a2));
        break;
    case OpModulate:
        glTexEnvi(GL_TEXTURE_ENV, mode, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, src0, Source(a1));
        glTexEnvi(GL_TEXTURE_ENV, src1, Source(a2));
        break;
    case OpSelectArg1:
        glTexEnvi(GL_TEXTURE_ENV, mode, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, src0, Source(a1));
        break;
    case OpSelectArg2:
        glTexEnvi(GL_TEXTURE_ENV, mode, GL_REPLACE);
        // GL_REPLACE reads only the first source, so the second argument is put there.
        glTexEnvi(GL_TEXTURE_ENV, src0, Source(a2));
        break;
    default:
        // An operation with no case of its own passes the previous stage's result through.
        glTexEnvi(GL_TEXTURE_ENV, mode, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, src0, GL_PREVIOUS);
        break;
    }
}

void GlBackend::ActiveUnit(int unit)
{
    // Texture binding, enabling and the combiner act on GL's active unit, so every such call in
    // ApplyStages is preceded by this one.
    if (activeUnit_ != unit) {
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        activeUnit_ = unit;
    }
}

// The stage cascade: a stage with colour operation "disable" ends it; a
// stage without a texture passes the colour on. Only what differs from
// the GL state in force is sent.
void GlBackend::ApplyStages()
{
    // Clean stages can be skipped only when no system-memory picture is bound, since those are
    // uploaded again each time.
    if (!stagesDirty_ && !boundMemory_[0] && !boundMemory_[1]) {
        return;
    }
    // Once false it stays false, so a disabled stage also switches off the stages after it, even
    // those with a texture bound.
    bool alive = true;
    for (int s = 0; s < MaxStages; s++) {
        Stage &st = stages_[s];
        if (st.colorOp == OpDisable) {
            alive = false;
        }
        bool has = boundTexture_[s] != 0 || boundMemory_[s];
        bool on = alive && has;
        if (unitEnabled_[s] != int(on)) {
            ActiveUnit(s);
            Enable(GL_TEXTURE_2D, on);
            unitEnabled_[s] = int(on);
        }
        if (!on) {
            // A unit that is off keeps its binding and combiner as remembered, and they are
            // compared again once it is on.
            continue;
        }
        GLuint name = 0;
        TexParams *params = nullptr;
        if (boundMemory_[s]) {
            // Textures in system memory show the picture's pixels as they
            // are now, so they go up at every draw.
            name = stageScratch_[s];
            ActiveUnit(s);
            glBindTexture(GL_TEXTURE_2D, name);
            unitTexture_[s] = name;
            UploadTo(memory_[s], true);
            params = &scratchParams_[s];
        } else if (Object *o = Find(boundTexture_[s])) {
            // A handle that Find does not know leaves name at 0 and params null: texture 0 is
            // bound and no filter or wrap mode is sent.
            name = o->texture;
            params = &o->params;
        }
        if (unitTexture_[s] != name) {
            ActiveUnit(s);
            glBindTexture(GL_TEXTURE_2D, name);
            unitTexture_[s] = name;
        }
        // Filter and wrap modes belong to the GL texture, not the unit, so the remembered values
        // travel with the object. One texture used with different filters in turn gets them sent
        // at each change.
        if (params) {
            const TexParams want = {
                st.magFilter == FilterLinear ? GL_LINEAR : GL_NEAREST,
                st.minFilter == FilterLinear ? GL_LINEAR : GL_NEAREST,
                st.addressU == AddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT,
                st.addressV == AddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT,
            };
            // The names stand in the order of the values in want; the loop pairs them by index.
            const GLenum names[4] = { GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER,
                GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T };
            for (int i = 0; i < 4; i++) {
                if (params->value[i] != want.value[i]) {
                    ActiveUnit(s);
                    glTexParameteri(GL_TEXTURE_2D, names[i], want.value[i]);
                    params->value[i] = want.value[i];
                }
            }
        }
        // GL's combiner has no "off" for alpha alone. Selecting a second argument of ArgCurrent
        // has the same effect: the alpha of the stage before passes through unchanged.
        const std::uint32_t alphaOp = st.alphaOp == OpDisable ? OpSelectArg2 : st.alphaOp;
        const std::uint32_t alphaArg2 = st.alphaOp == OpDisable ? ArgCurrent : st.alphaArg2;
        const std::uint32_t env[6]
            = { st.colorOp, st.colorArg1, st.colorArg2, alphaOp, st.alphaArg1, alphaArg2 };
        // The comparison uses the values after that substitution, so a change to an alpha argument
        // the substitution hides sends nothing.
        if (!envKnown_[s] || std::memcmp(env, env_[s], sizeof env) != 0) {
            ActiveUnit(s);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            Combine(GL_COMBINE_RGB, GL_SRC0_RGB, GL_SRC1_RGB, env[0], env[1], env[2]);
            Combine(GL_COMBINE_ALPHA, GL_SRC0_ALPHA, GL_SRC1_ALPHA, env[3], env[4], env[5]);
            std::memcpy(env_[s], env, sizeof env);
            envKnown_[s] = true;
        }
    }
    stagesDirty_ = false;
}

// Every remembered GL value becomes unknown, so that the next use sends it.
void GlBackend::ForgetGlState()
{
    for (int i = 0; i < RenderStateCount; i++) {
        stateKnown_[i] = false;
    }
    for (int &c : caps_) {
        // Switches are remembered as 0 or 1, so -1 equals neither and the next SetCap always
        // reaches GL.
        c = -1;
    }
    for (int s = 0; s < MaxStages; s++) {
        unitEnabled_[s] = -1;
        // 0 is a real binding, "no texture", so the unknown state needs a value no lookup is
        // expected to give.
        unitTexture_[s] = ~0u;
        envKnown_[s] = false;
        scratchParams_[s] = TexParams {};
    }
    // Each surface's own record of filter and wrap modes is dropped too, not just those of the
    // scratch textures.
    for (auto &[h, o] : objects_) {
        o.params = TexParams {};
    }
    for (bool &k : lightKnown_) {
        k = false;
    }
    activeUnit_ = -1;
    matrixKnown_[0] = matrixKnown_[1] = false;
    matrixMode_ = 0;
    viewportKnown_ = depthRangeKnown_ = false;
    layoutKnown_ = false;
    streamBound_ = false;
    currentColorWhite_ = currentNormalZero_ = false;
    stagesDirty_ = true;
}

void GlBackend::SetCap(CapIndex i, bool on)
{
    // Indexed by CapIndex: this table and that enum must keep the same order, or a switch would
    // change the wrong capability.
    static constexpr GLenum names[CapCount] = { GL_LIGHTING, GL_FOG, GL_BLEND, GL_ALPHA_TEST,
        GL_DEPTH_TEST, GL_CULL_FACE, GL_DITHER, GL_NORMALIZE, GL_COLOR_MATERIAL };
    if (caps_[i] != int(on)) {
        Enable(names[i], on);
        caps_[i] = int(on);
    }
}

} // namespace platform::gfx::detail
