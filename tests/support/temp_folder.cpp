// Temporary folders named after the running test, with a random part.
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// "Suite.Name" of the running test, with the parameter's '/' made safe for a file name.
std::string TestName()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) {
        return "";
    }
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char &c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name + "_";
}

} // namespace

TempFolder::TempFolder(const std::string &prefix)
{
    std::random_device random;
    const std::string base = prefix + "_" + TestName();
    // create_directory says whether it made the folder: a name taken by another process is
    // never shared.
    for (int attempt = 0; attempt < 100; attempt++) {
        fs::path candidate = fs::temp_directory_path()
            / (base + std::to_string(random()) + "_" + std::to_string(random()));
        if (fs::create_directory(candidate)) {
            path = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder for " + base);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

WorkingFolder::WorkingFolder(const std::string &prefix)
    : folder(prefix)
    , previous(fs::current_path())
{
    fs::current_path(folder.Path());
}

WorkingFolder::~WorkingFolder()
{
    std::error_code ignored;
    fs::current_path(previous, ignored);
}
