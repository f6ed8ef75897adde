// The OpenGL backend's surfaces: render targets as frame-buffer objects,
// depth buffers, textures, and the copies and uploads between them.
#include "platform/gfx/gl_backend.h"

namespace platform::gfx::detail {

namespace {

// Holds the backend's surfaces in objects_ under integer-like handles and moves pixels between
// them and the caller's memory. The public operations run Flush() first, look their handles up
// with Find(), and give up quietly when one is missing or unsuitable. Copies, uploads and
// stretched reads all meet in Blit(), which reconciles the two row orders: textures keep the
// image's top row first, while window and render targets count rows from the bottom. Work that
// binds another frame buffer ends in RebindTarget(), and work that binds a texture goes through
// BindOnUnit0(), so drawing finds its state again.
struct UploadFormat {
    GLint internal;
    GLenum format, type;
};

// How a pixel format goes to GL directly; false when it must be converted.
bool DirectFormat(const PixelFormat &f, UploadFormat &u)
{
    // Each branch pairs an internal format with a transfer format whose bit layout matches the
    // caller's pixels. The _REV types put the first component, blue, in the low bits, so ARGB8888
    // reads as 0xAARRGGBB.
    if (f == FormatRgb565()) {
        u = { GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5 };
    } else if (f == FormatXrgb1555()) {
        u = { GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV };
    } else if (f == FormatArgb1555()) {
        u = { GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV };
    } else if (f == FormatArgb4444()) {
        u = { GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV };
    } else if (f == FormatRgb888()) {
        u = { GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE };
    } else if (f == FormatXrgb8888()) {
        u = { GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV };
    } else if (f == FormatArgb8888()) {
        u = { GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV };
    } else {
        return false;
    }
    return true;
}

} // namespace

// -----------------------------------------------------------------------------------------
// Surfaces
Handle GlBackend::CreateTarget(int width, int height, int bits)
{
    Flush();
    Object o;
    o.width = width;
    o.height = height;
    gl.GenRenderbuffers(1, &o.color);
    gl.BindRenderbuffer(GL_RENDERBUFFER, o.color);
    // Only 16 selects 565 storage; any other depth gets 8 bits a channel.
    gl.RenderbufferStorage(GL_RENDERBUFFER, bits == 16 ? GL_RGB565 : GL_RGB8, width, height);
    gl.GenFramebuffers(1, &o.fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, o.fbo);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, o.color);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Creation left the new frame buffer bound, so the current target goes back on.
    RebindTarget();
    return Add(o);
}

// Returns 0 when the window cannot stand in for the surface, and the caller must then make an
// ordinary target. The window serves one target at a time, until Destroy() clears windowTarget_.
Handle GlBackend::CreateWindowTarget(int width, int height, int bits)
{
    Flush();
    // The window's frame buffer is 8 bits a channel; a 16-bit display
    // keeps its own surface so that its pixels stay 565.
    if (!context_ || !WindowAlive() || windowTarget_ || bits == 16 || windowDepthBits_ < 16
        || scaled_) {
        return 0;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    // The drawable must match to the pixel. An 800x600 request on a window whose drawable is
    // 1600x1200 is refused, since drawing would cover only part of it.
    if (dw != width || dh != height) {
        return 0;
    }
    Object o;
    o.width = width;
    o.height = height;
    o.isWindow = true;
    windowTarget_ = Add(o);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    RebindTarget();
    return windowTarget_;
}

Handle GlBackend::CreateDepth(int width, int height, int bits)
{
    Flush();
    Object o;
    o.width = width;
    o.height = height;
    o.isDepth = true;
    gl.GenRenderbuffers(1, &o.depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, o.depth);
    // 16 and 24 map to their own formats; every other value gets 32 bits.
    GLenum f = bits == 16 ? GL_DEPTH_COMPONENT16
        : bits == 24      ? GL_DEPTH_COMPONENT24
                          : GL_DEPTH_COMPONENT32;
    gl.RenderbufferStorage(GL_RENDERBUFFER, f, width, height);
    return Add(o);
}

Handle GlBackend::CreateTexture(int width, int height, const PixelFormat &format)
{
    Flush();
    Object o;
    o.width = width;
    o.height = height;
    // Row 0 of a texture is the image's top row, so Rows() passes its coordinates through
    // unflipped.
    o.topDown = true;
    UploadFormat u;
    // Formats GL cannot take directly are stored as RGBA8, which is what the converting branch of
    // UploadTo() delivers.
    if (!DirectFormat(format, u)) {
        u = { GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE };
    }
    glGenTextures(1, &o.texture);
    BindOnUnit0(o.texture);
    // The null pointer reserves storage without defining its contents. LoadTexture() later writes
    // into this storage rather than replacing it.
    glTexImage2D(GL_TEXTURE_2D, 0, u.internal, width, height, 0, u.format, u.type, nullptr);
    // A texture without mipmaps is complete only with a filter that needs none.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Records what GL now holds for this texture. The wrap modes need no call because GL_REPEAT is
    // GL's initial value.
    o.params = { GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT };
    return Add(o);
}

void GlBackend::AttachDepth(Handle target, Handle depth)
{
    Flush();
    Object *t = Find(target);
    Object *z = Find(depth);
    // The target must be the window or already own a frame buffer; a texture has none until Fbo()
    // first makes one.
    if (!t || !z || (!t->fbo && !t->isWindow)) {
        return;
    }
    // Stored as a handle, not a pointer, so TargetDepth() gets null rather than a dangling object
    // once the depth surface is destroyed.
    t->attachedDepth = depth;
    if (t->isWindow) {
        // The window's own depth buffer serves; the separate one is not needed.
        z->isWindow = true;
        if (z->depth) {
            gl.DeleteRenderbuffers(1, &z->depth);
            z->depth = 0;
        }
    } else {
        gl.BindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, z->depth);
        RebindTarget();
    }
    // Runs after the window case is settled, because ClearDepthOf() picks its frame buffer from
    // z->isWindow. 1.0 is the far end of the depth range.
    ClearDepthOf(*z, 1.0f);
}

void GlBackend::Destroy(Handle handle)
{
    Flush();
    auto it = objects_.find(handle);
    if (it == objects_.end()) {
        return;
    }
    // Every stored reference to the handle is dropped before the object goes. Clearing
    // windowTarget_ also lets CreateWindowTarget() succeed again.
    if (handle == target_) {
        target_ = 0;
    }
    if (handle == windowTarget_) {
        windowTarget_ = 0;
    }
    for (int s = 0; s < MaxStages; s++) {
        if (boundTexture_[s] == handle) {
            boundTexture_[s] = 0;
            stagesDirty_ = true;
        }
    }
    // The GL names live in the map entry, so they must be released before it is erased.
    Free(it->second);
    objects_.erase(it);
}

void GlBackend::FillMarker(Handle handle)
{
    Flush();
    Object *o = Find(handle);
    if (!o) {
        return;
    }
    if (o->isDepth) {
        // Nothing passes a depth test against 0 until the depth is cleared.
        return ClearDepthOf(*o, 0.0f);
    }
    if (!Fbo(*o)) {
        return;
    }
    // Colour surfaces are filled with opaque magenta, in the frame buffer that Fbo() has just
    // bound.
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    RebindTarget();
}

void GlBackend::Copy(Handle dst, const Rect &d, Handle src, const Rect &s)
{
    Flush();
    Object *a = Find(dst);
    Object *b = Find(src);
    // Fbo() is called for its side effect too: Blit() reads the fbo fields directly, and a
    // texture's is 0 until Fbo() creates it.
    if (!a || !b || !Fbo(*a) || !Fbo(*b)) {
        return;
    }
    Blit(*a, d, *b, s);
    RebindTarget();
}

void GlBackend::Upload(Handle dst, const Rect &d, const MemoryImage &src, const Rect &s)
{
    Flush();
    Object *a = Find(dst);
    if (!a || !Fbo(*a) || !src.pixels) {
        return;
    }
    // The source rows go into a texture top row first, then onto the
    // surface by a stretching copy. Pixels of 8 bits a channel go as they
    // are (GL reads them as UnpackPixel would); others are converted.
    int w = s.Width(), h = s.Height();
    int bpp = BytesPerPixel(src.format);
    BindOnUnit0(scratchTexture_);
    // GL_UNPACK_ROW_LENGTH counts pixels, so the pitch must be a whole number of them. A 5-pixel
    // 24-bit row with pitch 15 goes directly; with pitch 16 the remainder is 1 and the rows are
    // converted.
    if ((src.format == FormatRgb888() || src.format == FormatArgb8888()) && src.pitch % bpp == 0) {
        UploadFormat u;
        DirectFormat(src.format, u);
        // Alignment 1 stops GL from rounding rows up: with the default of 4, a 15-byte row would
        // be stepped as 16.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, src.pitch / bpp);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, u.format, u.type,
            src.pixels + s.top * src.pitch + s.left * bpp);
        // Both unpack settings return to GL's defaults, since they are global state that would
        // skew later uploads.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    } else {
        std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; y++) {
            const std::uint8_t *p = src.pixels + (s.top + y) * src.pitch + s.left * bpp;
            for (int x = 0; x < w; x++) {
                rows[y * w + x] = UnpackPixel(p + x * bpp, src.format);
            }
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(
            GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A temporary description that gives Blit() a size and row order. It borrows scratchFbo_ and
    // is neither added to objects_ nor passed to Free(), so the frame buffer outlasts it.
    Object scratch;
    scratch.width = w;
    scratch.height = h;
    scratch.topDown = true;
    scratch.fbo = scratchFbo_;
    gl.BindFramebuffer(GL_FRAMEBUFFER, scratchFbo_);
    // Attached on every upload because ClearDepthOf() takes the colour texture off the same frame
    // buffer.
    gl.FramebufferTexture2D(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratchTexture_, 0);
    Blit(*a, d, scratch, { 0, 0, w, h });
    RebindTarget();
}

void GlBackend::Download(const MemoryImage &dst, const Rect &d, Handle src, const Rect &s)
{
    Flush();
    Object *b = Find(src);
    if (!b || !Fbo(*b) || !dst.pixels) {
        return;
    }
    int w = d.Width(), h = d.Height();
    Object *from = b;
    Rect r = s;
    // glReadPixels cannot scale, so only reads of equal size come straight from the surface.
    if (s.Width() != w || s.Height() != h) {
        // A stretch goes through a surface of the destination's size.
        Object &t = ScratchTarget(w, h);
        Blit(t, { 0, 0, w, h }, *b, s);
        from = &t;
        r = { 0, 0, w, h };
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, from->fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // GL reads upwards from y0. For a bottom-up surface 480 high and rows 10 to 30, y0 is 450 and
    // the first row read is image row 29.
    int y0 = from->topDown ? r.top : from->height - r.bottom;
    glReadPixels(r.left, y0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    int bpp = BytesPerPixel(dst.format);
    for (int y = 0; y < h; y++) {
        // Undoes the bottom-up order: with h = 20, destination row 0 takes row 19 of the buffer.
        // Only the d rectangle is written, so bytes beyond it in each row stay as they were.
        int row = from->topDown ? y : h - 1 - y;
        std::uint8_t *p = dst.pixels + (d.top + y) * dst.pitch + d.left * bpp;
        for (int x = 0; x < w; x++) {
            PackPixel(p + x * bpp, dst.format, pixels[row * w + x]);
        }
    }
    RebindTarget();
}

void GlBackend::LoadTexture(Handle texture, const MemoryImage &src)
{
    Flush();
    Object *t = Find(texture);
    if (!t || !t->texture || !src.pixels) {
        return;
    }
    BindOnUnit0(t->texture);
    // False keeps the storage made by CreateTexture(), so the image must fit within the texture's
    // size.
    UploadTo(src, false);
}

Handle GlBackend::Add(const Object &o)
{
    // Counting up means a destroyed handle is not handed out again, so a stale one simply fails in
    // Find().
    Handle h = ++next_;
    objects_[h] = o;
    return h;
}

// The result points into objects_ and must not be kept past Destroy() of that handle.
GlBackend::Object *GlBackend::Find(Handle h)
{
    auto it = objects_.find(h);
    return it == objects_.end() ? nullptr : &it->second;
}

void GlBackend::Free(Object &o)
{
    if (o.fbo) {
        gl.DeleteFramebuffers(1, &o.fbo);
    }
    if (o.color) {
        gl.DeleteRenderbuffers(1, &o.color);
    }
    if (o.depth) {
        gl.DeleteRenderbuffers(1, &o.depth);
    }
    if (o.texture) {
        // GL unbinds a deleted texture from every unit.
        for (int s = 0; s < MaxStages; s++) {
            // GL may reuse a deleted name. Without the ~0u mark, a new texture given the same name
            // would look as if it were already bound here.
            if (unitTexture_[s] == o.texture) {
                unitTexture_[s] = ~0u;
                stagesDirty_ = true;
            }
        }
        glDeleteTextures(1, &o.texture);
    }
    // Zeroed names make a second Free() harmless and let ScratchTarget() refill its object.
    o = Object {};
}

// Binds the object's frame buffer for drawing and reading, making one for
// a texture on first use.
bool GlBackend::Fbo(Object &o)
{
    if (o.isDepth) {
        return false;
    }
    if (o.isWindow) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return WindowAlive();
    }
    // The frame buffer is kept in o.fbo, so later calls reuse it and Free() deletes it with the
    // texture.
    if (!o.fbo && o.texture) {
        gl.GenFramebuffers(1, &o.fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, o.fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, o.texture, 0);
    }
    if (!o.fbo) {
        return false;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, o.fbo);
    return true;
}

void GlBackend::ClearDepthOf(Object &z, float value)
{
    if (z.isWindow) {
        if (!WindowAlive()) {
            return;
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        gl.BindFramebuffer(GL_FRAMEBUFFER, scratchFbo_);
        // Removes the colour texture left by an earlier Upload(), leaving the depth buffer as the
        // attachment to clear.
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, z.depth);
    }
    // glClear obeys the depth mask, so writes must be on for the clear to take effect; the mask
    // then goes back to what zWrite_ asks for.
    glDepthMask(GL_TRUE);
    glClearDepth(value);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (!z.isWindow) {
        // Detached so that scratchFbo_ does not hold on to a renderbuffer that Destroy() may
        // delete.
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    glDepthMask(zWrite_ ? GL_TRUE : GL_FALSE);
    // The buffer now holds one known value throughout.
    z.depthKnown = true;
    z.depthValue = value;
    RebindTarget();
}

// The depth buffer of the bound target, if any.
GlBackend::Object *GlBackend::TargetDepth()
{
    Object *t = Find(target_);
    return t ? Find(t->attachedDepth) : nullptr;
}

// Keeps a single surface and reallocates only when the size changes, so repeated reads of one size
// cost no allocation. The next call with another size replaces the contents behind the returned
// reference.
GlBackend::Object &GlBackend::ScratchTarget(int w, int h)
{
    if (!scratchTarget_ || scratchTargetObject_.width != w || scratchTargetObject_.height != h) {
        if (scratchTarget_) {
            Free(scratchTargetObject_);
        }
        scratchTargetObject_ = Object {};
        scratchTargetObject_.width = w;
        scratchTargetObject_.height = h;
        gl.GenRenderbuffers(1, &scratchTargetObject_.color);
        gl.BindRenderbuffer(GL_RENDERBUFFER, scratchTargetObject_.color);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        gl.GenFramebuffers(1, &scratchTargetObject_.fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, scratchTargetObject_.fbo);
        gl.FramebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scratchTargetObject_.color);
        scratchTarget_ = true;
    }
    return scratchTargetObject_;
}

// Turns image rows into GL rows with y0 below y1 either way. Rows 10 to 30 of a bottom-up surface
// 480 high become 450 to 470.
void GlBackend::Rows(const Object &o, const Rect &r, int &y0, int &y1)
{
    if (o.topDown) {
        y0 = r.top;
        y1 = r.bottom;
    } else {
        y0 = o.height - r.bottom;
        y1 = o.height - r.top;
    }
}

// A stretching copy that ignores every 3-D state (only the scissor test
// would apply, and it is off outside Clear).
void GlBackend::Blit(Object &dst, const Rect &d, Object &src, const Rect &s)
{
    int sy0, sy1, dy0, dy1;
    Rows(src, s, sy0, sy1);
    Rows(dst, d, dy0, dy1);
    // Reversing one range makes the blit flip vertically. A 64-row texture going to the top of a
    // 480-high target gets the range 480 to 416, so its row 0 lands on GL row 479, the top line.
    if (src.topDown != dst.topDown) {
        std::swap(dy0, dy1);
    }
    // The window's fbo is 0, which is GL's name for its own frame buffer. Both bindings are left
    // changed for the caller to restore.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src.fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.fbo);
    gl.BlitFramebuffer(
        s.left, sy0, s.right, sy1, d.left, dy0, d.right, dy1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Fills the texture bound on the active unit from the caller's pixels.
void GlBackend::UploadTo(const MemoryImage &src, bool whole)
{
    UploadFormat u;
    int bpp = BytesPerPixel(src.format);
    if (DirectFormat(src.format, u) && src.pitch % bpp == 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, src.pitch / bpp);
        // With whole set the texture is reallocated at the image's size; otherwise the pixels
        // overwrite existing storage from its first texel.
        if (whole) {
            glTexImage2D(GL_TEXTURE_2D, 0, u.internal, src.width, src.height, 0, u.format, u.type,
                src.pixels);
        } else {
            glTexSubImage2D(
                GL_TEXTURE_2D, 0, 0, 0, src.width, src.height, u.format, u.type, src.pixels);
        }
    } else {
        // Converted pixels are packed tightly at 4 bytes each, so rows need no padding at
        // alignment 4.
        std::vector<std::uint32_t> rows(static_cast<std::size_t>(src.width) * src.height);
        for (int y = 0; y < src.height; y++) {
            for (int x = 0; x < src.width; x++) {
                rows[y * src.width + x]
                    = UnpackPixel(src.pixels + y * src.pitch + x * bpp, src.format);
            }
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (whole) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, src.width, src.height, 0, GL_BGRA,
                GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, src.width, src.height, GL_BGRA,
                GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
        }
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// GL_FRAMEBUFFER sets both the read and the draw binding, which undoes the split made by Blit().
// With no current target the window's frame buffer is bound.
void GlBackend::RebindTarget()
{
    Object *t = Find(target_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, t ? t->fbo : 0);
}

// Binds a texture on unit 0 for work outside drawing (creation, uploads).
void GlBackend::BindOnUnit0(GLuint name)
{
    ActiveUnit(0);
    glBindTexture(GL_TEXTURE_2D, name);
    // Keeps the cached name in step with GL, since this call bypasses the per-stage bindings.
    unitTexture_[0] = name;
    stagesDirty_ = true; // the stage's own texture goes back on at the next draw
}

} // namespace platform::gfx::detail
