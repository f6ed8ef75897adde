// Payload wrappers of the display's records: the material hook of models and
// the bitmap views of materials and fonts.
#include "display/records.h"

#include "core/gamedata.h"
#include "display/bitmap.h"
#include "display/effect_records.h"
#include "display/font.h"
#include "display/material.h"
#include "display/mesh.h"

namespace {

// Wraps bitmaps, materials, models and fonts as payloads, so that the archive can create, read and
// write them through one interface. Registration ties a maker function to each node type, the tag
// tells what an object pointer really points to, and FrameOf serves the frame lookups of bitmaps,
// materials and fonts.
class BitmapPayload : public Payload {
public:
    SurfaceBitmap object;
    bool Read(File &file) override { return object.Read(file); }
    bool Write(File &file) override { return object.Write(file); }
    void *Object() override { return static_cast<Bitmap *>(&object); }
    const void *Tag() const override { return &PayloadTag<Bitmap>; }
    void *SubObject(int index) override { return FrameOf(object, index); }
};

class MaterialPayload : public PayloadOf<Material> {
public:
    void *SubObject(int index) override { return FrameOf(object.texture, index); }
};

class FontPayload : public PayloadOf<Font> {
public:
    void *SubObject(int index) override { return FrameOf(object, index); }
};

class ModelPayload : public PayloadOf<Mesh> {
public:
    void SetMaterial(int slot, Payload *material) override
    {
        // The tag is compared before the cast because the object arrives as a void pointer; null
        // or another kind of payload leaves the slot as it was.
        if (material && material->Tag() == &PayloadTag<Material>) {
            object.SetMaterial(slot, static_cast<Material *>(material->Object()));
        }
    }
};

template <typename T> std::unique_ptr<Payload> Make()
{
    return std::make_unique<T>();
}

} // namespace

Bitmap *FrameOf(Bitmap &bitmap, int index)
{
    Bitmap *b = &bitmap;
    for (; b && index > 0; index--) {
        b = b->nextFrame;
    }
    // Index 2 in a chain of two frames runs off the end and gives null; a negative index skips the
    // loop and gives null too.
    return index == 0 ? b : nullptr;
}

void RegisterGraphicsPayloads()
{
    GameData::RegisterPayload(NodeType::Bitmap, Make<BitmapPayload>);
    GameData::RegisterPayload(NodeType::Material, Make<MaterialPayload>);
    GameData::RegisterPayload(NodeType::Model, Make<ModelPayload>);
    GameData::RegisterPayload(NodeType::Font, Make<FontPayload>);
    RegisterEffectPayloads();
}
