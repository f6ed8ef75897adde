// The registry store parses its file once and again only when the file
// changed, in time linear in its size.
#include "platform/registry/registry.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
namespace reg = platform::registry;

namespace {

class RegistryCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = fs::temp_directory_path()
            / ("tetherix_registry_cache_" + std::to_string(::getpid()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg");
        reg::SetStorePath(file_.string());
    }
    void TearDown() override
    {
        reg::SetStorePath("");
        fs::remove(file_);
    }
    void Write(const std::string &text) { std::ofstream(file_, std::ios::binary) << text; }
    std::string Query(const char *path, const char *name, reg::Status want = reg::Status::Ok)
    {
        reg::Key key;
        char text[64] = {};
        std::uint32_t size = sizeof text;
        reg::Status s = reg::OpenKey(reg::Root::CurrentUser, path, key);
        if (s == reg::Status::Ok) {
            s = reg::QueryString(key, name, text, size);
        }
        EXPECT_EQ(s, want) << path << " " << name;
        return text;
    }
    fs::path file_;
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
    Query("Software\\A", "V", reg::Status::NotFound);
    EXPECT_EQ(Query("Software\\B", "V"), "two");
    // Its own writes too.
    reg::Key key;
    ASSERT_EQ(reg::OpenKey(reg::Root::CurrentUser, "Software\\B", key), reg::Status::Ok);
    ASSERT_EQ(reg::SetString(key, "V", "three"), reg::Status::Ok);
    EXPECT_EQ(Query("Software\\B", "V"), "three");
    fs::remove(file_);
    Query("Software\\B", "V", reg::Status::NotFound);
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
    reg::Key key;
    EXPECT_EQ(reg::OpenKey(reg::Root::CurrentUser, "k149999", key), reg::Status::Ok);
    EXPECT_EQ(reg::OpenKey(reg::Root::CurrentUser, "k150000", key), reg::Status::NotFound);
    EXPECT_EQ(Query("Software\\Many", "V4999"), "4999");
    EXPECT_EQ(Query("Software\\Many", "V7"), "seven");
    int bad = -1;
    EXPECT_EQ(reg::CheckStore(bad), reg::Status::Ok);
    EXPECT_EQ(bad, 0);
}
