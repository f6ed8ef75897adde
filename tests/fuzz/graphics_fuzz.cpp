// Fuzzes the display's record readers: the same bytes are read as an image
// (IMG1), a material (MTL1/MTL2), a model (MDL1 with its GRP1 tree) and a font
// (FNV1). What a reader accepts is written back, read again and must give the
// same bytes, and a model's bounds are recomputed over its checked indices.
#include "display/bitmap.h"
#include "display/font.h"
#include "display/material.h"
#include "display/mesh.h"
#include "tests/support/record_round_trip.h"

#include <cstddef>
#include <cstdint>

namespace {

const RecordRoundTrip Records("tetherix_gfx_fuzz");

void UseBitmap(Bitmap &b)
{
    for (Bitmap *f = &b; f; f = f->nextFrame) {
        for (int i = 0; i < f->PixelCount(); i += 7) {
            f->SetPixel(i, f->GetPixel(i));
        }
    }
}

void UseMaterial(Material &m)
{
    UseBitmap(m.texture);
}

void UseMesh(Mesh &m)
{
    Mesh copy;
    copy.vertices = m.vertices;
    m.ComputeBounds();
}

void UseFont(Font &f)
{
    UseBitmap(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    if (!Records.Take(bytes, size)) {
        return 0;
    }
    Records.UseThenCheck<Bitmap>(UseBitmap);
    Records.UseThenCheck<Material>(UseMaterial);
    Records.UseThenCheck<Mesh>(UseMesh);
    Records.UseThenCheck<Font>(UseFont);
    return 0;
}
