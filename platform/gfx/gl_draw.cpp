// The OpenGL backend's clears and draws, with draws that differ only in the
// world matrix joined into one.
#include "platform/gfx/gl_backend.h"

namespace platform::gfx::detail {

// Sends any held batch first, since those draws were asked for before the clear and would
// otherwise land on top of it. A clear skipped for a depth buffer already known to hold the value
// still goes through the scissor and mask steps, which end in the same state either way.
void GlBackend::Clear(std::uint32_t flags, std::uint32_t argb, float z)
{
    Flush();
    // The device clears the viewport whatever the write masks say.
    GLbitfield bits = 0;
    // glClear ignores the GL viewport but obeys the scissor box, so the box stands in for the
    // viewport here. Its y is turned over because GL counts rows from the bottom: on a target 480
    // high, a viewport at y 0 with height 100 gives a box starting at 380.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport_.x, targetHeight_ - viewport_.y - viewport_.height, viewport_.width,
        viewport_.height);
    if (flags & ClearTarget) {
        float c[4];
        Argb(argb, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & ClearZBuffer) {
        // A depth buffer that no draw has written since it was last
        // cleared to this value needs no clearing again.
        Object *depth = TargetDepth();
        if (!depth || !depth->depthKnown || depth->depthValue != z) {
            glClearDepth(z);
            glDepthMask(GL_TRUE);
            bits |= GL_DEPTH_BUFFER_BIT;
            if (depth) {
                // Only a clear over the whole target makes every depth pixel known. After a
                // partial clear to a new value the rest of the buffer still holds something else,
                // so the next clear must not be skipped.
                depth->depthKnown = viewport_.x == 0 && viewport_.y == 0
                    && viewport_.width == targetWidth_ && viewport_.height == targetHeight_;
                depth->depthValue = z;
            }
        }
    }
    if (bits) {
        glClear(bits);
    }
    // The clear may have forced depth writes on; the mask goes back to what the device state asks
    // for, or draws with depth writes off would begin to write depth.
    glDepthMask(zWrite_ ? GL_TRUE : GL_FALSE);
    glDisable(GL_SCISSOR_TEST);
}

void GlBackend::Draw(Primitive type, std::uint32_t fvf, const void *vertices, int vertexCount,
    const std::uint16_t *indices, int indexCount)
{
    if (!context_) {
        return;
    }
    // A joinable draw may only be stored here and reach GL later. Any other draw first pushes out
    // the batch, so that the order of drawing stays as asked.
    if (Joinable(fvf)) {
        Join(type, fvf, static_cast<const std::uint8_t *>(vertices), vertexCount, indices,
            indexCount);
        return;
    }
    Flush();
    DrawNow(type, fvf, vertices, vertexCount, indices, indexCount, false);
}

// Sends one draw with the state in force; joined: its positions are in
// view space already.
void GlBackend::DrawNow(Primitive type, std::uint32_t fvf, const void *vertices, int vertexCount,
    const std::uint16_t *indices, int indexCount, bool joined)
{
    const bool screen = (fvf & FvfXyzRhw) != 0;
    ApplyState(screen);
    // This must follow ApplyState, which works from the device's own matrices. Marking the
    // transforms dirty makes the next draw load its world and view again instead of trusting the
    // matrix left here.
    if (joined) {
        LoadMatrix(GL_MODELVIEW, Matrix4 {});
        transformsDirty_ = true;
    }
    // A draw that can write depth ends the known state of the buffer, so the next Clear really
    // clears it.
    if (zEnable_ && zWrite_) {
        if (Object *depth = TargetDepth()) {
            depth->depthKnown = false;
        }
    }
    const int stride = VertexSize(fvf);
    // The vertices go to the driver in a buffer of its own, which it
    // takes far faster than arrays left in the program's memory.
    if (!streamBound_) {
        gl.BindBuffer(GL_ARRAY_BUFFER, streamBuffer_);
        streamBound_ = true;
    }
    // Each draw replaces the buffer's whole contents and starts at offset 0. That is why
    // ApplyLayout can leave the array pointers alone while the vertex format stays the same.
    gl.BufferData(
        GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * stride, vertices, GL_STREAM_DRAW);
    // Colour material off before the current colour is set, so that the
    // colour never reaches the material.
    SetCap(CapColorMaterial, (fvf & FvfDiffuse) && lighting_ && colorVertex_ && !screen);
    ApplyLayout(fvf, screen);
    GLenum mode = GL_TRIANGLES;
    switch (type) {
    case Primitive::TriangleList:
        mode = GL_TRIANGLES;
        break;
    case Primitive::TriangleStrip:
        mode = GL_TRIANGLE_STRIP;
        break;
    case Primitive::TriangleFan:
        mode = GL_TRIANGLE_FAN;
        break;
    case Primitive::LineList:
        mode = GL_LINES;
        break;
    case Primitive::LineStrip:
        mode = GL_LINE_STRIP;
        break;
    }
    if (indices) {
        glDrawElements(mode, indexCount, GL_UNSIGNED_SHORT, indices);
    } else {
        glDrawArrays(mode, 0, vertexCount);
    }
    // Counts what is sent to GL, so a batch of many joined draws adds one.
    draws_++;
    if (fvf & FvfDiffuse) {
        currentColorWhite_ = false; // the colour array leaves the current colour undefined
    }
    if (fvf & FvfNormal) {
        currentNormalZero_ = false;
    }
}

// Append moves positions only and leaves normals as they are, so lit draws cannot join. A batch
// keeps texture handles but no system-memory images, which rules those out too. The 12 bytes are
// the three position floats that Append reads and rewrites.
bool GlBackend::Joinable(std::uint32_t fvf) const
{
    return !(fvf & FvfXyzRhw) && !lighting_ && !fog_ && !boundMemory_[0] && !boundMemory_[1]
        && VertexSize(fvf) >= 12;
}

bool GlBackend::IsLines(Primitive type)
{
    return type == Primitive::LineList || type == Primitive::LineStrip;
}

void GlBackend::Join(Primitive type, std::uint32_t fvf, const std::uint8_t *v, int count,
    const std::uint16_t *idx, int nidx)
{
    Joined &j = joined_;
    const int stride = VertexSize(fvf);
    // Indices are 16 bits wide, so a batch may not pass 65535 vertices: with 65000 held, a draw of
    // 600 sends the batch and starts a new one. While a single draw is held its vertices are still
    // in firstVertices, hence the two ways of counting. The format is compared first, so dividing
    // by this draw's stride is right for the held bytes.
    if (j.draws > 0
        && (!SameStages() || j.fvf != fvf || j.lines != IsLines(type)
            || (j.draws == 1 ? int(j.firstVertices.size()) / stride
                             : int(j.vertices.size()) / stride)
                    + count
                > 65535)) {
        Flush();
    }
    // The first draw is copied whole, because the caller's arrays need not outlive the call, and
    // with its own world matrix, because world_ may change before a second draw arrives. Empty
    // firstIndices later mean a draw without indices.
    if (j.draws == 0) {
        j.fvf = fvf;
        j.lines = IsLines(type);
        j.firstType = type;
        j.firstVertices.assign(v, v + static_cast<std::size_t>(count) * stride);
        j.firstIndices.assign(idx ? idx : nullptr, idx ? idx + nidx : nullptr);
        j.firstWorld = world_;
        std::copy(stages_, stages_ + MaxStages, j.stages);
        std::copy(boundTexture_, boundTexture_ + MaxStages, j.textures);
        j.vertices.clear();
        j.indices.clear();
        j.draws = 1;
        return;
    }
    const Matrix4 mv = Mul(world_, view_);
    // Append writes back x, y and z and drops w, so a matrix that could make w other than 1 cannot
    // be applied there. Such a pair is sent separately, the held draw first. Both products use the
    // present view_, so the batch relies on the view not changing while it is held.
    if (!Affine(mv) || !Affine(Mul(j.firstWorld, view_))) {
        Flush();
        DrawNow(type, fvf, v, count, idx, nidx, false);
        return;
    }
    // The held first draw is converted only now that a second one joins it, and goes in ahead of
    // it to keep the order.
    if (j.draws == 1) {
        Append(j.firstType, j.firstVertices.data(), int(j.firstVertices.size()) / stride,
            j.firstIndices.empty() ? nullptr : j.firstIndices.data(), int(j.firstIndices.size()),
            Mul(j.firstWorld, view_));
    }
    Append(type, v, count, idx, nidx, mv);
    j.draws++;
}

bool GlBackend::SameStages() const
{
    for (int s = 0; s < MaxStages; s++) {
        if (!(stages_[s] == joined_.stages[s]) || boundTexture_[s] != joined_.textures[s]) {
            return false;
        }
    }
    return true;
}

// With row vectors, w comes out as x*m[3] + y*m[7] + z*m[11] + m[15], which is 1 for every point
// exactly when these four values hold. The comparison is exact; a matrix that is slightly off just
// goes unjoined.
bool GlBackend::Affine(const Matrix4 &m)
{
    return m.m[3] == 0.0f && m.m[7] == 0.0f && m.m[11] == 0.0f && m.m[15] == 1.0f;
}

// Adds one draw's vertices, positions through mv, and its primitives as
// an indexed list that keeps each triangle's winding and first vertex
// (the one flat shading takes).
void GlBackend::Append(Primitive type, const std::uint8_t *v, int count, const std::uint16_t *idx,
    int nidx, const Matrix4 &mv)
{
    Joined &j = joined_;
    const int stride = VertexSize(j.fvf);
    const std::size_t at = j.vertices.size();
    // Indices of the added draw count from its own first vertex and are shifted by the vertices
    // already held: with 96 bytes at a stride of 24, base is 4 and index 2 becomes 6.
    const auto base = static_cast<std::uint16_t>(at / stride);
    j.vertices.insert(j.vertices.end(), v, v + static_cast<std::size_t>(count) * stride);
    const float *m = mv.m;
    for (int i = 0; i < count; i++) {
        std::uint8_t *p = j.vertices.data() + at + static_cast<std::size_t>(i) * stride;
        float in[3], out[3];
        std::memcpy(in, p, sizeof in);
        for (int c = 0; c < 3; c++) {
            // The translation sits in m[12] to m[14]: with no rotation and a translation of (10,
            // 0, 0), the point (1, 2, 3) becomes (11, 2, 3).
            out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + m[12 + c];
        }
        std::memcpy(p, out, sizeof out);
    }
    const int n = idx ? nidx : count;
    auto at_ = [&](int k) { return static_cast<std::uint16_t>(base + (idx ? idx[k] : k)); };
    std::vector<std::uint16_t> &out = j.indices;
    switch (type) {
    case Primitive::TriangleList:
        // Stopping at k + 2 < n drops an incomplete last triangle: 7 indices give two triangles.
        for (int k = 0; k + 2 < n; k += 3) {
            out.insert(out.end(), { at_(k), at_(k + 1), at_(k + 2) });
        }
        break;
    case Primitive::TriangleFan:
        for (int k = 0; k + 2 < n; k++) {
            // The hub goes last, which turns the corner order round without changing the winding
            // and leaves the rim vertex first. Five vertices give (1, 2, 0), (2, 3, 0) and (3, 4,
            // 0).
            out.insert(out.end(), { at_(k + 1), at_(k + 2), at_(0) });
        }
        break;
    case Primitive::TriangleStrip:
        for (int k = 0; k + 2 < n; k++) {
            if (k % 2 == 0) {
                out.insert(out.end(), { at_(k), at_(k + 1), at_(k + 2) });
            } else {
                // Every second triangle of a strip winds the other way, so its last two corners
                // are swapped while the first stays: four vertices give (0, 1, 2) and (1, 3, 2).
                out.insert(out.end(), { at_(k), at_(k + 2), at_(k + 1) });
            }
        }
        break;
    case Primitive::LineList:
        for (int k = 0; k + 1 < n; k += 2) {
            out.insert(out.end(), { at_(k), at_(k + 1) });
        }
        break;
    case Primitive::LineStrip:
        for (int k = 0; k + 1 < n; k++) {
            out.insert(out.end(), { at_(k), at_(k + 1) });
        }
        break;
    }
}

// Sends the batch, if any, with the state in force (the state of all its draws).
void GlBackend::Flush()
{
    Joined &j = joined_;
    if (j.draws == 0) {
        return;
    }
    const int draws = j.draws;
    // The batch is marked empty before anything is drawn, so a Flush reached again on the way
    // finds nothing to send. Without a context the batch is dropped.
    j.draws = 0;
    if (!context_) {
        return;
    }
    const int stride = VertexSize(j.fvf);
    // The batch's own stages while it goes out; the caller's since then after.
    Stage stages[MaxStages];
    Handle textures[MaxStages];
    std::copy(stages_, stages_ + MaxStages, stages);
    std::copy(boundTexture_, boundTexture_ + MaxStages, textures);
    const bool same = SameStages();
    // Stages and textures may have changed since the batch was gathered, so its own are put in
    // place for the draw and the caller's restored below. Both swaps mark the stages dirty, since
    // GL then holds the other set.
    if (!same) {
        std::copy(j.stages, j.stages + MaxStages, stages_);
        std::copy(j.textures, j.textures + MaxStages, boundTexture_);
        stagesDirty_ = true;
    }
    if (draws == 1) {
        // A lone draw goes out unconverted, under the world matrix it was asked with. The
        // transforms are marked dirty again afterwards because GL is left holding that matrix, not
        // the caller's.
        const Matrix4 world = world_;
        world_ = j.firstWorld;
        transformsDirty_ = true;
        DrawNow(j.firstType, j.fvf, j.firstVertices.data(), int(j.firstVertices.size()) / stride,
            j.firstIndices.empty() ? nullptr : j.firstIndices.data(), int(j.firstIndices.size()),
            false);
        world_ = world;
        transformsDirty_ = true;
    } else if (!j.indices.empty()) {
        DrawNow(j.lines ? Primitive::LineList : Primitive::TriangleList, j.fvf, j.vertices.data(),
            int(j.vertices.size()) / stride, j.indices.data(), int(j.indices.size()), true);
    }
    if (!same) {
        std::copy(stages, stages + MaxStages, stages_);
        std::copy(textures, textures + MaxStages, boundTexture_);
        stagesDirty_ = true;
    }
}

// The client arrays and their places in the stream buffer for this
// vertex format, unless the last draw had the same.
void GlBackend::ApplyLayout(std::uint32_t fvf, bool screen)
{
    // The pointers below depend on nothing but the format and the two coordinate set choices, as
    // screen follows from the format.
    const std::uint32_t key[3] = { fvf, stages_[0].texCoordIndex, stages_[1].texCoordIndex };
    if (!layoutKnown_ || std::memcmp(key, layout_, sizeof key) != 0) {
        const int stride = VertexSize(fvf);
        // Attribute places are offsets into the bound buffer.
        auto at = [](int offset) {
            return reinterpret_cast<const void *>(static_cast<std::uintptr_t>(offset));
        };
        // Screen-space positions have a fourth float, which is stepped over but not passed to GL.
        // The other parts follow in a fixed order: position, normal and colour put texture set 0
        // at 12 + 12 + 4 = 28 and set 1 at 36.
        int offset = screen ? 16 : 12;
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, at(0));
        if (fvf & FvfNormal) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, stride, at(offset));
            offset += 12;
        } else {
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        if (fvf & FvfDiffuse) {
            glEnableClientState(GL_COLOR_ARRAY);
            // A colour 0xAARRGGBB lies in little-endian memory as blue, green, red, alpha, which
            // is the order GL_BGRA reads.
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at(offset));
            offset += 4;
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
        }
        int sets = (fvf & FvfTex2) ? 2 : (fvf & FvfTex1) ? 1 : 0;
        for (int s = 0; s < MaxStages; s++) {
            gl.ClientActiveTexture(GL_TEXTURE0 + s);
            int set = static_cast<int>(stages_[s].texCoordIndex);
            // A stage that asks for a coordinate set the vertices do not carry gets its array
            // switched off, so GL does not read past the vertex.
            if (set < sets) {
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, stride, at(offset + set * 8));
            } else {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
        }
        gl.ClientActiveTexture(GL_TEXTURE0);
        std::memcpy(layout_, key, sizeof key);
        layoutKnown_ = true;
    }
    if (!(fvf & FvfNormal) && !currentNormalZero_) {
        // Without normals the lights add nothing.
        glNormal3f(0, 0, 0);
        currentNormalZero_ = true;
    }
    // Vertices without a colour are drawn as opaque white, which leaves a texture multiplied by it
    // unchanged. This check stands outside the layout test because the current colour can be lost
    // independently of the layout.
    if (!(fvf & FvfDiffuse) && !currentColorWhite_) {
        glColor4f(1, 1, 1, 1);
        currentColorWhite_ = true;
    }
}

} // namespace platform::gfx::detail
