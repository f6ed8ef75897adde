// Inside the OpenGL backend: the class its files share (see gl_backend.cpp
// for the conventions it keeps), the entry points past OpenGL 1.1 and the
// small conversions more than one of its files needs.
#pragma once

#include "platform/gfx/backend.h"
#include "platform/gfx/pacing.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::gfx::detail {

// Entry points past OpenGL 1.1, looked up from the driver.
struct Gl {
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    void(APIENTRY *ClientActiveTexture)(GLenum);
    PFNGLPROVOKINGVERTEXPROC ProvokingVertex;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLDELETEBUFFERSPROC DeleteBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    void(APIENTRY *ClipControl)(GLenum, GLenum);
    PFNGLGENQUERIESPROC GenQueries;
    PFNGLDELETEQUERIESPROC DeleteQueries;
    PFNGLBEGINQUERYPROC BeginQuery;
    PFNGLENDQUERYPROC EndQuery;
    PFNGLGETQUERYOBJECTUIVPROC GetQueryObjectuiv;
};

// Row-vector product a * b (a applied first).
Matrix4 Mul(const Matrix4 &a, const Matrix4 &b);
// A colour 0xAARRGGBB as GL takes it: red, green, blue, alpha in 0..1.
void Argb(std::uint32_t argb, float out[4]);
void Enable(GLenum cap, bool on);

class GlBackend final : public Backend {
public:
    ~GlBackend() override { Detach(); }
    BackendKind Kind() const override { return BackendKind::OpenGL; }
    std::uint64_t DrawsSent() const override { return draws_; }

    // The context on the window (gl_backend.cpp)
    bool Attach(window::Window *w, Profile &profile) override;
    void Detach() override;

    // Display modes and presentation, with the scaled full screen (gl_present.cpp)
    bool SwitchMode(int width, int height, int) override;
    void RestoreMode() override;
    void Present(Handle front, const GammaRamp *ramp, std::vector<std::uint32_t> *capture, int &cw,
        int &ch) override;

    // Surfaces, depth buffers and textures (gl_textures.cpp)
    Handle CreateTarget(int width, int height, int bits) override;
    Handle CreateWindowTarget(int width, int height, int bits) override;
    Handle CreateDepth(int width, int height, int bits) override;
    Handle CreateTexture(int width, int height, const PixelFormat &format) override;
    void AttachDepth(Handle target, Handle depth) override;
    void Destroy(Handle handle) override;
    void FillMarker(Handle handle) override;
    void Copy(Handle dst, const Rect &d, Handle src, const Rect &s) override;
    void Upload(Handle dst, const Rect &d, const MemoryImage &src, const Rect &s) override;
    void Download(const MemoryImage &dst, const Rect &d, Handle src, const Rect &s) override;
    void LoadTexture(Handle texture, const MemoryImage &src) override;

    // The device state and what GL holds of it (gl_state.cpp)
    void ResetDeviceState() override;
    void BindTarget(Handle target, int width, int height) override;
    void SetViewport(const Viewport &v) override;
    void SetTransform(TransformKind kind, const Matrix4 &m) override;
    void SetRenderState(RenderState s, std::uint32_t v) override;
    void SetStageState(int stage, StageState s, std::uint32_t v) override;
    void SetTexture(int stage, Handle texture, const MemoryImage *memory) override;
    void SetMaterial(const Material &m) override;
    void SetLight(int index, const Light &light) override;
    void LightEnable(int index, bool enable) override;

    // Clearing and drawing, with the batches of joined draws (gl_draw.cpp)
    void Clear(std::uint32_t flags, std::uint32_t argb, float z) override;
    void Draw(Primitive type, std::uint32_t fvf, const void *vertices, int vertexCount,
        const std::uint16_t *indices, int indexCount) override;

    // Reading pixels back and counting them (gl_queries.cpp)
    bool Read(Handle handle, std::vector<std::uint32_t> &argb, int &width, int &height) override;
    void Baseline(float red, float green, float blue) override;
    std::uint64_t CountFill(bool start) override;

private:
    struct Stage {
        std::uint32_t colorOp = OpDisable, colorArg1 = ArgTexture, colorArg2 = ArgCurrent;
        std::uint32_t alphaOp = OpDisable, alphaArg1 = ArgTexture, alphaArg2 = ArgCurrent;
        std::uint32_t magFilter = FilterPoint, minFilter = FilterPoint;
        std::uint32_t addressU = AddressWrap, addressV = AddressWrap;
        std::uint32_t texCoordIndex = 0;
        bool operator==(const Stage &) const = default;
    };

    // Draws in a row that differ in nothing but the world matrix go to GL as
    // one: unlit, unfogged 3-D draws without system-memory textures (the
    // heads-up display's shapes and text, the effects) are kept, their
    // positions taken to view space here, until a state changes or anything
    // else reaches the backend. A batch of one draw goes as it came.
    struct Joined {
        int draws = 0;
        std::uint32_t fvf = 0;
        bool lines = false;
        // The stages and textures of its draws.
        Stage stages[MaxStages];
        Handle textures[MaxStages] = {};
        // The first draw as asked, until a second one joins it.
        Primitive firstType = Primitive::TriangleList;
        std::vector<std::uint8_t> firstVertices;
        std::vector<std::uint16_t> firstIndices;
        Matrix4 firstWorld;
        // All of them, in view space, as indexed lists.
        std::vector<std::uint8_t> vertices;
        std::vector<std::uint16_t> indices;
    };

    // A texture's filters and addressing as GL holds them (0: not known).
    struct TexParams {
        GLint value[4] = {}; // magnification, minification, wrap s, wrap t
    };

    struct Object {
        TexParams params;
        int width = 0, height = 0;
        bool topDown = false; // row 0 at the top (textures)
        bool isDepth = false;
        bool isWindow = false; // the window's own framebuffer (frame-buffer object 0)
        GLuint fbo = 0, color = 0, depth = 0, texture = 0;
        Handle attachedDepth = 0; // targets: their depth buffer
        bool depthKnown = false;  // depth buffers: every pixel holds depthValue
        float depthValue = 1.0f;
    };

    enum CapIndex {
        CapLighting,
        CapFog,
        CapBlend,
        CapAlphaTest,
        CapDepthTest,
        CapCullFace,
        CapDither,
        CapNormalize,
        CapColorMaterial,
        CapCount
    };

    static constexpr int RenderStateCount = static_cast<int>(RenderState::Count);

    static Gl gl; // the entry points, for every backend: one driver a process
    static bool LoadEntryPoints();

    // The context on the window (gl_backend.cpp)
    static void ParseVersion(const std::string &version, DeviceIdentifier &id);

    // Display modes and presentation, with the scaled full screen (gl_present.cpp)
    void SetVerticalBlankWait();
    int RefreshRate() const;
    void ToWindow(GLuint fbo, int w, int h, int dw, int dh, std::vector<std::uint32_t> *&capture,
        int &cw, int &ch);
    void Stretch(GLuint fbo, int w, int h, int dw, int dh);
    bool KeptStretch(int pw, int ph);
    void ReadRows(GLuint fbo, int y0, int w, int h, std::vector<std::uint32_t> &out);
    void Swap(std::vector<std::uint32_t> *capture, int &cw, int &ch, int dh, int w, int h);

    // Surfaces, depth buffers and textures (gl_textures.cpp)
    Handle Add(const Object &o);
    Object *Find(Handle h);
    void Free(Object &o);
    bool Fbo(Object &o);
    void ClearDepthOf(Object &z, float value);
    Object *TargetDepth();
    Object &ScratchTarget(int w, int h);
    static void Rows(const Object &o, const Rect &r, int &y0, int &y1);
    void Blit(Object &dst, const Rect &d, Object &src, const Rect &s);
    void UploadTo(const MemoryImage &src, bool whole);
    void RebindTarget();
    void BindOnUnit0(GLuint name);

    // The device state and what GL holds of it (gl_state.cpp)
    static float AsFloat(std::uint32_t bits);
    void ApplyViewport();
    void SetGlViewport(int x, int y, int w, int h);
    void LoadMatrix(GLenum which, const Matrix4 &m);
    Matrix4 ClipSpace(Matrix4 m) const;
    GLenum FrontFace(GLenum kept) const;
    Matrix4 GlProjection(const Matrix4 &p) const;
    void ApplyState(bool screen);
    void ApplyLights();
    static GLint Source(std::uint32_t arg);
    static void Combine(GLenum mode, GLenum src0, GLenum src1, std::uint32_t op, std::uint32_t a1,
        std::uint32_t a2);
    void ActiveUnit(int unit);
    void ApplyStages();
    void ForgetGlState();
    void SetCap(CapIndex i, bool on);

    // Clearing and drawing, with the batches of joined draws (gl_draw.cpp)
    void DrawNow(Primitive type, std::uint32_t fvf, const void *vertices, int vertexCount,
        const std::uint16_t *indices, int indexCount, bool joined);
    bool Joinable(std::uint32_t fvf) const;
    static bool IsLines(Primitive type);
    void Join(Primitive type, std::uint32_t fvf, const std::uint8_t *v, int count,
        const std::uint16_t *idx, int nidx);
    bool SameStages() const;
    static bool Affine(const Matrix4 &m);
    void Append(Primitive type, const std::uint8_t *v, int count, const std::uint16_t *idx,
        int nidx, const Matrix4 &mv);
    void Flush();
    void ApplyLayout(std::uint32_t fvf, bool screen);

    bool WindowAlive() const { return window_ && SDL_GetWindowFromID(windowId_) == window_; }

    template <typename T> static bool SameBytes(const T &a, const T &b)
    {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    SDL_Window *window_ = nullptr;
    window::Window *owner_ = nullptr;
    bool scaled_ = false;                // full screen on a desktop of another size
    int modeWidth_ = 0, modeHeight_ = 0; // the picture's size in full screen
    Uint32 windowId_ = 0;
    SDL_GLContext context_ = nullptr;
    bool switched_ = false;
    std::unordered_map<Handle, Object> objects_;
    Handle next_ = 0;
    GLuint scratchFbo_ = 0, scratchTexture_ = 0;
    GLuint streamBuffer_ = 0; // the vertices of the draw in progress
    GLuint stageScratch_[MaxStages] = {};
    std::vector<std::uint32_t> gammaPixels_;
    bool scratchTarget_ = false;
    Object scratchTargetObject_;
    Handle windowTarget_ = 0; // the surface drawn straight into the window, if any
    int windowDepthBits_ = 0; // of the window's own frame buffer
    // The scaled full screen's last picture (rows from the bottom, as GL
    // reads them) and its stretch, which the next present mends (see Stretch).
    std::vector<std::uint32_t> lastPicture_, picture_;
    Object stretched_;
    bool stretchedKept_ = false; // stretched_ holds lastPicture_ stretched
    int keptWidth_ = 0;          // lastPicture_'s

    Handle target_ = 0;
    int targetWidth_ = 0, targetHeight_ = 0;
    Viewport viewport_;
    bool viewportDirty_ = false;
    Matrix4 world_, view_, projection_;
    bool transformsDirty_ = true;
    bool zEnable_ = true;
    bool lighting_ = true, fog_ = false, zWrite_ = true, specular_ = false, colorVertex_ = true;
    std::uint32_t srcBlend_ = BlendOne, dstBlend_ = BlendZero;
    std::uint32_t alphaRef_ = 0, alphaFunc_ = CmpAlways;
    Stage stages_[MaxStages];
    bool stagesDirty_ = true;
    Handle boundTexture_[MaxStages] = {};
    bool boundMemory_[MaxStages] = {};
    MemoryImage memory_[MaxStages];
    Material material_;
    bool materialDirty_ = true;
    Light lights_[MaxLights];
    bool lightOn_[MaxLights] = {};
    bool lightsDirty_ = true;

    // What GL holds now, as far as this backend set it (-1, ~0 or not known:
    // unknown, sent at the next use).
    bool stateKnown_[RenderStateCount] = {};
    std::uint32_t stateValue_[RenderStateCount] = {};
    int caps_[CapCount] = {};
    int activeUnit_ = -1;
    int unitEnabled_[MaxStages] = { -1, -1 };
    GLuint unitTexture_[MaxStages] = { ~0u, ~0u };
    TexParams scratchParams_[MaxStages];
    bool envKnown_[MaxStages] = {};
    std::uint32_t env_[MaxStages][6] = {};
    bool lightKnown_[MaxLights] = {};
    Matrix4 glMatrix_[2]; // projection, modelview
    bool matrixKnown_[2] = {};
    GLenum matrixMode_ = 0;
    int glViewport_[4] = {};
    bool viewportKnown_ = false;
    double depthRange_[2] = {};
    bool depthRangeKnown_ = false;
    std::uint32_t layout_[3] = {};
    bool layoutKnown_ = false;
    bool streamBound_ = false;
    bool flipsEdgeRule_ = false; // see ClipSpace
    bool currentColorWhite_ = false, currentNormalZero_ = false;
    Joined joined_;
    std::uint64_t draws_ = 0;
    GLuint fillQuery_ = 0; // the benchmarks' pixel count
    bool counting_ = false;
    std::unique_ptr<PresentPacer> pacer_; // where presents do not wait for the vertical blank
};

} // namespace platform::gfx::detail
