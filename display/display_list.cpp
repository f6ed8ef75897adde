// Display lists: one vertex buffer per group of a mesh and one index list
// per material, sorted by draw order with opaque materials first; their
// drawing, the rebuild of video copies after a loss, and vertex updates.
#include "display/display_list.h"

#include "core/log.h"
#include "display/d3d_display.h"
#include "display/material.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

namespace gfx = platform::gfx;

namespace {

// One draw takes at most this many indices: a multiple of 3 that fits in 16 bits.
constexpr std::size_t MaxIndicesPerDraw = 65535;

// Clearing the caller's pointer after the release lets Drop run again on the same field without
// releasing twice.
template <typename T> void Drop(T *&object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Positions are counted in 4-byte floats from the start of a vertex; -1 means the format lacks
// that component. Position has no entry because it always sits at 0, hence the smallest stride of
// 3.
struct Offsets {
    int normal = -1, color = -1, uv0 = -1, uv1 = -1, stride = 3;
};

// The order of these tests is the memory order of the components, so every reader and writer of
// the buffers must go through it. Position, normal, colour and two texture sets give normal 3,
// color 6, uv0 7, uv1 9 and stride 11; position, normal and one set give uv0 6 and stride 8.
Offsets OffsetsOf(std::uint32_t fvf)
{
    Offsets o;
    int at = 3;
    if (fvf & gfx::FvfNormal) {
        o.normal = at;
        at += 3;
    }
    if (fvf & gfx::FvfDiffuse) {
        o.color = at;
        at += 1;
    }
    // FvfTex2 alone stands for both sets, so it makes room for the first one too.
    if (fvf & (gfx::FvfTex1 | gfx::FvfTex2)) {
        o.uv0 = at;
        at += 2;
    }
    if (fvf & gfx::FvfTex2) {
        o.uv1 = at;
        at += 2;
    }
    o.stride = at;
    return o;
}

void WriteVertex(float *out, const Offsets &o, const Vertex &v)
{
    out[0] = v.position.x;
    out[1] = v.position.y;
    out[2] = v.position.z;
    if (o.normal >= 0) {
        out[o.normal] = v.normal.x;
        out[o.normal + 1] = v.normal.y;
        out[o.normal + 2] = v.normal.z;
    }
    if (o.color >= 0) {
        // The packed colour fills one float's place bit for bit; an assignment would convert the
        // number and change its bits.
        std::memcpy(&out[o.color], &v.color, 4);
    }
    if (o.uv0 >= 0) {
        out[o.uv0] = v.u;
        out[o.uv0 + 1] = v.v;
    }
    if (o.uv1 >= 0) {
        out[o.uv1] = v.u2;
        out[o.uv1 + 1] = v.v2;
    }
}

} // namespace

int FloatsPerVertex(std::uint32_t fvf)
{
    return OffsetsOf(fvf).stride;
}

// Releasing both buffers here lets a half-built list be dropped at any point, provided that a
// buffer never created is left null.
D3DListData::~D3DListData()
{
    Drop(hardware);
    Drop(system);
}

// ---- the base's model operations ----

bool Display::PrepareModel(Mesh &mesh, bool hardware)
{
    if (mesh.HasDisplayList()) {
        return true;
    }
    // Materials are linked before the build because MakeIndexGroups copies each displaySlot into
    // the index groups; a slot assigned later would not reach them.
    for (Material *m : mesh.materials) {
        if (m) {
            LinkMaterial(*m);
        }
    }
    return BuildDisplayList(mesh, mesh.root, hardware);
}

// Lists are kept as they are; just the video copies are made again from the system buffers.
void Display::RestoreModel(Mesh &mesh)
{
    RebuildDisplayList(mesh, mesh.root);
}

// A hidden root hides the whole tree, and the result is true even when nothing was drawn.
bool Display::DrawModel(Mesh &mesh)
{
    if (mesh.root && !mesh.root->hidden) {
        DrawDisplayList(*mesh.root);
    }
    return true;
}

// ---- building ----

bool D3DDisplay::BuildDisplayList(Mesh &mesh, Group *group, bool hardware)
{
    // A null group ends the recursion. A group that already has a list ends it as well, without a
    // visit to its children or siblings.
    if (!group || group->displayList) {
        return true;
    }
    // A hidden or empty group gets no list of its own, yet the walk still goes on to its children.
    if (!group->hidden && (group->TriangleCount() || group->QuadCount())) {
        if (!BuildGroupList(mesh, *group, hardware)) {
            return false;
        }
    }
    // The first failure stops the walk; lists built up to then stay with their groups.
    return BuildDisplayList(mesh, group->firstChild, hardware)
        && BuildDisplayList(mesh, group->nextSibling, hardware);
}

namespace {

// The list vertices one material of a group uses, three per triangle, in
// the group's order; absolute list-vertex numbers.
struct MaterialIndices {
    // Index into mesh.materials, unlike IndexGroup::materialSlot, which is the display's own slot.
    int slot;
    std::vector<std::uint16_t> list;
};

// Numbers the vertices material by material, so that each material's
// vertices lie close together. meshOf receives the mesh vertex of each list
// vertex; materials without triangles in the group are left out.
std::vector<MaterialIndices> NumberVertices(
    const Mesh &mesh, const Group &group, std::vector<int> &meshOf)
{
    std::vector<int> listOf(std::size_t(mesh.VertexCount()), -1);
    std::vector<MaterialIndices> materials;
    // Gives a mesh vertex its list number at first use and the same number afterwards. Triangles
    // (7, 2, 9) and (9, 2, 4) become 0, 1, 2 and 2, 1, 3, with meshOf holding 7, 2, 9, 4. A vertex
    // shared by two materials keeps the number it got from the first.
    auto number = [&](int v) {
        if (v < 0 || v >= mesh.VertexCount()) {
            return -1;
        }
        if (listOf[std::size_t(v)] < 0) {
            listOf[std::size_t(v)] = int(meshOf.size());
            meshOf.push_back(v);
        }
        return listOf[std::size_t(v)];
    };
    for (int k = 0; k < mesh.MaterialCount(); k++) {
        // Null materials are dropped here, which is why the later steps dereference
        // mesh.materials[slot] without a test.
        if (!mesh.materials[std::size_t(k)]) {
            continue;
        }
        MaterialIndices m { k, {} };
        for (std::uint16_t t : group.triangleIndices) {
            if (t < mesh.TriangleCount() && mesh.triangles[t].material == k) {
                const Triangle &tr = mesh.triangles[t];
                for (int v : { tr.a, tr.b, tr.c }) {
                    m.list.push_back(static_cast<std::uint16_t>(number(v)));
                }
            }
        }
        for (std::uint16_t q : group.quadIndices) {
            if (q < mesh.QuadCount() && mesh.quads[q].material == k) {
                const Quad &qu = mesh.quads[q];
                // The quad is split along its a-c diagonal into a, b, c and c, d, a, which keeps
                // the winding of both halves.
                for (int v : { qu.a, qu.b, qu.c, qu.c, qu.d, qu.a }) {
                    m.list.push_back(static_cast<std::uint16_t>(number(v)));
                }
            }
        }
        if (!m.list.empty()) {
            materials.push_back(std::move(m));
        }
    }
    return materials;
}

// Texture sets: one when the mesh has them and a material is textured, two
// when the last textured material has a second texture the device can take.
int TextureSets(
    const Mesh &mesh, const std::vector<MaterialIndices> &materials, const gfx::DeviceDesc &device)
{
    // Materials are still in mesh slot order at this point, so the last textured one is that with
    // the highest slot, not the last to be drawn.
    const Material *lastTextured = nullptr;
    for (const MaterialIndices &m : materials) {
        const Material *material = mesh.materials[std::size_t(m.slot)];
        if (material->texture.format != PixelFormat::None) {
            lastTextured = material;
        }
    }
    if (!(mesh.renderFlags & RenderFlag::Texture1) || !lastTextured) {
        return 0;
    }
    if ((mesh.renderFlags & RenderFlag::Texture2)
        && lastTextured->secondTexture.format != PixelFormat::None
        && !(device.devCaps & gfx::DevSeparateTextureMemories)
        && device.maxSimultaneousTextures >= 2) {
        return 2;
    }
    return 1;
}

// Smaller draw order first; at equal order opaque materials before translucent ones.
void SortByDrawOrder(const Mesh &mesh, std::vector<MaterialIndices> &materials)
{
    // A stable sort keeps mesh slot order among equals. Opaque at order 2, translucent at 1 and
    // opaque at 1 come out as opaque 1, translucent 1, opaque 2.
    std::stable_sort(materials.begin(), materials.end(),
        [&](const MaterialIndices &a, const MaterialIndices &b) {
            const Material *ma = mesh.materials[std::size_t(a.slot)];
            const Material *mb = mesh.materials[std::size_t(b.slot)];
            if (ma->drawOrder != mb->drawOrder) {
                return ma->drawOrder < mb->drawOrder;
            }
            return !ma->IsTranslucent() && mb->IsTranslucent();
        });
}

// One index group per material (more for a big one: one draw's index count
// is 16 bits), its indices relative to its first vertex.
void MakeIndexGroups(
    const Mesh &mesh, const std::vector<MaterialIndices> &materials, D3DListData &data)
{
    for (const MaterialIndices &m : materials) {
        // Cutting at a multiple of 3 never splits a triangle: 70002 indices give one group of
        // 65535 and one of 4467.
        for (std::size_t start = 0; start < m.list.size(); start += MaxIndicesPerDraw) {
            std::size_t end = std::min(m.list.size(), start + MaxIndicesPerDraw);
            // The range is taken per piece, so each draw names just the span of vertices it uses.
            // A piece 10, 12, 11 gives firstVertex 10, vertexCount 3 and indices 0, 2, 1.
            auto lo = *std::min_element(m.list.begin() + long(start), m.list.begin() + long(end));
            auto hi = *std::max_element(m.list.begin() + long(start), m.list.begin() + long(end));
            IndexGroup g;
            const Material &material = *mesh.materials[std::size_t(m.slot)];
            g.materialSlot = material.displaySlot;
            // Any blending, in the material or in either texture, or vertex colours in the mesh,
            // puts the group among those that EndSortedDraws orders by distance.
            g.opaque = !material.IsTranslucent() && material.texture.blendMode == 0
                && material.secondTexture.blendMode == 0
                && !(mesh.renderFlags & RenderFlag::VertexColors);
            g.firstVertex = lo;
            g.vertexCount = static_cast<std::uint16_t>(hi - lo + 1);
            g.indices.reserve(end - start);
            for (std::size_t i = start; i < end; i++) {
                g.indices.push_back(static_cast<std::uint16_t>(m.list[i] - lo));
            }
            data.groups.push_back(std::move(g));
        }
    }
}

// Position, then normal and colour as the mesh has them, then the texture sets.
std::uint32_t VertexFormat(const Mesh &mesh, int sets)
{
    std::uint32_t fvf = gfx::FvfXyz;
    if (mesh.renderFlags & RenderFlag::Normals) {
        fvf |= gfx::FvfNormal;
    }
    if (mesh.renderFlags & RenderFlag::VertexColors) {
        fvf |= gfx::FvfDiffuse;
    }
    fvf |= sets == 2 ? gfx::FvfTex2 : sets == 1 ? gfx::FvfTex1 : 0;
    return fvf;
}

} // namespace

// The list is attached to the group as the last step, so a failure leaves the group without one
// and the unique_ptr releases whatever was created.
bool D3DDisplay::BuildGroupList(Mesh &mesh, Group &group, bool hardware)
{
    std::vector<int> meshOf;
    std::vector<MaterialIndices> materials = NumberVertices(mesh, group, meshOf);
    if (materials.empty() || meshOf.empty()) {
        return false;
    }
    // This must come before the sort, since TextureSets picks its material by position in the
    // vector.
    const int sets = TextureSets(mesh, materials, DeviceDesc);
    SortByDrawOrder(mesh, materials);

    auto data = std::make_unique<D3DListData>();
    data->vertexCount = static_cast<std::uint16_t>(meshOf.size());
    MakeIndexGroups(mesh, materials, *data);
    data->fvf = VertexFormat(mesh, sets);
    if (!FillSystemBuffer(*data, mesh, meshOf)) {
        return false;
    }

    // A list for hardware gets no update map, so LockDisplayList refuses it and its video copy
    // cannot fall behind the system buffer. Failure to make the copy is no error: drawing then
    // uses the system buffer.
    if (hardware) {
        if (DeviceDesc.devCaps & gfx::DevVidmemVertices) {
            MakeHardwareCopy(*data, false);
        }
    } else {
        // The map is the identity, so the index given to the SetVertex calls is a list vertex
        // number. Its being non-empty is what marks the list as open to updates.
        data->updateMap.resize(data->vertexCount);
        for (std::uint16_t i = 0; i < data->vertexCount; i++) {
            data->updateMap[i] = i;
        }
    }
    group.displayList = data.release();
    return true;
}

// The system-memory vertex buffer, with each list vertex written from its
// mesh vertex as the format has it.
bool D3DDisplay::FillSystemBuffer(
    D3DListData &data, const Mesh &mesh, const std::vector<int> &meshOf)
{
    if (!D3D) {
        return false;
    }
    gfx::VertexBufferDesc desc;
    desc.caps = gfx::VbSystemMemory;
    desc.fvf = data.fvf;
    desc.vertexCount = data.vertexCount;
    gfx::Result r = D3D->CreateVertexBuffer(desc, &data.system);
    if (gfx::Failed(r)) {
        // Null keeps the destructor from releasing a buffer that was not created.
        data.system = nullptr;
        Log::Printf("DisplayList Create failed %08X\n", r);
        return false;
    }
    void *memory = nullptr;
    r = data.system->Lock(gfx::VbWriteOnly, &memory, nullptr);
    if (gfx::Failed(r)) {
        Log::Printf("DisplayList Lock failed %08X\n", r);
        return false;
    }
    // Offsets come from the same format the buffer was created with, so the stride written here
    // matches what the device reads.
    Offsets o = OffsetsOf(data.fvf);
    float *out = static_cast<float *>(memory);
    for (std::size_t i = 0; i < meshOf.size(); i++) {
        WriteVertex(out + i * std::size_t(o.stride), o, mesh.vertices[std::size_t(meshOf[i])]);
    }
    data.system->Unlock();
    return true;
}

// Every failure leaves data.hardware as it was, null for both callers, and DrawIndexGroup falls
// back to the system buffer. The system buffer must already be filled.
void D3DDisplay::MakeHardwareCopy(D3DListData &data, bool again)
{
    gfx::VertexBufferDesc desc;
    desc.caps = gfx::VbWriteOnly;
    desc.fvf = data.fvf;
    desc.vertexCount = data.vertexCount;
    gfx::VertexBuffer *copy = nullptr;
    gfx::Result r = D3D->CreateVertexBuffer(desc, &copy);
    if (gfx::Failed(r)) {
        Log::Printf(again ? "Error re-creating hardware vertex buffer %08X\n"
                          : "Error creating hardware vertex buffer %08X\n",
            r);
        return;
    }
    void *from = nullptr, *to = nullptr;
    if (gfx::Failed(r = data.system->Lock(gfx::LockReadOnly, &from, nullptr))
        || gfx::Failed(r = copy->Lock(gfx::VbWriteOnly, &to, nullptr))) {
        Log::Printf("Error locking hardware vertex buffer %08X\n", r);
        // A set pointer tells that the first lock succeeded and the second failed, so the system
        // buffer has to be unlocked again.
        if (from) {
            data.system->Unlock();
        }
        Drop(copy);
        return;
    }
    // The size is in bytes: 100 vertices of 8 floats take 3200.
    std::memcpy(
        to, from, std::size_t(data.vertexCount) * std::size_t(FloatsPerVertex(data.fvf)) * 4);
    copy->Unlock();
    data.system->Unlock();
    // Optimised once its contents are final and both locks are gone. Nothing locks this copy
    // afterwards: updates write to the system buffer, and a rebuild replaces the copy.
    copy->Optimize(Device);
    data.hardware = copy;
}

void D3DDisplay::RebuildDisplayList(Mesh &mesh, Group *group)
{
    for (; group; group = group->nextSibling) {
        auto *data = static_cast<D3DListData *>(group->displayList);
        // Just the lists that had a video copy get a new one. If that fails the pointer stays
        // null, and later rebuilds pass the list by.
        if (data && data->hardware && data->system && D3D) {
            Drop(data->hardware);
            MakeHardwareCopy(*data, true);
        }
        RebuildDisplayList(mesh, group->firstChild);
    }
}

// Frees the given group, its later siblings and everything below them.
void D3DDisplay::FreeDisplayList(Mesh &mesh, Group *group)
{
    for (; group; group = group->nextSibling) {
        // The lock is ended while the buffer still exists; later, UnlockDisplayList would reach
        // through a deleted list.
        if (LockedList == group->displayList) {
            UnlockDisplayList();
        }
        // Held draws point into the list and its index groups, so they must go before it does.
        std::erase_if(Held, [&](const HeldDraw &h) { return h.data == group->displayList; });
        delete group->displayList;
        group->displayList = nullptr;
        FreeDisplayList(mesh, group->firstChild);
    }
}

// ---- drawing ----

// One material's triangles of a list, with the lighting and specular switches
// of the state mask in force for the list (an unlit material turns them off).
void D3DDisplay::DrawIndexGroup(const D3DListData &data, const IndexGroup &g, std::uint16_t mask)
{
    const MaterialEntry &e = Materials[g.materialSlot];
    // The material and its switches are sent just when the slot changes from the last one drawn.
    if (g.materialSlot != CurrentMaterial) {
        CurrentMaterial = g.materialSlot;
        Device->SetMaterial(e.DeviceMaterial);
        SetLighting(!e.Unlit && (mask & 0x10));
        SetSpecular(!e.Unlit && (mask & 0x20));
    }
    // Textures stand outside the test above because lines and text bind others to the stages
    // without changing CurrentMaterial.
    PromoteTexture(e.Texture0, 0);
    PromoteTexture(e.Texture1, 1);
    gfx::VertexBuffer *vb = data.hardware ? data.hardware : data.system;
    Device->DrawIndexedPrimitiveVB(gfx::Primitive::TriangleList, vb, g.firstVertex, g.vertexCount,
        g.indices.data(), int(g.indices.size()));
}

// Until EndSortedDraws, DrawDisplayList records draws and sends nothing. Draws left from an
// unfinished pass are dropped.
void D3DDisplay::BeginSortedDraws()
{
    Held.clear();
    Sorting = true;
}

void D3DDisplay::EndSortedDraws()
{
    if (!Sorting) {
        return;
    }
    Sorting = false;
    if (!Device || Held.empty()) {
        Held.clear();
        return;
    }
    // The opaque draws grouped by their textures and material (in the order
    // they came within a group); then the others from the farthest to the
    // nearest, those of one place in the order they came.
    auto firstBlended = std::stable_partition(
        Held.begin(), Held.end(), [](const HeldDraw &h) { return h.group->opaque; });
    // Neighbours with equal textures and material save state changes; this order is free because
    // opaque groups may be drawn in any order.
    std::stable_sort(Held.begin(), firstBlended, [this](const HeldDraw &a, const HeldDraw &b) {
        const MaterialEntry &ma = Materials[a.group->materialSlot];
        const MaterialEntry &mb = Materials[b.group->materialSlot];
        return std::tie(ma.Texture0, ma.Texture1, a.group->materialSlot)
            < std::tie(mb.Texture0, mb.Texture1, b.group->materialSlot);
    });
    Vec3 eye;
    CameraMatrix.GetTranslation(eye);
    for (HeldDraw &h : Held) {
        Vec3 at;
        h.world.GetTranslation(at);
        // The squared distance sorts like the true one and needs no root: an offset of (3, 0, 4)
        // gives 25. It is measured to the origin of the draw's world matrix, not to its triangles.
        h.distance = Dot(at - eye, at - eye);
    }
    std::stable_sort(firstBlended, Held.end(),
        [](const HeldDraw &a, const HeldDraw &b) { return a.distance > b.distance; });
    const std::uint16_t saved = StateMask;
    for (const HeldDraw &h : Held) {
        SendTransform(gfx::TransformKind::World, h.world);
        // NormalizeSent mirrors the device's state, so the switch is sent just when it differs
        // from the previous draw.
        if (h.scaled != NormalizeSent) {
            Device->SetRenderState(gfx::RenderState::NormalizeNormals, h.scaled ? 1 : 0);
            NormalizeSent = h.scaled;
        }
        // Brings back the states in force when the draw was recorded, before DrawIndexGroup
        // adjusts them for the material.
        ApplyStateMask(h.mask);
        DrawIndexGroup(*h.data, *h.group, h.mask);
    }
    ApplyStateMask(saved);
    Held.clear();
    // The device holds the last held draw's world matrix.
    World.Dirty = true;
    // Makes the next GetScreenMatrix rebuild the screen stack.
    ScreenStale = true;
}

// Draws the group and its visible descendants, but not its siblings; whether the group itself is
// hidden is for the caller to check.
bool D3DDisplay::DrawDisplayList(Group &group)
{
    auto *data = static_cast<D3DListData *>(group.displayList);
    if (Sorting) {
        if (data && Device) {
            for (const IndexGroup &g : data->groups) {
                // Matrix, state mask and scaling are copied because the caller goes on changing
                // them before the pass ends. The list is held by pointer, so it has to outlive the
                // pass or be removed by FreeDisplayList.
                Held.push_back(
                    { data, &g, World.TopMatrix(), StateMask, World.ScaleMask != 0, 0.0f });
            }
        }
    } else {
        FlushWorld();
        if (data && Device) {
            // Each group is given the mask from entry: an unlit material switches lighting off,
            // and reading StateMask afresh would carry that over to the lit ones after it.
            const std::uint16_t saved = StateMask;
            for (const IndexGroup &g : data->groups) {
                DrawIndexGroup(*data, g, saved);
            }
            ApplyStateMask(saved);
        }
    }
    for (Group *c = group.firstChild; c; c = c->nextSibling) {
        if (!c->hidden) {
            DrawDisplayList(*c);
        }
    }
    return true;
}

// ---- vertex updates ----

bool D3DDisplay::LockDisplayList(Group &group)
{
    auto *data = static_cast<D3DListData *>(group.displayList);
    // False for a list built for hardware, which has no update map, and for a group without a
    // list.
    if (!data || data->updateMap.empty() || !data->system) {
        return false;
    }
    // One list is locked at a time; locking a second ends the first, and pointers into it are no
    // longer valid.
    if (LockedList) {
        UnlockDisplayList();
    }
    void *memory = nullptr;
    gfx::Result r = data->system->Lock(gfx::VbWriteOnly, &memory, nullptr);
    if (gfx::Failed(r)) {
        Log::Printf("Update Lock failed %08X\n", r);
        return false;
    }
    LockedList = data;
    LockedVertices = static_cast<float *>(memory);
    return true;
}

// Component 0 is position, 1 normal, 2 colour, 3 the first texture set and any other value the
// second. In a format with normal and one texture set, vertex 2 and component 3 give float 2 * 8 +
// 6 = 22. Null means no lock, an index out of range or a component the format lacks.
float *D3DDisplay::LockedVertex(int i, int component)
{
    auto *data = static_cast<D3DListData *>(LockedList);
    if (!data || !LockedVertices || i < 0 || i >= data->vertexCount) {
        return nullptr;
    }
    Offsets o = OffsetsOf(data->fvf);
    int at = component == 0 ? 0
        : component == 1    ? o.normal
        : component == 2    ? o.color
        : component == 3    ? o.uv0
                            : o.uv1;
    if (at < 0) {
        return nullptr;
    }
    return LockedVertices + std::size_t(data->updateMap[std::size_t(i)]) * std::size_t(o.stride)
        + std::size_t(at);
}

// Like the other setters, this needs a successful LockDisplayList first and silently does nothing
// when LockedVertex returns null.
void D3DDisplay::SetVertexPosition(int i, const Vec3 &p)
{
    if (float *f = LockedVertex(i, 0)) {
        f[0] = p.x;
        f[1] = p.y;
        f[2] = p.z;
    }
}

void D3DDisplay::SetVertexNormal(int i, const Vec3 &n)
{
    if (float *f = LockedVertex(i, 1)) {
        f[0] = n.x;
        f[1] = n.y;
        f[2] = n.z;
    }
}

void D3DDisplay::SetVertexColor(int i, std::uint32_t argb)
{
    if (float *f = LockedVertex(i, 2)) {
        // Copied as raw bits, as in WriteVertex.
        std::memcpy(f, &argb, 4);
    }
}

void D3DDisplay::SetVertexUV0(int i, float u, float v)
{
    if (float *f = LockedVertex(i, 3)) {
        f[0] = u;
        f[1] = v;
    }
}

void D3DDisplay::SetVertexUV1(int i, float u, float v)
{
    if (float *f = LockedVertex(i, 4)) {
        f[0] = u;
        f[1] = v;
    }
}

// Does nothing without a lock, so it may be called twice. Clearing both fields makes later setter
// calls harmless no-ops.
void D3DDisplay::UnlockDisplayList()
{
    auto *data = static_cast<D3DListData *>(LockedList);
    if (data && data->system) {
        data->system->Unlock();
    }
    LockedList = nullptr;
    LockedVertices = nullptr;
}
