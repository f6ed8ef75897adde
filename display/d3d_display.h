// The display on the graphics layer: driver and mode choice, the primary,
// back and depth surfaces, the 3-D device with its fallback order, the
// capability report, viewport and projection, 2-D mode, camera and shake,
// the frame, surface loss and restore, and the gamma-ramp fade. It also
// holds the material and texture caches, the render-state cache and the
// lights that the drawing operations use.
#pragma once

#include "display/bitmap.h"
#include "display/display.h"
#include "platform/gfx/gfx.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DisplayListData;
class D3DListData;
struct IndexGroup;

class D3DDisplay : public Display {
public:
    static constexpr int CacheSlots = 256; // slot 0 reserved: no material, no texture
    static constexpr int DynamicVertices = 1024;

    struct MaterialEntry {
        char Name[32] = {};
        std::uint16_t References = 0;
        std::uint16_t Unlit = 0;
        platform::gfx::Material DeviceMaterial;
        std::uint16_t Texture0 = 0, Texture1 = 0;
    };

    struct TextureEntry {
        char Name[32] = {};
        std::uint16_t References = 0;
        std::uint16_t Reserved = 0;
        platform::gfx::Surface *Video = nullptr;
        platform::gfx::Surface *System = nullptr;
        TextureEntry *Next = nullptr, *Previous = nullptr; // least recently used first
        std::uint8_t Blend = 0;
    };

    D3DDisplay();
    ~D3DDisplay() override;

    // The device part.
    bool BeginScene(bool clearTarget) override;
    bool EndScene() override;
    bool Refresh() override;
    void SetDepthRange(float nearPlane, float farPlane) override;
    void SetFieldOfView(float angle) override;
    bool SetCamera(const Matrix &view) override;
    Matrix GetCamera() override { return CameraMatrix; }
    bool Set2D(bool on) override;
    bool IsHardware() override { return HardwareDevice; }
    bool IsTnL() override { return TnLDevice; }
    bool CanRenderWindowed() override;
    int GetErrorStage() override { return ErrorStage; }
    int GetErrorCode() override { return ErrorCode; }
    bool FlipToGDI() override;
    bool Create() override;
    bool Recreate() override;
    void Release() override;
    void SetFade(float level) override;
    void SetShake(const Quaternion &rotation) override { ShakeRotation = rotation; }

    // Caches, render states and lights.
    std::uint16_t LinkMaterial(Material &material) override;
    void UnlinkMaterial(Material &material) override;
    void UpdateMaterial(Material &material) override;
    void UpdateTexture0(Material &material) override;
    void UpdateTexture1(Material &material) override;
    void UpdateTexture(Bitmap &bitmap) override;
    void ReleaseVideoTextures() override;
    void SetClearColor(const ::Color &color) override;
    void SetSolid(bool solid) override;
    void SetZTest(bool on) override;
    void SetZWrite(bool on) override;
    void SetZAlways(bool on) override;
    void SetAlphaTest(bool on) override;
    void SetAlphaBlend(bool on) override;
    void SetShadeMode(int mode) override;
    void SetCullMode(int mode) override;
    void SetLighting(bool on) override;
    void SetSpecular(bool on) override;
    void SetFiltering(bool stage0, bool stage1) override;
    void SetStages(bool stage0, bool stage1) override;
    void SetClamp(bool stage0, bool stage1) override;
    void SetDither(bool on) override;
    void SetFog(bool on) override;
    void SetFogColor(const Vec3 &rgb) override;
    void SetFogRange(float start, float end) override;
    void SetAmbient(const ::Color &color) override;
    void EnableLight(int index, bool on) override;
    void SetLightType(int index, int kind) override;
    void SetLightPosition(int index, const Vec3 &position) override;
    void SetLightDirection(int index, const Vec3 &direction) override;
    void SetLightDiffuse(int index, const ::Color &color) override;
    void SetLightSpecular(int index, const ::Color &color) override;
    void SetLightRange(int index, float range) override;
    void SetLightCone(int index, float inner, float outer) override;

    // Bitmaps, fonts and effect data.
    bool LoadBitmap(SurfaceBitmap &bitmap) override;
    void UnloadBitmap(SurfaceBitmap &bitmap) override;
    bool LinkFont(Font &font) override;
    void UnlinkFont(Font &font) override;
    bool AttachParticleData(ParticleEmitter &emitter) override;
    void DetachParticleData(ParticleEmitter &emitter) override;
    bool AttachFragmentData(FragmentEmitter &emitter) override;
    void DetachFragmentData(FragmentEmitter &emitter) override;
    bool AttachLazerData(Lazer &lazer) override;
    void DetachLazerData(Lazer &lazer) override;

    // Display lists.
    bool BuildDisplayList(Mesh &mesh, Group *group, bool hardware) override;
    void RebuildDisplayList(Mesh &mesh, Group *group) override;
    void FreeDisplayList(Mesh &mesh, Group *group) override;
    bool DrawDisplayList(Group &group) override;
    void BeginSortedDraws() override;
    void EndSortedDraws() override;
    bool LockDisplayList(Group &group) override;
    void SetVertexPosition(int index, const Vec3 &position) override;
    void SetVertexNormal(int index, const Vec3 &normal) override;
    void SetVertexUV0(int index, float u, float v) override;
    void SetVertexUV1(int index, float u, float v) override;
    void SetVertexColor(int index, std::uint32_t argb) override;
    void UnlockDisplayList() override;

    // Immediate drawing and effects.
    bool DrawParticles(ParticleEmitter &emitter) override;
    bool DrawFragments(FragmentEmitter &emitter) override;
    bool DrawGlows(Glow &glow) override;
    bool DrawLazers(Lazer &lazer) override;
    // Makes every particle emitter's vertex buffer again (after a surface loss).
    void RemakeEffectData();
    void DrawText(const char *text, float x, float y) override;
    void DrawText2D(const char *text, float x, float y) override;
    const char *MeasureText(const char *text, Vec3 &extent) override;
    const char *MeasureText2D(const char *text, float &width, float &height) override;
    void DrawLine(const Vec3 &from, const Vec3 &to) override;
    void DrawLine2D(const Vec2 &from, const Vec2 &to) override;
    void DrawLines(const Vec3 *points, int segments) override;
    void DrawLines2D(const Vec2 *points, int segments) override;
    void DrawLineStrip(const Vec3 *points, int count) override;
    void DrawLineStrip2D(const Vec2 *points, int count) override;
    void ReservedDraw(float a, float b, float c, float d) override;
    void DrawThickLine2D(const Vec2 *points, int count, float width, bool roundCaps) override;
    void FillRect2D(const Vec2 &corner0, const Vec2 &corner1) override;
    void Blit(const Vec2 &corner0, const Vec2 &corner1) override;
    void Blat(const Vec2 &corner0, const Vec2 &corner1) override;
    void BlatDrawn(const Vec2 &corner0, const Vec2 &corner1) override;
    void BlitVeiled(const Vec2 &corner0, const Vec2 &corner1, float veil) override;
    void DrawFan(const Vec3 *points, int count) override;
    void ProjectPoints(Vec3 *points, int count) override;
    float ProjectPoint(const Vec3 &in, Vec3 &out) override;
    Matrix GetScreenMatrix() override;

    // Draws now what the display has put off: 2-D text is gathered into one
    // batch per font texture and style, drawn before anything else reaches
    // the graphics layer. Callers of the layer never need this.
    void FlushDrawing();

    // A 2-D text line at a whole pixel, unscaled, in a font whose glyph
    // rectangles are one texel a pixel, is drawn as a few quads from one
    // shared texture that holds its glyphs' texels side by side: the same
    // pixels for far fewer triangles. The texture holds this many bytes at
    // most; 0 draws every line glyph by glyph.
    static constexpr std::size_t DefaultLineCacheBytes = 4u << 20;
    void SetLineCacheLimit(std::size_t bytes);
    // Lines held in that texture now.
    int CachedLineCount() const;

    // The layer's objects, for the movie player and the tests; null while
    // there is no device.
    platform::gfx::Graphics *DirectDraw() const { return DD; }
    platform::gfx::Surface *PrimarySurface() const { return Primary; }
    platform::gfx::Surface *BackBuffer() const { return Back; }
    platform::gfx::Surface *DepthBuffer() const { return ZBuffer; }
    platform::gfx::Device *Device3D() const { return Device; }
    platform::gfx::VertexBuffer *DynamicVertexBuffer() const { return DynamicVB; }
    const Matrix &ProjectionMatrix() const { return Projection; }
    const Matrix &ViewMatrix() const { return View; }
    const MatrixStack &ScreenStack() const { return Screen; }
    bool In2D() const { return Is2D; }
    const MaterialEntry &MaterialSlot(int slot) const { return Materials[slot]; }
    const TextureEntry &TextureSlot(int slot) const { return Textures[slot]; }

    // Texture cache (also used by the drawing operations).
    std::uint16_t LinkTexture(Bitmap &bitmap);
    void UnlinkTexture(std::uint16_t slot);
    void PromoteTexture(std::uint16_t slot, int stage);
    platform::gfx::Surface *MakeTextureSurface(Bitmap &bitmap);
    int ChooseTextureFormat(int code);
    // Whether a StateMask clamps stage 0's texture coordinates (or wraps them).
    static bool ClampsStage0(std::uint16_t mask);
    // Puts a saved StateMask back (fog excepted).
    void ApplyStateMask(std::uint16_t mask);
    std::uint16_t GetStateMask() const { return StateMask; }
    platform::gfx::Surface *BoundStageSurface(int stage) const { return BoundSurface[stage]; }

protected:
    bool SetMode();
    void SetWindowStyle();
    void SetWindowedStyle();
    void RestoreDisplayMode();
    bool CreateSurfaces();
    void ReleaseSurfaces();
    bool CreateZBuffer();
    void ReleaseZBuffer();
    bool SetupViewport();
    void SetDefaultStates();
    // Restores the primary, back and depth surfaces (with a log line for
    // each that fails).
    bool RestoreSurfaces();
    // A loss seen at the start of a frame, at its presentation or at a
    // repaint: the surfaces, then everything else in video memory made again
    // as after a loss seen mid-frame, so that no stale vertex buffer or
    // texture is drawn.
    bool RestoreLost();
    // A loss seen mid-frame: every surface restored, or made again for a
    // changed mode.
    bool RestoreAll();
    // After either restore: the effects' vertex buffers, then the listener.
    void RemakeVideoData();
    void FlushWorld();
    bool CreateDeviceInOrder(bool withStage);
    bool ReadDeviceCaps(bool report);
    void ReleaseDevice();
    void ClearCaches();
    void RebuildScreenStack(int levels, const Matrix &projection, const Matrix &view);
    bool SendTransform(platform::gfx::TransformKind kind, const Matrix &m);
    bool Fail(int stage, platform::gfx::Result code, const char *format);

    static bool EnumDDraw(
        const platform::gfx::Guid *guid, const char *description, const char *name, void *context);
    static bool EnumZBuffer(const platform::gfx::PixelFormat &format, void *context);
    static bool EnumTextureFormat(const platform::gfx::PixelFormat &format, void *context);
    static bool EnumDisplayMode(const platform::gfx::SurfaceDesc &desc, void *context);

    platform::gfx::Graphics *DD = nullptr;
    platform::gfx::Surface *Primary = nullptr;
    platform::gfx::Surface *Back = nullptr;
    platform::gfx::Surface *ZBuffer = nullptr;
    platform::gfx::PixelFormat BackFormat;
    platform::gfx::Clipper *Clipper = nullptr;
    platform::gfx::DrawCaps DDCaps;
    platform::gfx::Graphics3D *D3D = nullptr;
    platform::gfx::Device *Device = nullptr;
    platform::gfx::DeviceDesc DeviceDesc;
    platform::gfx::Viewport ViewportDesc { 0, 0, 640, 480, 0.01f, 1.0f };
    platform::gfx::GammaControl *Gamma = nullptr;
    platform::gfx::VertexBuffer *DynamicVB = nullptr;
    int ErrorStage = 0;
    int ErrorCode = 0;

    Matrix Projection, View, CameraMatrix;
    bool Is2D = false;
    Quaternion ShakeRotation;
    bool ScreenStale = true;
    MatrixStack Screen;            // viewport, projection, view and world levels
    float FieldOfViewScale = 2.0f; // the projection's vertical scale: tan(half angle) = 1/2
    bool NormalizeSent = false;

    MaterialEntry Materials[CacheSlots];
    TextureEntry Textures[CacheSlots];
    TextureEntry *LruHead = nullptr, *LruTail = nullptr;
    std::uint16_t StateMask = 0;
    int CullMode = 2, ShadeMode = 1;
    bool Stage0Enabled = true, Stage1Enabled = true;
    std::uint8_t CurrentBlend = 0;
    std::uint16_t CurrentMaterial = 0, CurrentTexture0 = 0, CurrentTexture1 = 0;
    std::uint32_t ClearColor = 0;

    platform::gfx::Light Lights[8];
    // Cache helpers.
    bool SetMaskState(std::uint16_t bit, bool on);
    void SendLight(int index);
    void CopyColors(MaterialEntry &entry, const Material &material);
    void ReloadVideoCopy(TextureEntry &entry, const char *format);
    int FindTexture(const char *key) const;
    void LruRemove(TextureEntry &entry);
    void LruAppend(TextureEntry &entry);
    void BindStage(int stage, platform::gfx::Surface *surface);
    void ForgetBinding(platform::gfx::Surface *surface);
    // who: the operation named in the log lines.
    void MakeVideoCopy(TextureEntry &entry, const char *who = "PromoteTexture");
    // A lost video copy restored and loaded again from the system surface,
    // or released when either fails.
    void RestoreVideoCopy(TextureEntry &entry, const char *who);
    // The entry becomes the most recently used.
    void LruTouch(TextureEntry &entry);
    // Binds the entry's video copy (made or restored as needed) or its
    // system surface.
    void BindEntry(TextureEntry &entry, int stage);
    platform::gfx::Surface *BoundSurface[2] = {};     // what each stage really holds
    const Bitmap *SlotOwner[CacheSlots] = {};         // bitmap whose pixels a shared surface shows
    std::vector<std::uint8_t> SlotPixels[CacheSlots]; // the slot's own copy once the owner left
    // Display lists.
    bool BuildGroupList(Mesh &mesh, Group &group, bool hardware);
    bool FillSystemBuffer(D3DListData &data, const Mesh &mesh, const std::vector<int> &meshOf);
    void MakeHardwareCopy(D3DListData &data, bool again);
    float *LockedVertex(int index, int component);
    void DrawIndexGroup(const D3DListData &data, const IndexGroup &g, std::uint16_t mask);
    // The display lists' draws kept between BeginSortedDraws and EndSortedDraws.
    struct HeldDraw {
        const D3DListData *data;
        const IndexGroup *group;
        Matrix world;
        std::uint16_t mask; // StateMask when it came
        bool scaled;        // the world matrix carries a scale
        float distance;     // squared, from the eye; found when they are sent
    };
    std::vector<HeldDraw> Held;
    bool Sorting = false;
    DisplayListData *LockedList = nullptr; // the list LockDisplayList opened
    float *LockedVertices = nullptr;
    // Immediate drawing: fixed arrays, no allocation while drawing.
    struct Vertex3D {
        float x = 0, y = 0, z = 0;
        std::uint32_t color = 0xFFFFFFFF;
        float u = 0, v = 0;
    };
    struct Vertex2D {
        float x = 0, y = 0, z = 0, rhw = 1.0f;
        std::uint32_t color = 0xFFFFFFFF;
        float u = 0, v = 0;
    };
    void InitDrawArrays();
    void UnbindStages();
    void Draw3D(platform::gfx::Primitive type, const Vec3 *points, int count, int batch);
    void Draw2D(platform::gfx::Primitive type, const Vec2 *points, int count, int batch);
    void PrepareText(bool screen);
    // 2-D text waiting to be drawn: the device holds the text's states while
    // StateMask keeps the callers' ones, which the device gets back once the
    // batch is drawn.
    struct LinePiece;
    // Quads of the batch that sample one texture: the font's, or the lines'.
    struct TextRun {
        bool lines = false;
        int first = 0, quads = 0;
    };
    struct TextBatch {
        bool open = false;
        std::uint16_t textureSlot = 0;
        int style = 0;
        std::uint16_t textMask = 0, callerMask = 0;
        int quads = 0;
        bool lines = false; // the font's texture is bound: lines may be drawn from theirs
        std::vector<TextRun> runs;
    };
    static constexpr int MaxBatchQuads = 4096;
    static void RunTextBatch(void *display);
    void OpenTextBatch();
    void DrawTextBatch();
    void BindFontOfBatch();
    void DiscardTextBatch();
    TextBatch Batch;
    std::vector<Vertex2D> BatchVertices;     // 4 a quad
    std::vector<std::uint16_t> BatchIndices; // quad i as in QuadIndices
    // A line found in the lines' texture: its pieces, or none to draw it
    // glyph by glyph.
    struct LineFound {
        const LinePiece *pieces = nullptr;
        int count = 0;
    };
    void DrawTextPasses(const char *text, float x, float y, bool screen, LineFound line);
    void TextPass(const char *text, float x, float y, float z, std::uint32_t color, bool screen,
        LineFound line);
    // The lines' texture (text_lines.cpp): runs of glyphs whose texels can lie
    // side by side, each drawn as one quad. Lines go in as they are drawn and
    // all leave at once when it is full.
    struct LinePiece {
        float x = 0, y = 0, width = 0, height = 0; // from the line's corner, in pixels
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    };
    struct LineEntry {
        std::uint64_t hash = 0;
        std::uint32_t keyAt = 0, keyLength = 0;
        int first = 0, count = -1; // its pieces; -1: glyph by glyph
        bool used = false;
    };
    // The lines asked for in this frame and the one before, by hash: a line
    // goes into the texture when it is asked for again.
    struct SeenLines {
        static constexpr std::size_t Slots = 16384; // lines a frame: half as many
        std::vector<std::uint64_t> frames[2];       // this frame's, the last one's
        std::size_t count = 0, lastCount = 0;
        // Whether the hash was asked for before; notes it when not.
        bool SeenBefore(std::uint64_t hash);
        void NextFrame();
    };
    struct LineAtlas {
        Bitmap image;
        TextureEntry texture;
        int shelfX = 0, shelfY = 0, shelfHeight = 0;
        int rows = 0;       // rows written since it was emptied
        bool dirty = false; // written since its last load
        // Its texels hold what the linear filter makes of the glyphs' texels
        // at each pixel, and are drawn with point sampling; otherwise they
        // are the glyphs' texels themselves, in the font's format.
        bool filtered = false;
        std::uint32_t fontFormat = 0;        // the format of the fonts it holds
        std::vector<std::uint8_t> footprint; // a run's texels, for the filter
        std::vector<char> keys;
        std::vector<LineEntry> table; // open addressing, a power of two long
        int entries = 0, composed = 0;
        std::vector<LinePiece> pieces;
        SeenLines seen;
        SeenLines seenWords; // the words of lines seen first, on their own
        void NextFrame()
        {
            seen.NextFrame();
            seenWords.NextFrame();
        }
    };
    LineFound LineFor(const char *text, float x, float y);
    // Where a text is in the texture: its pieces (in found), drawn glyph by
    // glyph, or not asked for before in this frame or the last (noted in
    // seen). emptied is set where the texture had to be emptied on the way.
    enum class LineState { Pieces, Glyphs, Unseen };
    LineState FindLine(
        const char *text, std::size_t length, SeenLines &seen, LineFound &found, bool &emptied);
    LineFound LineFromWords(const char *text, std::size_t length);
    // False when the texture is full.
    bool ComposeLine(const char *text, std::size_t length, LineEntry &entry);
    bool MakeLineAtlas();
    // Stage 0's filter on the device: point for the filtered lines' texture,
    // else the text batch's own; StateMask is left as it is.
    void FilterLinesTexture(bool lines);
    void EmptyLineAtlas();
    // A restore keeps the lines' texels and makes the texture again from
    // them; a font change forgets them.
    void DropLineImages(bool forget);
    LineAtlas Atlas;
    std::string LineKey;
    std::vector<LinePiece> WordPieces; // a line's pieces gathered from its words
    std::size_t LineCacheLimit = DefaultLineCacheBytes;
    bool ClipCopy(platform::gfx::Rect &dst, platform::gfx::Rect &src) const;
    // The current bitmap's slot, or null without a bitmap, a slot or a surface.
    TextureEntry *BitmapEntry();
    // What a blit copies from: the bitmap's video copy, made once from the
    // bitmap's own pixels and again from them after a loss, or else its
    // system surface.
    platform::gfx::Surface *BitmapSource(TextureEntry &entry);
    // The rectangle of a screen surface into the current bitmap.
    void BlatFrom(platform::gfx::Surface *screen, const Vec2 &a, const Vec2 &b);
    bool NoBitmapCopy[CacheSlots] = {}; // a bitmap's video copy could not be made
    Vertex3D Verts3[DynamicVertices];
    Vertex2D Verts2[DynamicVertices];
    std::uint16_t QuadIndices[6 * 256] = {}; // quad i: 4i, 4i+1, 4i+2, 4i+2, 4i+1, 4i+3

    bool DriverChosen = false, DeviceMade = false, HardwareDevice = false, TnLDevice = false;
    platform::gfx::Guid DriverGuid, DeviceGuid;
    bool HaveDriverGuid = false;
    bool ZFormat16 = false, ZFormat24 = false, ZFormat32 = false;
    bool LastRestoreWrongMode = false;
};
