// The registry store parses its file once and again only when the file
// changed, in time linear in its size.
#include "platform/registry/registry.h"
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;
namespace registry = platform::registry;

namespace {

class RegistryCache : public ::testing::Test {
protected:
    void SetUp() override { registry::SetStorePath(file_.string()); }
    void TearDown() override { registry::SetStorePath(""); }
    void Write(const std::string &text) { std::ofstream(file_, std::ios::binary) << text; }
    std::string Query(
        const char *path, const char *name, registry::Status want = registry::Status::Ok)
    {
        registry::Key key;
        char text[64] = {};
        std::uint32_t size = sizeof text;
        registry::Status s = registry::OpenKey(registry::Root::CurrentUser, path, key);
        if (s == registry::Status::Ok) {
            s = registry::QueryString(key, name, text, size);
        }
        EXPECT_EQ(s, want) << path << " " << name;
        return text;
    }
    TempFolder folder { "tetherix_registry_cache" };
    fs::path file_ = folder.Path() / "registry.reg";
};

} // namespace

// Changes of the file between calls are seen, also when they keep its size
// and land within the file system's time-stamp granularity.
TEST_F(RegistryCache, SeesEveryChangeOfTheFile)
{
    Write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\A]\n\"V\"=\"one\"\n");
    EXPECT_EQ(Query("Software\\A", "V"), "one");
    Write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\A]\n\"V\"=\"two\"\n");
    EXPECT_EQ(Query("Software\\A", "V"), "two");
    Write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\B]\n\"V\"=\"two\"\n");
    Query("Software\\A", "V", registry::Status::NotFound);
    EXPECT_EQ(Query("Software\\B", "V"), "two");
    // Its own writes too.
    registry::Key key;
    ASSERT_EQ(
        registry::OpenKey(registry::Root::CurrentUser, "Software\\B", key), registry::Status::Ok);
    ASSERT_EQ(registry::SetString(key, "V", "three"), registry::Status::Ok);
    EXPECT_EQ(Query("Software\\B", "V"), "three");
    fs::remove(file_);
    Query("Software\\B", "V", registry::Status::NotFound);
}

// A file of many keys and values (within the 4 MiB a registry file may take): keys and value names still match ignoring
// case, a repeated key merges with the first, a later value of the same name
// wins, and the last key is found (the parse used to grow faster than
// quadratically with the keys).
TEST_F(RegistryCache, ManyKeysAndValues)
{
    std::string text = "REGEDIT4\n\n";
    for (int i = 0; i < 150000; i++) {
        text += "[HKEY_CURRENT_USER\\K" + std::to_string(i) + "]\n";
    }
    text += "[HKEY_CURRENT_USER\\Software\\Many]\n";
    for (int i = 0; i < 5000; i++) {
        text += "\"V" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\n";
    }
    text += "[hkey_current_user\\SOFTWARE\\many]\n\"v7\"=\"seven\"\n";
    Write(text);
    registry::Key key;
    EXPECT_EQ(registry::OpenKey(registry::Root::CurrentUser, "k149999", key), registry::Status::Ok);
    EXPECT_EQ(
        registry::OpenKey(registry::Root::CurrentUser, "k150000", key), registry::Status::NotFound);
    EXPECT_EQ(Query("Software\\Many", "V4999"), "4999");
    EXPECT_EQ(Query("Software\\Many", "V7"), "seven");
    int bad = -1;
    EXPECT_EQ(registry::CheckStore(bad), registry::Status::Ok);
    EXPECT_EQ(bad, 0);
}
