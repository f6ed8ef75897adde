// Loading large outside files: registry files of 2,000 and 20,000 keys (the
// store's whole load, read and parse), whose times show how the load grows
// with the keys, and a 50 MB settings file (the configuration tree's load)
// against a plain read of its bytes. Prints the registry's growth and the
// settings load's ratio after Google Benchmark's own table. Also a look-up
// of a key with only subkeys in the larger registry file.
#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "tests/support/bench_reporter.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace files = platform::files;
namespace registry = platform::registry;

namespace {

fs::path Folder;
// The registry files' sizes in keys, the larger ten times the smaller.
constexpr int SmallRegistry = 2000, LargeRegistry = 20000;
// Two copies of each registry file, by size: the store parses a file again
// only when it changed, so each load switches to the other copy.
std::map<int, std::string> RegistryFiles[2];
std::string SettingsFile;

void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Keys below the current user, then the product's key with its values at
// the very end.
std::string RegistryText(int keys)
{
    std::string text = "REGEDIT4\n\n";
    for (int i = 0; i < keys; i++) {
        text += "[HKEY_CURRENT_USER\\K" + std::to_string(i) + "]\n";
    }
    text += "[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n\"CDPath\"=\".\"\n"
            "\"Version\"=\"1.0\"\n";
    return text;
}

void Put16(std::string &out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void PutEntry(
    std::string &out, std::uint16_t type, const std::string &name, const std::string &value)
{
    Put16(out, type);
    Put16(out, static_cast<std::uint16_t>(name.size()));
    out += name;
    out += value;
}

// About 50 MB: the configuration's own values, each written many times over
// (the last one wins), and a large group of entries the tree does not know,
// of every type, which the load skips.
std::string SettingsBytes()
{
    std::string out;
    const std::string shortValue("\x02\x00", 2), intValue("\x24\x6d\x00\x00", 4),
        floatValue("\x00\x00\x80\x3f", 4), boolValue("\x01", 1);
    std::string text;
    Put16(text, 20);
    text += "a player's name here";
    while (out.size() < 25u << 20) {
        PutEntry(out, 3, "Resolution", shortValue);
        PutEntry(out, 5, "MusicVolume", floatValue);
        PutEntry(out, 6, "AutoZoom", boolValue);
        PutEntry(out, 7, "LastPlayer", text);
        out += std::string("\x01\x00\x07\x00"
                           "NetHost",
            11);
        PutEntry(out, 4, "Port", intValue);
        out += std::string("\x00\x00", 2);
    }
    out += std::string("\x01\x00\x07\x00"
                       "Archive",
        11);
    int i = 0;
    while (out.size() < 50u << 20) {
        std::string n = "Entry" + std::to_string(i++);
        PutEntry(out, 3, n, shortValue);
        PutEntry(out, 4, n, intValue);
        PutEntry(out, 5, n, floatValue);
        PutEntry(out, 6, n, boolValue);
        PutEntry(out, 7, n, text);
    }
    out += std::string("\x00\x00\x00\x00", 4);
    return out;
}

// The baseline: the file's bytes into memory through the file layer.
void ReadBytes(const std::string &path, std::vector<char> &buffer)
{
    files::Handle h = files::Open(path.c_str(), files::OpenMode::ReadShared);
    std::size_t n = files::Read(h, buffer.data(), buffer.size());
    files::Close(h);
    benchmark::DoNotOptimize(n);
}

void RegistryLoad(benchmark::State &state)
{
    const int keys = static_cast<int>(state.range(0));
    int which = 0;
    for (auto _ : state) {
        registry::SetStorePath(RegistryFiles[which ^= 1][keys]);
        registry::Key key;
        char version[4] = {};
        std::uint32_t size = sizeof version;
        if (registry::OpenKey(registry::Root::LocalMachine, ProductRegistryKey, key)
                != registry::Status::Ok
            || registry::QueryString(key, "Version", version, size) != registry::Status::Ok) {
            state.SkipWithError("the product key was not found");
            break;
        }
    }
    registry::SetStorePath("");
}

// A look-up of a key that exists only through the key below it, in the file
// of 20,000 keys, which stays as it is.
void RegistryParentKey(benchmark::State &state)
{
    registry::SetStorePath(RegistryFiles[0][LargeRegistry]);
    for (auto _ : state) {
        registry::Key key;
        if (registry::OpenKey(registry::Root::LocalMachine, "Software\\Ashgrove Works", key)
            != registry::Status::Ok) {
            state.SkipWithError("the maker's key was not found");
            break;
        }
    }
    registry::SetStorePath("");
}

void SettingsRead(benchmark::State &state)
{
    std::vector<char> buffer(fs::file_size(SettingsFile) + 1);
    for (auto _ : state) {
        ReadBytes(SettingsFile, buffer);
    }
}

void SettingsLoad(benchmark::State &state)
{
    for (auto _ : state) {
        Config config;
        File file;
        if (!file.OpenRead(SettingsFile.c_str()) || !config.Load(file)) {
            state.SkipWithError("the settings file did not load");
            break;
        }
    }
}

void PrintRatio(
    const bench::RecordingReporter &r, const char *what, const char *load, const char *read)
{
    const double l = r.Seconds(load), b = r.Seconds(read);
    if (l > 0 && b > 0) {
        Log::Printf("%s: load %.2f ms, reading the bytes %.3f ms, ratio %.2f\n", what, l * 1e3,
            b * 1e3, l / b);
    }
}

// The load of ten times the keys as a multiple of the smaller load's time;
// a load that grows linearly stays near 10.
void PrintGrowth(const bench::RecordingReporter &r)
{
    const double small = r.Seconds("registry/load/" + std::to_string(SmallRegistry)),
                 large = r.Seconds("registry/load/" + std::to_string(LargeRegistry));
    if (small > 0 && large > 0) {
        Log::Printf("Registry file of %d keys: load %.3f ms; of %d keys: %.3f ms, growth %.2f for "
                    "ten times the keys\n",
            SmallRegistry, small * 1e3, LargeRegistry, large * 1e3, large / small);
    }
}

} // namespace

int main(int argc, char **argv)
{
    Folder = fs::temp_directory_path() / ("tetherix_files_bench_" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    for (int keys : { SmallRegistry, LargeRegistry }) {
        const std::string registry = RegistryText(keys);
        for (int i = 0; i < 2; i++) {
            RegistryFiles[i][keys]
                = (Folder / ("registry" + std::to_string(keys) + "_" + std::to_string(i) + ".reg"))
                      .string();
            WriteText(RegistryFiles[i][keys], registry);
        }
    }
    // A registry file in use was written long before it is read: the store
    // trusts a file's status only once the file has been left alone for two
    // seconds, and compares its bytes before that.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    SettingsFile = (Folder / "Tetherix.cfg").string();
    WriteText(SettingsFile, SettingsBytes());

    benchmark::RegisterBenchmark("registry/load", RegistryLoad)
        ->Arg(SmallRegistry)
        ->Arg(LargeRegistry)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("registry/parent-key/20000", RegistryParentKey)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("settings/load", SettingsLoad)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("settings/read", SettingsRead)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    int result = 0;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        result = 1;
    } else {
        bench::RecordingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        Log::Printf("\n");
        PrintGrowth(reporter);
        PrintRatio(reporter, "Settings file of 50 MB", "settings/load", "settings/read");
    }
    benchmark::Shutdown();
    fs::remove_all(Folder);
    return result;
}
