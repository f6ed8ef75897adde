// The content builder's graphics: image files (PNG made by ImageMagick, BMP by
// our writer), OBJ models with groups, spheres, fonts from FreeType and a whole
// graphics list packed into an archive and read back.
#include "core/gamedata.h"
#include "display/font.h"
#include "display/material.h"
#include "display/mesh.h"
#include "display/records.h"
#include "tests/display/display_fixture.h"
#include "tests/display/records_fixture.h"
#include "tools/gdt/graphics_content.h"
#include "tools/gdt/image_content.h"
#include "tools/gdt/model_content.h"
#include "tools/gdt/source_lines.h"

#include <cstdlib>
#include <fstream>

namespace {

using GraphicsContent = RecordFiles;

// Both formats go through LoadImageFile into a Bitmap and are then checked texel by texel. The PNG
// half runs a separate program, so a machine without it fails at the ASSERT and not later with a
// puzzling load error.
TEST_F(GraphicsContent, ReadsPngFromAnOutsideWriterAndOurBmp)
{
    std::string png = PathOf("red.png");
    // The quotes keep the shell from reading "#" as the start of a comment. "-alpha set" gives the
    // plain red image an alpha channel first, so that "-fx 0.5" on channel A has something to
    // write to.
    const std::string convert
        = "convert -size 3x2 xc:'#FF0000' -alpha set -channel A -fx 0.5 '" + png + "'";
    ASSERT_EQ(std::system((convert + " > /dev/null 2>&1").c_str()), 0)
        << "ImageMagick's convert did not write the image (scripts/install-deps.sh installs it)";
    Bitmap b;
    std::string error;
    ASSERT_TRUE(LoadImageFile(png, b, error)) << error;
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.format, PixelFormat::A8R8G8B8);
    // GetPixel counts along the rows: 4 is row 1, column 1 of an image 3 wide (1 * 3 + 1). Half of
    // 255 is 127.5, and the tolerance of 1 below lets the writer round it either way.
    EXPECT_EQ(b.GetPixel(4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NEAR(double(b.GetPixel(4) >> 24), 128, 1);

    Bitmap src;
    // Five texels of three bytes make 15 bytes, which BMP pads to 16 a row. Texels 0 and 14 (2 * 5
    // + 4) are opposite corners, so a slip in the padding or in the row order moves at least one
    // of them.
    src.Create(PixelFormat::R8G8B8, 5, 3);
    src.SetPixel(0, 0xFF102030);
    src.SetPixel(14, 0xFFA0B0C0);
    std::string bmp = PathOf("shot.bmp");
    ASSERT_TRUE(src.SaveBmp(bmp.c_str()));
    Bitmap back;
    ASSERT_TRUE(LoadImageFile(bmp, back, error)) << error;
    // The format stores no alpha; an opaque 0xFF has to come back in the top byte.
    EXPECT_EQ(back.GetPixel(0), 0xFF102030u);
    EXPECT_EQ(back.GetPixel(14), 0xFFA0B0C0u);
    EXPECT_FALSE(LoadImageFile(PathOf("none.tga"), back, error));
}

TEST_F(GraphicsContent, ObjGroupsAndMaterials)
{
    std::string obj = PathOf("ship.obj");
    // The unnamed stream is closed at the end of the statement, so the file is complete before
    // LoadObj opens it. OBJ counts vertices from 1: "1 2 5" means vertices 0, 1 and 4 of the mesh.
    std::ofstream(obj) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 -2\n"
                          "vt 0 0\nvt 1 1\nvn 0 0 1\n"
                          "usemtl Hull\ng body\nf 1/1/1 2/2/1 3/2/1 4/1/1\n"
                          "g wireWing\nusemtl Glass\nf 1 2 5\nf 2 3 5 4 1\n"
                          "g body\nf 3 4 5\n";
    Mesh m;
    std::vector<std::string> materials;
    std::string error;
    ASSERT_TRUE(LoadObj(obj, m, materials, error)) << error;
    // Slots follow the first usemtl of each name. The last face goes back to group "body" without
    // a new usemtl, so it stays with Glass.
    EXPECT_EQ(materials, (std::vector<std::string> { "Hull", "Glass" }));
    EXPECT_EQ(m.QuadCount(), 1);
    // The pentagon becomes a fan of three triangles.
    EXPECT_EQ(m.TriangleCount(), 5);
    Group *body = m.FindGroup("body");
    Group *wing = m.FindGroup("wireWing");
    ASSERT_TRUE(body && wing);
    EXPECT_EQ(body->quadIndices.size(), 1u);
    // Triangles are numbered over the whole mesh in file order: "1 2 5" is 0, the pentagon gives 1
    // to 3, and "3 4 5" is 4. Finding 4 here shows that the second "g body" goes on with the first
    // group instead of starting another.
    EXPECT_EQ(body->triangleIndices, (std::vector<std::uint16_t> { 4 }));
    EXPECT_EQ(wing->triangleIndices, (std::vector<std::uint16_t> { 0, 1, 2, 3 }));
    EXPECT_TRUE(wing->wire);
    EXPECT_EQ(m.triangles[0].material, 1);
    // OBJ texture rows count from the bottom; images from the top.
    EXPECT_EQ(m.vertices[0].v, 1.0f);
    EXPECT_EQ(m.minimum.z, -2.0f);

    // Opening the file again empties it. The new face names vertices 2 and 3 where just one
    // exists, and the loader has to refuse that instead of storing indices past the end.
    std::ofstream(obj) << "v 0 0 0\nf 1 2 3\n";
    EXPECT_FALSE(LoadObj(obj, m, materials, error));
}

// A model built from a parts list, read back from the archive.
TEST_F(GraphicsContent, PartsListsMakeNamedGroupsAtTheirPlaces)
{
    // Marker is named in no part below: the points take it by themselves, so the list has to
    // declare it. Red is there for PodAlt alone.
    std::ofstream(PathOf("graphics.txt")) << "material Hull\nmaterial Glass\nmaterial Red\n"
                                             "material Marker\nmodels parts.txt\n";
    std::ofstream(PathOf("parts.txt")) << "# a pod\nmodel Pod\n"
                                          "  body      box  0 0 0  4 2 2  Hull\n"
                                          "  body      ball 0 1 0  0.5    Glass\n"
                                          "  dock_top#1 point 1 2 0\n"
                                          "  dock_top#2 point -1 2 0\n"
                                          "  engine00_back tube 0 0 -2 0.5 1 z Hull\n"
                                          "end\n"
                                          "model PodAlt like Pod Hull=Red\n";
    // Factories are registered through static functions of GameData, so they outlive the objects
    // made here. The test keeps the ones it found and puts them back at its end.
    std::vector<PayloadFactory> saved;
    for (int t : { NodeType::Material, NodeType::Model }) {
        saved.push_back(GameData::PayloadFactoryFor(t));
    }
    {
        // The building archive lives in a scope of its own. It is gone before the file is opened,
        // so what is checked below can come from nothing but the written bytes.
        GameData data;
        ASSERT_TRUE(AddGraphics(data, folder.Path().string()));
        ASSERT_TRUE(data.Write(PathOf("t.gdt").c_str()));
    }
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("t.gdt").c_str()));
    Mesh *pod = data.Get<Mesh>(NodeType::Model, "Pod");
    Mesh *alt = data.Get<Mesh>(NodeType::Model, "PodAlt");
    ASSERT_TRUE(pod && alt);
    // Groups in list order; "#" tails make two groups of one name.
    std::vector<std::string> names;
    for (Group *g = pod->root->firstChild; g; g = g->nextSibling) {
        names.push_back(g->name);
    }
    EXPECT_EQ(
        names, (std::vector<std::string> { "body", "dock_top", "dock_top", "engine00_back" }));
    // Both points are called "dock_top", and FindGroup takes just a name, so the two are reached
    // by their place: second and third child of the root.
    Group *first = pod->root->firstChild->nextSibling;
    Group *second = first->nextSibling;
    // A point's group is centred on it, and every pivot is its group's centre.
    EXPECT_NEAR(first->centre.x, 1, 1e-5);
    EXPECT_NEAR(first->centre.y, 2, 1e-5);
    EXPECT_NEAR(second->centre.x, -1, 1e-5);
    EXPECT_NEAR(first->pivot.x, first->centre.x, 1e-6);
    Group *engine = pod->FindGroup("engine00_back");
    // The centre comes out at the listed -2, so the place given for a tube is its middle and not
    // one of its ends.
    EXPECT_NEAR(engine->centre.z, -2, 1e-5);
    EXPECT_NEAR(engine->pivot.z, -2, 1e-5);
    // Two parts share "body", and its bounds cover both. The box, 4 wide about 0, reaches x = 2;
    // the ball of radius 0.5 stays inside that.
    EXPECT_NEAR(pod->FindGroup("body")->maximum.x, 2, 1e-5);
    // Every slot is bound, in first-use order; the copy swaps its material.
    ASSERT_EQ(pod->MaterialCount(), 3);
    // The box brings Hull, the ball Glass and the points Marker. The tube names Hull again and
    // reuses slot 0, hence three slots for five parts.
    EXPECT_STREQ(pod->materials[0]->name, "Hull");
    EXPECT_STREQ(pod->materials[2]->name, "Marker");
    // "Hull=Red" changes what slot 0 refers to. The geometry is the same, as the equal triangle
    // counts show.
    EXPECT_STREQ(alt->materials[0]->name, "Red");
    EXPECT_EQ(alt->TriangleCount(), pod->TriangleCount());
    int k = 0;
    // The list of types has to match the one in the saving loop, because saved holds the factories
    // by position and not by type.
    for (int t : { NodeType::Material, NodeType::Model }) {
        GameData::RegisterPayload(t, saved[std::size_t(k++)]);
    }
}

TEST_F(GraphicsContent, BadPartsListsNameTheirLine)
{
    struct Case {
        const char *what;
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        { "unknown shape", "model A\n  body cube 0 0 0 1 1 1 Hull\nend\n",
            "parts.txt:2: unknown shape" },
        { "too few numbers", "model A\n  body box 0 0 0 1 1 Hull\nend\n", "parts.txt:2: expected" },
        { "not a number", "model A\n  body ball 0 x 0 1 Hull\nend\n",
            "parts.txt:2: expected a number" },
        { "bad axis", "model A\n  body tube 0 0 0 1 1 w Hull\nend\n", "parts.txt:2: an axis" },
        { "unknown material", "model A\n  body ball 0 0 0 1 Paint\nend\n", "no material" },
        { "no end", "model A\n  body ball 0 0 0 1 Hull\n", "has no end" },
        { "like an unknown model", "model B like A\n", "parts.txt:1: expected a model" },
        { "a part outside a model", "  body ball 0 0 0 1 Hull\n", "parts.txt:1: a part outside" },
        { "a repeated model", "model A\nend\nmodel A\nend\n", "repeated name" },
    };
    // Hull is the one material declared, which makes "Paint" in the cases an unknown name. This
    // file stays the same while parts.txt is written anew in each round.
    std::ofstream(PathOf("graphics.txt")) << "material Hull\nmodels parts.txt\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(PathOf("parts.txt")) << c.text;
        // The capture and the archive are made inside the loop, so a message or a model left by
        // one case cannot decide the next.
        LogCapture log;
        GameData data;
        EXPECT_FALSE(AddGraphics(data, folder.Path().string()));
        EXPECT_TRUE(log.Has(c.message)) << log.Text();
    }
}

TEST(GraphicsShapes, GeneratedModelsHaveWhatTheGameReads)
{
    // The generators take a line already split into words; Source carries the file name and line
    // number that belong to it.
    Source src { "graphics.txt", 1 };
    Mesh globe, stars, beam, rock;
    std::vector<std::string> materials;
    // A sky layer: triangles only (its octants are split by triangle), one slot.
    ASSERT_TRUE(MakeGeneratedModel(
        src, { "model", "G", "globe", "1000", "16", "8", "Land" }, globe, materials));
    EXPECT_EQ(globe.QuadCount(), 0);
    // Sixteen columns by eight rows of cells, two triangles each, would be 256. In the two rows at
    // the poles a cell has one triangle instead of two, which takes off 2 * 16 and leaves 224.
    EXPECT_EQ(globe.TriangleCount(), 16 * 8 * 2 - 2 * 16);
    EXPECT_EQ(materials, (std::vector<std::string> { "Land" }));
    EXPECT_NEAR(globe.radius, 1000, 0.5);
    ASSERT_TRUE(MakeGeneratedModel(
        src, { "model", "S", "stars", "50", "2000", "3", "Star" }, stars, materials));
    // One triangle a star.
    EXPECT_EQ(stars.TriangleCount(), 50);
    // The flags are compared whole, so a normals bit set beside the colours would fail too.
    EXPECT_EQ(stars.renderFlags, std::uint32_t(RenderFlag::VertexColors));
    // The torch: eight frame groups, vertex colours, no normals.
    ASSERT_TRUE(MakeGeneratedModel(src, { "model", "B", "beam", "8", "Beam" }, beam, materials));
    for (int k = 0; k < 8; k++) {
        char name[16];
        // The digits are padded to two, giving "anim00" to "anim07"; a group called "anim0" would
        // not be found.
        std::snprintf(name, sizeof name, "anim%02d", k);
        Group *g = beam.FindGroup(name);
        ASSERT_NE(g, nullptr) << name;
        EXPECT_GT(g->QuadCount(), 0);
        EXPECT_NEAR(g->maximum.z, 1, 1e-5);
    }
    EXPECT_EQ(beam.renderFlags, std::uint32_t(RenderFlag::VertexColors));
    // A rock is lumpy but keeps near its radius, the same for the same seed.
    ASSERT_TRUE(
        MakeGeneratedModel(src, { "model", "R", "rock", "8", "5", "Rock" }, rock, materials));
    // For a radius of 8 the limits are 8.16 and 10.4. The lower one lies above 8 on purpose: a
    // smooth sphere would fail it.
    EXPECT_GT(rock.radius, 8 * 1.02f);
    EXPECT_LT(rock.radius, 8 * 1.3f);
    Mesh again;
    ASSERT_TRUE(
        MakeGeneratedModel(src, { "model", "R", "rock", "8", "5", "Rock" }, again, materials));
    // An exact comparison of floats is right here, since the same words have to lead through the
    // same arithmetic.
    EXPECT_EQ(again.radius, rock.radius);
    EXPECT_FALSE(MakeGeneratedModel(src, { "model", "X", "cube", "1", "M" }, rock, materials));
    // A globe takes a size and two counts before its material, as in the first call; this line is
    // one number short.
    EXPECT_FALSE(
        MakeGeneratedModel(src, { "model", "X", "globe", "1", "2", "M" }, rock, materials));
}

// The display culls the faces that turn away from the viewer (its default
// cull mode), so every face of a solid must go round the way the display
// keeps: (b - a) x (c - a) points out of the solid. The sphere and every
// shape of the parts lists.
TEST(GraphicsShapes, EverySolidTurnsItsFacesOutward)
{
    // Takes the normal by the cross product and its dot product with the face's middle: 1 for
    // outward, -1 for inward, 0 for a face without area or in a plane through the origin. The sign
    // means "outward" just for solids around the origin, so the cases are built there. Corners
    // (1,0,0), (0,1,0), (0,0,1) give the normal (1,1,1) and the product 1; swapping the last two
    // gives -1.
    auto side = [](const Mesh &m, int a, int b, int c) {
        Vec3 pa = m.vertices[std::size_t(a)].position, pb = m.vertices[std::size_t(b)].position,
             pc = m.vertices[std::size_t(c)].position;
        Vec3 u = pb - pa, v = pc - pa;
        Vec3 n { u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x };
        Vec3 mid = (pa + pb + pc) * (1.0f / 3);
        float d = n.x * mid.x + n.y * mid.y + n.z * mid.z;
        return d > 1e-6f ? 1 : d < -1e-6f ? -1 : 0;
    };
    Mesh sphere;
    MakeSphere(sphere, 1, 8, 4);
    const Quad &q = sphere.quads[8];
    const int outside = 1;
    EXPECT_EQ(side(sphere, q.a, q.b, q.c), outside);
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*make)(ShapeMesh &);
    };
    const Case cases[] = {
        { "box",
            [](ShapeMesh &s) {
                s.Box(0, 0, { 0, 0, 0 }, { 2, 3, 4 });
            } },
        { "ball",
            [](ShapeMesh &s) {
                s.Ball(0, 0, { 0, 0, 0 }, 1, 8, 5);
            } },
        { "tube",
            [](ShapeMesh &s) {
                s.Tube(0, 0, { 0, 0, 0 }, 1, 3, 0);
            } },
        { "cone",
            [](ShapeMesh &s) {
                s.Cone(0, 0, { 0, 0, 0 }, 1, 3, 1);
            } },
        { "cone turned back",
            [](ShapeMesh &s) {
                // The negative length points the cone the other way. Changing the sign of one
                // coordinate mirrors a shape and reverses the turning of its faces, so this case
                // needs its own check beside the upright cone.
                s.Cone(0, 0, { 0, 0, 0 }, 1, -3, 2);
            } },
        { "point",
            [](ShapeMesh &s) {
                s.Point(0, { 0, 0, 0 });
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShapeMesh shape;
        shape.Slot("M");
        c.make(shape);
        Mesh m;
        std::string error;
        ASSERT_TRUE(shape.Finish(m, RenderFlag::Normals, error)) << error;
        for (const Triangle &t : m.triangles) {
            EXPECT_EQ(side(m, t.a, t.b, t.c), outside);
        }
        for (const Quad &f : m.quads) {
            // Three corners settle which way a flat quad turns, so d is not needed.
            EXPECT_EQ(side(m, f.a, f.b, f.c), outside);
        }
    }
}

TEST(GraphicsImages, PlanetSeaAndCloudsAgreeAndShapesAreClearAround)
{
    Source src { "graphics.txt", 1 };
    Bitmap planet, sea, clouds, disc, blips;
    ASSERT_TRUE(MakeGeneratedImage(src, { "image", "P", "planet", "64", "32", "11" }, planet));
    // The number 11 is the same as in the planet's line. The texel by texel comparison below
    // relies on that: both images must put their coasts in the same places.
    ASSERT_TRUE(MakeGeneratedImage(src, { "image", "O", "ocean", "64", "32", "11" }, sea));
    ASSERT_TRUE(
        MakeGeneratedImage(src, { "image", "C", "clouds", "64", "32", "3", "0.8" }, clouds));
    EXPECT_EQ(planet.format, PixelFormat::R8G8B8);
    EXPECT_EQ(sea.format, PixelFormat::A8R8G8B8);
    // Where the sea layer is clear the planet shows land (or ice): more green
    // than blue; where it covers, the planet is sea blue. Both kinds occur.
    int land = 0, water = 0;
    // Rows 6 to 25 are looked at, which leaves out six at the top and six at the bottom. That is
    // 20 rows of 64, or 1280 texels.
    for (int y = 6; y < 26; y++) {
        for (int x = 0; x < 64; x++) {
            std::uint32_t p = planet.GetPixel(y * 64 + x);
            // Shifts bind tighter than "&", so this takes bits 8 to 15 for green without brackets.
            int g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            if (sea.GetPixel(y * 64 + x) >> 24 == 0) {
                land++;
                EXPECT_GT(g, b) << x << "," << y;
            } else {
                water++;
                EXPECT_GT(b, g) << x << "," << y;
            }
        }
    }
    // At least a fifth of the 1280 texels, 256, has to be of each kind. Without this an image all
    // land or all sea would pass the loop.
    EXPECT_GT(land, 64 * 20 / 5);
    EXPECT_GT(water, 64 * 20 / 5);
    int cloudy = 0;
    for (int i = 0; i < 64 * 32; i++) {
        // The shift comes before the comparison, so each texel whose alpha is not zero adds 1. Of
        // 2048 texels more than 204 and fewer than 1843 must be cloudy.
        cloudy += clouds.GetPixel(i) >> 24 > 0;
    }
    // Some sky is cloudy, some clear.
    EXPECT_GT(cloudy, 64 * 32 / 10);
    EXPECT_LT(cloudy, 64 * 32 * 9 / 10);
    ASSERT_TRUE(MakeGeneratedImage(src, { "image", "D", "disc", "16", "16", "FFFF0000" }, disc));
    EXPECT_EQ(disc.GetPixel(0) >> 24, 0u);
    // Row 8, column 8 is in the middle of the 16 x 16 image, where the disc has the full colour;
    // texel 0 is a corner outside the circle.
    EXPECT_EQ(disc.GetPixel(8 * 16 + 8), 0xFFFF0000u);
    // The blip atlas: four shapes, one per quarter, each clear at its corners.
    ASSERT_TRUE(MakeGeneratedImage(src, { "image", "B", "blips", "32" }, blips));
    for (int cell = 0; cell < 4; cell++) {
        // Cells run left to right, then down. Cell 3 starts at column 16, row 16, so its corner is
        // texel 528 (16 * 32 + 16) and its middle texel 792 (24 * 32 + 24).
        int x0 = (cell % 2) * 16, y0 = (cell / 2) * 16;
        EXPECT_EQ(blips.GetPixel(y0 * 32 + x0) >> 24, 0u) << cell;
        EXPECT_EQ(blips.GetPixel((y0 + 8) * 32 + x0 + 8) >> 24, 255u) << cell;
    }
    // The ring's line ends at its colour, and the bars' colour has six digits where the accepted
    // lines above give eight. Both must be refused, not filled in with a guess.
    EXPECT_FALSE(MakeGeneratedImage(src, { "image", "X", "ring", "8", "8", "FFFFFFFF" }, disc));
    EXPECT_FALSE(MakeGeneratedImage(src, { "image", "X", "bars", "8", "8", "FFFFFF", "2" }, disc));
}

TEST(GraphicsShapes, SphereIsClosedAndBounded)
{
    Mesh m;
    // Eight columns by four rows give the 32 quads expected below, and the root group has to list
    // them all.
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
    // The small letter is the final sigma, U+03C2. Taking 0x20 off to get the capital, as works
    // for alpha, would give U+03A2, which Unicode leaves unassigned; 'R' must give U+03A3.
    EXPECT_EQ(CharacterFor(FontScript::Greek, 'r'), 0x3C2u);
    EXPECT_EQ(CharacterFor(FontScript::Greek, 'R'), 0x3A3u);
    EXPECT_EQ(CharacterFor(FontScript::Cyrillic, 'z'), 0x449u);
    EXPECT_EQ(CharacterFor(FontScript::Cyrillic, '`'), 0x44Fu);
    EXPECT_EQ(CharacterFor(FontScript::Cyrillic, '^'), 0x42Du);
    EXPECT_EQ(CharacterFor(FontScript::Latin, 0xE9), 0xE9u);
    // Zero means that the code has no character. It is the answer for control codes, while 0xE9
    // above passes through unchanged.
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
    // A code without a character keeps an empty glyph, so text that holds one does not move on.
    EXPECT_EQ(latin.GlyphOf('\x01').advance, 0.0f);
    // Where char is signed, '\xFF' is -1. The lookup has to go by the unsigned value 255 to find
    // this glyph.
    EXPECT_GT(latin.GlyphOf('\xFF').advance, 0.0f);
    // The cell of 'A' holds ink.
    int ink = 0;
    // Glyph rectangles are fractions of the image; multiplied by its width and height they become
    // the texels to look through.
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
    // Each entry uses one above it: the material takes the image Stripes, and the model takes the
    // material Paint. The fourth diffuse number, 0.5, is the alpha that makes Paint translucent
    // below.
    std::ofstream(PathOf("graphics.txt"))
        << "# test list\nimage Stripes checker 8 8 FFFF0000 800000FF 2\n"
           "material Paint texture Stripes diffuse 1 1 1 0.5 order 2 unlit\n"
           "model Ball sphere 2 6 3 Paint\nfont UILabel DejaVuSans.ttf 12 latin\n";
    std::vector<PayloadFactory> saved;
    for (int t : { NodeType::Bitmap, NodeType::Material, NodeType::Model, NodeType::Font }) {
        saved.push_back(GameData::PayloadFactoryFor(t));
    }
    // This replaces the registered factories, so it has to come after the loop that saves them.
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
    // The archive stores the model and its material as separate entries; the pointer is set while
    // the model is fetched, so it is checked before it is followed.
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
