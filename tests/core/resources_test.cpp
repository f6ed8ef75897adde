// The program's compiled resources: the start-up message texts, the version
// block the system report reads, the icon, and ShowMessage formatting them.
#include "core/app.h"
#include "core/log.h"
#include "platform/resources/resources.h"
#include "resources/resource.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

namespace resources = platform::resources;

namespace {

// Message boxes must be logged, not shown, even when this program runs
// outside CTest (which sets the switch for every test).
const int TestSwitch = ::setenv("TETHERIX_TEST", "1", 1);

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { resources::SetProgramModule(TetherixResources, TetherixResourcesSize); }
};

} // namespace

TEST_F(ResourcesTest, StartupMessagesAreInTheStringTable)
{
    const struct {
        int id;
        const char *text;
    } cases[] = {
        { 2, "Tetherix Requires DirectX Version 7 or Later." },
        { 3, "Installation Error:\nUnable to Read Game Data File [%d]" },
        { 6, "DirectX Error:\nUnable to Initialize Input [%d/%08X]" },
        { 7, "DirectX Error:\nUnable to Initialize Display [%d/%08X]" },
        { 8, "Incomplete Installation [%d]" },
    };
    for (const auto &c : cases) {
        char buf[256];
        EXPECT_EQ(resources::LoadString(
                      resources::Program(), static_cast<std::uint16_t>(c.id), buf, sizeof buf),
            static_cast<int>(std::string(c.text).size()));
        EXPECT_STREQ(buf, c.text) << c.id;
    }
    char small[8];
    EXPECT_EQ(resources::LoadString(resources::Program(), 2, small, sizeof small),
        7); // cut to the buffer
    EXPECT_STREQ(small, "Tetheri");
    EXPECT_EQ(
        resources::LoadString(resources::Program(), 5, small, sizeof small), 0); // no such string
}

TEST_F(ResourcesTest, VersionBlockAndIcon)
{
    std::string product, version, build;
    EXPECT_TRUE(resources::VersionString(resources::Program(), "040904b0", "ProductName", product));
    EXPECT_TRUE(
        resources::VersionString(resources::Program(), "040904b0", "ProductVersion", version));
    EXPECT_TRUE(resources::VersionString(resources::Program(), "040904b0", "PrivateBuild", build));
    EXPECT_EQ(product, "Tetherix Demo");
    EXPECT_EQ(version, "1.0");
    EXPECT_FALSE(resources::VersionString(resources::Program(), "040904b0", "Missing", build));
    EXPECT_FALSE(resources::VersionString(resources::Program(), "040704b0", "ProductName", build));

    for (int size : { 16, 32 }) {
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(resources::LoadIcon(resources::Program(), IDI_TETHERIX, size, pixels, w, h));
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
        // The planet's centre is opaque, the corners are clear.
        EXPECT_EQ(pixels[static_cast<std::size_t>(size / 2 * size + size / 2)] >> 24, 0xFFu);
        EXPECT_EQ(pixels[0] >> 24, 0u);
    }
}

TEST_F(ResourcesTest, DamagedModuleReadsNothingPastItsEnd)
{
    // A header that claims more data than there is ends the scan.
    const unsigned char bad[]
        = { 0xFF, 0xFF, 0, 0, 32, 0, 0, 0, 0xFF, 0xFF, 6, 0, 0xFF, 0xFF, 1, 0 };
    resources::Module m(bad, sizeof bad);
    char buf[16];
    EXPECT_EQ(resources::LoadString(m, 0, buf, sizeof buf), 0);
    std::vector<std::uint32_t> pixels;
    int w, h;
    EXPECT_FALSE(resources::LoadIcon(m, IDI_TETHERIX, 32, pixels, w, h));
}

TEST_F(ResourcesTest, ShowMessageFormatsTheStringTableText)
{
    // Under TETHERIX_TEST=1 the box is logged and answered OK.
    SetWindowTitle("Tetherix Demo");
    ::testing::internal::CaptureStdout();
    App app; // routes the layer's lines to the log
    EXPECT_TRUE(ShowMessage(IDS_DISPLAY_ERROR, 3, 0x8876017Cu));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
        "MessageBox [Tetherix Demo]: DirectX Error:\nUnable to Initialize Display [3/8876017C]\n");
}
