// The OpenGL backend's read-backs: a surface's pixels, the baseline frame
// and the benchmarks' count of pixels drawn.
#include "platform/gfx/gl_backend.h"

namespace platform::gfx::detail {

bool GlBackend::Read(Handle handle, std::vector<std::uint32_t> &argb, int &width, int &height)
{
    Flush();
    Object *o = Find(handle);
    if (!o || !Fbo(*o)) {
        return false;
    }
    width = o->width;
    height = o->height;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(width) * height);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, o->fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    argb.resize(rows.size());
    for (int y = 0; y < height; y++) {
        int row = o->topDown ? y : height - 1 - y;
        std::memcpy(argb.data() + y * width, rows.data() + row * width, width * 4u);
    }
    RebindTarget();
    return true;
}

// A bare frame: the window cleared and swapped. In a scaled full screen a
// bare program would clear a picture of the mode's size and stretch it onto
// the window as a present does, so this does the same.
void GlBackend::Baseline(float red, float green, float blue)
{
    Flush();
    if (!WindowAlive()) {
        return;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (scaled_ && modeWidth_ > 0 && modeHeight_ > 0) {
        Object &picture = ScratchTarget(modeWidth_, modeHeight_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, picture.fbo);
        glClearColor(red, green, blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Stretch(picture.fbo, modeWidth_, modeHeight_, dw, dh);
    } else {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(red, green, blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    SDL_GL_SwapWindow(window_);
    RebindTarget();
}

std::uint64_t GlBackend::CountFill(bool start)
{
    if (!context_ || !gl.GenQueries) {
        return 0;
    }
    Flush();
    if (start) {
        if (counting_) {
            return 0;
        }
        if (!fillQuery_) {
            gl.GenQueries(1, &fillQuery_);
        }
        gl.BeginQuery(GL_SAMPLES_PASSED, fillQuery_);
        counting_ = true;
        return 0;
    }
    if (!counting_) {
        return 0;
    }
    gl.EndQuery(GL_SAMPLES_PASSED);
    counting_ = false;
    GLuint n = 0;
    gl.GetQueryObjectuiv(fillQuery_, GL_QUERY_RESULT, &n);
    return n;
}

} // namespace platform::gfx::detail
