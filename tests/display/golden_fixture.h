// A display drawing through OpenGL on the X display (Xvfb with Mesa in the
// test runs) and golden images compared by ImageMagick with a small colour
// tolerance. TETHERIX_UPDATE_GOLDEN=1 rewrites the golden files instead of
// comparing.
#pragma once

#include "display/bitmap.h"
#include "display_fixture.h"
#include "tests/display/records_fixture.h"

#include <cstdlib>
#include <fstream>
#include <string>

class GoldenDisplay : public RecordFiles {
protected:
    // Vertex buffers in video memory, so that a loss takes their contents too.
    explicit GoldenDisplay(bool videoVertexBuffers = false)
        : videoVertexBuffers_(videoVertexBuffers)
    {
    }
    void SetUp() override
    {
        RecordFiles::SetUp();
        MathTables::Build();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X display (xvfb-run)";
        platform::gfx::UseOpenGL();
        window = platform::window::Create("TetherixTest", "draw test", 40, 30, 640, 480);
        ASSERT_NE(window, nullptr);
        if (videoVertexBuffers_) {
            ASSERT_TRUE(platform::gfx::Attach(window));
            platform::gfx::CurrentProfile().device.devCaps &= ~platform::gfx::DevSysmemVertices;
        }
        ASSERT_TRUE(display.Init(window, 0)) << log.Text();
        ASSERT_EQ(platform::gfx::ActiveBackend(), platform::gfx::BackendKind::OpenGL);
    }
    void TearDown() override
    {
        display.SetRestoreListener(nullptr);
        display.Shutdown();
        platform::gfx::Detach();
        platform::window::Destroy(window);
        RecordFiles::TearDown();
    }

    static bool HaveImageMagick()
    {
        return std::system("command -v compare > /dev/null 2>&1") == 0;
    }

    // The back buffer as a Windows bitmap file.
    std::string SaveBack(const char *name)
    {
        std::vector<std::uint32_t> argb;
        int w = 0, h = 0;
        EXPECT_TRUE(platform::gfx::ReadSurface(display.BackBuffer(), argb, w, h));
        Bitmap shot;
        shot.Create(PixelFormat::A8R8G8B8, w, h);
        for (int i = 0; i < w * h; i++) {
            shot.SetPixel(i, argb[std::size_t(i)] | 0xFF000000);
        }
        std::string p = PathOf(name);
        EXPECT_TRUE(shot.SaveBmp(p.c_str()));
        return p;
    }

    // Differing pixels beyond a small colour tolerance, by ImageMagick.
    long Differences(const std::string &image, const std::string &golden)
    {
        std::string out = PathOf("ae.txt");
        std::string cmd
            = "compare -metric AE -fuzz 3% '" + image + "' '" + golden + "' null: 2> '" + out + "'";
        (void)std::system(cmd.c_str());
        std::ifstream in(out);
        double n = -1;
        in >> n;
        return long(n);
    }

    void MatchGolden(const std::string &image, const char *name)
    {
        std::string golden = std::string(TETHERIX_SOURCE_DIR) + "/tests/display/golden/" + name;
        if (std::getenv("TETHERIX_UPDATE_GOLDEN")) {
            std::string cmd = "convert '" + image + "' '" + golden + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            return;
        }
        ASSERT_TRUE(std::ifstream(golden).good()) << "no golden image " << golden;
        // A few edge pixels may round differently between renderers.
        long d = Differences(image, golden);
        EXPECT_GE(d, 0) << "compare could not read " << image << " or " << golden;
        EXPECT_LE(d, 40) << image << " vs " << golden;
    }

    LogCapture log;
    D3DDisplay display;
    platform::window::Window *window = nullptr;

private:
    bool videoVertexBuffers_;
};
