// Fuzzes the display's record readers: the same bytes are read as an image
// (IMG1), a material (MTL1/MTL2), a model (MDL1 with its GRP1 tree) and a font
// (FNV1). What a reader accepts is written back, read again and must give the
// same bytes, and a model's bounds are recomputed over its checked indices.
#include "core/file.h"
#include "display/bitmap.h"
#include "display/font.h"
#include "display/material.h"
#include "display/mesh.h"
#include "tests/support/temp_folder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A folder for the run's scratch files; it goes, with them, when the fuzzer exits.
const TempFolder &Scratch()
{
    static const TempFolder folder("tetherix_gfx_fuzz");
    return folder;
}

const std::string InFile = Scratch().PathOf("record.in");
const std::string OutFile = Scratch().PathOf("record.out");
const char *const InPath = InFile.c_str();
const char *const OutPath = OutFile.c_str();

std::vector<std::uint8_t> Slurp(const char *path)
{
    std::vector<std::uint8_t> bytes;
    File f;
    if (f.OpenRead(path)) {
        std::uint8_t buffer[4096];
        for (int n; (n = f.Read(buffer, sizeof buffer)) > 0;) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    }
    return bytes;
}

template <typename T> std::vector<std::uint8_t> Written(const T &record)
{
    File out;
    if (!out.OpenWrite(OutPath) || !record.Write(out)) {
        std::abort();
    }
    out.Close();
    return Slurp(OutPath);
}

template <typename T> void Check(void (*use)(T &))
{
    File in;
    if (!in.OpenRead(InPath)) {
        return;
    }
    T record;
    if (!record.Read(in)) {
        return;
    }
    use(record);
    std::vector<std::uint8_t> first = Written(record);
    T again;
    File back;
    if (!back.OpenRead(OutPath) || !again.Read(back)) {
        std::abort();
    }
    if (Written(again) != first) {
        std::abort();
    }
}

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
    {
        File out;
        if (!out.OpenWrite(InPath)
            || (size > 0 && out.Write(bytes, static_cast<int>(size)) != static_cast<int>(size))) {
            return 0;
        }
    }
    Check<Bitmap>(UseBitmap);
    Check<Material>(UseMaterial);
    Check<Mesh>(UseMesh);
    Check<Font>(UseFont);
    return 0;
}
