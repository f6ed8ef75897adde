// Fuzzes the registry store's reader: the file is the user's to edit, so any
// bytes must parse or be refused without a crash, reads of the product key
// must stay within their buffers, and a write to a damaged file must keep
// what it did not understand so that a second write changes nothing.
#include "platform/registry/registry.h"
#include "tests/support/temp_folder.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace registry = platform::registry;

namespace {

// A folder for the run's scratch files; it goes, with them, when the fuzzer exits.
const TempFolder &Scratch()
{
    static const TempFolder folder("tetherix_registry_fuzz");
    return folder;
}

const std::string &StoreFile()
{
    static const std::string path = Scratch().PathOf("registry.reg");
    return path;
}

std::string Contents()
{
    std::ifstream in(StoreFile(), std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        std::ofstream out(StoreFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    registry::SetStorePath(StoreFile());
    int badLine = 0;
    registry::CheckStore(badLine); // parses whatever the file holds

    registry::Key key;
    if (registry::OpenKey(
            registry::Root::LocalMachine, "Software\\Ashgrove Works\\Tetherix Demo", key)
        == registry::Status::Ok) {
        for (const char *name : { "Version", "CDPath", "InstallPath" }) {
            char buffer[8];
            std::memset(buffer, 0x5A, sizeof buffer);
            std::uint32_t n = sizeof buffer;
            registry::QueryString(key, name, buffer, n);
        }
        std::uint32_t dword = 0;
        registry::QueryDword(key, "Version", dword);
        // A damaged file is rewritten too, keeping the lines it did not
        // understand: the rewrite answers the value written, and a second
        // one finds nothing more to change.
        registry::Status wrote = registry::SetString(key, "Version", "1.0");
        const std::string after = Contents();
        char version[8] = "";
        std::uint32_t n = sizeof version;
        if (wrote == registry::Status::Ok
            && (registry::QueryString(key, "Version", version, n) != registry::Status::Ok
                || std::strcmp(version, "1.0") != 0
                || registry::SetString(key, "Version", "1.0") != registry::Status::Ok
                || Contents() != after)) {
            __builtin_trap();
        }
        registry::CloseKey(key);
    }
    registry::SetStorePath("");
    return 0;
}
