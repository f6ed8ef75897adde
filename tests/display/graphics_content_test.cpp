// The content builder's graphics: image files (PNG made by ImageMagick, BMP by
// our writer), OBJ models with groups, spheres, fonts from FreeType and a whole
// graphics list packed into an archive and read back.
#include "core/gamedata.h"
#include "display/font.h"
#include "display/material.h"
#include "display/mesh.h"
#include "display/records.h"
#include "tests/display/records_fixture.h"
#include "tools/gdt/graphics_content.h"

#include <cstdlib>
#include <fstream>

namespace {

using GraphicsContent = RecordFiles;

TEST_F(GraphicsContent, ReadsPngFromAnOutsideWriterAndOurBmp)
{
    std::string png = PathOf("red.png");
    if (std::system(("convert -size 3x2 xc:'#FF0000' -alpha set -channel A -fx 0.5 '" + png
            + "' > /dev/null 2>&1")
                        .c_str())
        != 0) {
        GTEST_SKIP() << "ImageMagick not installed";
    }
    Bitmap b;
    std::string error;
    ASSERT_TRUE(LoadImageFile(png, b, error)) << error;
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.format, PixelFormat::A8R8G8B8);
    EXPECT_EQ(b.GetPixel(4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NEAR(double(b.GetPixel(4) >> 24), 128, 1);

    Bitmap src;
    src.Create(PixelFormat::R8G8B8, 5, 3);
    src.SetPixel(0, 0xFF102030);
    src.SetPixel(14, 0xFFA0B0C0);
    std::string bmp = PathOf("shot.bmp");
    ASSERT_TRUE(src.SaveBmp(bmp.c_str()));
    Bitmap back;
    ASSERT_TRUE(LoadImageFile(bmp, back, error)) << error;
    EXPECT_EQ(back.GetPixel(0), 0xFF102030u);
    EXPECT_EQ(back.GetPixel(14), 0xFFA0B0C0u);
    EXPECT_FALSE(LoadImageFile(PathOf("none.tga"), back, error));
}

TEST_F(GraphicsContent, ObjGroupsAndMaterials)
{
    std::string obj = PathOf("ship.obj");
    std::ofstream(obj) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 -2\n"
                          "vt 0 0\nvt 1 1\nvn 0 0 1\n"
                          "usemtl Hull\ng body\nf 1/1/1 2/2/1 3/2/1 4/1/1\n"
                          "g wireWing\nusemtl Glass\nf 1 2 5\nf 2 3 5 4 1\n"
                          "g body\nf 3 4 5\n";
    Mesh m;
    std::vector<std::string> materials;
    std::string error;
    ASSERT_TRUE(LoadObj(obj, m, materials, error)) << error;
    EXPECT_EQ(materials, (std::vector<std::string> { "Hull", "Glass" }));
    EXPECT_EQ(m.QuadCount(), 1);
    // The pentagon becomes a fan of three triangles.
    EXPECT_EQ(m.TriangleCount(), 5);
    Group *body = m.FindGroup("body");
    Group *wing = m.FindGroup("wireWing");
    ASSERT_TRUE(body && wing);
    EXPECT_EQ(body->quadIndices.size(), 1u);
    EXPECT_EQ(body->triangleIndices, (std::vector<std::uint16_t> { 4 }));
    EXPECT_EQ(wing->triangleIndices, (std::vector<std::uint16_t> { 0, 1, 2, 3 }));
    EXPECT_TRUE(wing->wire);
    EXPECT_EQ(m.triangles[0].material, 1);
    // OBJ texture rows count from the bottom; images from the top.
    EXPECT_EQ(m.vertices[0].v, 1.0f);
    EXPECT_EQ(m.minimum.z, -2.0f);

    std::ofstream(obj) << "v 0 0 0\nf 1 2 3\n";
    EXPECT_FALSE(LoadObj(obj, m, materials, error));
}

TEST(GraphicsShapes, SphereIsClosedAndBounded)
{
    Mesh m;
    MakeSphere(m, 10, 8, 4);
    EXPECT_EQ(m.QuadCount(), 32);
    EXPECT_NEAR(m.radius, 10.0f, 1e-4);
    EXPECT_EQ(m.root->quadIndices.size(), 32u);
    for (const Vertex &v : m.vertices) {
        EXPECT_NEAR(v.position.Length(), 10.0f, 1e-4);
    }
}

TEST(GraphicsFonts, ScriptsShareTheKeyboardCodes)
{
    // The Greek and Cyrillic letters sit on the ASCII codes the layouts type.
    EXPECT_EQ(CharacterFor(FontScript::Greek, 'a'), 0x3B1u);
    EXPECT_EQ(CharacterFor(FontScript::Greek, 'r'), 0x3C2u);
    EXPECT_EQ(CharacterFor(FontScript::Greek, 'R'), 0x3A3u);
    EXPECT_EQ(CharacterFor(FontScript::Cyrillic, 'z'), 0x449u);
    EXPECT_EQ(CharacterFor(FontScript::Cyrillic, '`'), 0x44Fu);
    EXPECT_EQ(CharacterFor(FontScript::Cyrillic, '^'), 0x42Du);
    EXPECT_EQ(CharacterFor(FontScript::Latin, 0xE9), 0xE9u);
    EXPECT_EQ(CharacterFor(FontScript::Latin, 7), 0u);
}

TEST(GraphicsFonts, RasterisesEveryScript)
{
    std::string ttf = std::string(FontFolder) + "/DejaVuSans.ttf";
    std::string error;
    Font latin, cyrillic;
    ASSERT_TRUE(RasteriseFont(ttf, 16, FontScript::Latin, latin, error)) << error;
    ASSERT_TRUE(RasteriseFont(ttf, 16, FontScript::Cyrillic, cyrillic, error)) << error;
    EXPECT_EQ(latin.format, PixelFormat::L8);
    const Glyph &a = latin.GlyphOf('A');
    EXPECT_GT(a.advance, 5.0f);
    EXPECT_GT(a.height, 14.0f);
    EXPECT_GT(a.u1, a.u0);
    EXPECT_EQ(latin.GlyphOf('\x01').advance, 0.0f);
    EXPECT_GT(latin.GlyphOf('\xFF').advance, 0.0f);
    // The cell of 'A' holds ink.
    int ink = 0;
    for (int y = int(a.v0 * latin.height); y < int(a.v1 * latin.height); y++) {
        for (int x = int(a.u0 * latin.width); x < int(a.u1 * latin.width); x++) {
            ink += latin.pixels[y * latin.width + x] > 128;
        }
    }
    EXPECT_GT(ink, 10);
    // 'm' in the Cyrillic font is the narrower 'н'.
    EXPECT_NE(cyrillic.GlyphOf('m').advance, latin.GlyphOf('m').advance);
    EXPECT_GT(cyrillic.GlyphOf('`').advance, 0.0f);
    EXPECT_FALSE(RasteriseFont(ttf + ".missing", 16, FontScript::Latin, latin, error));
}

TEST_F(GraphicsContent, ListBuildsAnArchive)
{
    std::ofstream(PathOf("graphics.txt"))
        << "# test list\nimage Stripes checker 8 8 FFFF0000 800000FF 2\n"
           "material Paint texture Stripes diffuse 1 1 1 0.5 order 2 unlit\n"
           "model Ball sphere 2 6 3 Paint\nfont UILabel DejaVuSans.ttf 12 latin\n";
    std::vector<PayloadFactory> saved;
    for (int t : { NodeType::Bitmap, NodeType::Material, NodeType::Model, NodeType::Font }) {
        saved.push_back(GameData::PayloadFactoryFor(t));
    }
    RegisterGraphicsPayloads();
    {
        GameData data;
        ASSERT_TRUE(AddGraphics(data, folder.Path().string()));
        ASSERT_TRUE(data.Write(PathOf("t.gdt").c_str()));
    }
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("t.gdt").c_str()));
    Mesh *ball = data.Get<Mesh>(NodeType::Model, "Ball");
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(ball->materials[0], nullptr);
    EXPECT_STREQ(ball->materials[0]->name, "Paint");
    EXPECT_EQ(ball->materials[0]->drawOrder, 2);
    EXPECT_TRUE(ball->materials[0]->IsTranslucent());
    EXPECT_STREQ(ball->materials[0]->texture.name, "Stripes");
    Font *label = data.Get<Font>(NodeType::Font, "UILabel");
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->GlyphOf('x').advance, 0.0f);

    // A bad line names its place and fails the build.
    std::ofstream(PathOf("graphics.txt")) << "image Up ../outside.bmp\n";
    GameData other;
    EXPECT_FALSE(AddGraphics(other, folder.Path().string()));
    int k = 0;
    for (int t : { NodeType::Bitmap, NodeType::Material, NodeType::Model, NodeType::Font }) {
        GameData::RegisterPayload(t, saved[std::size_t(k++)]);
    }
}

} // namespace
