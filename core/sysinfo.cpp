// The system description and the SYSTEM block of the log.
#include "core/app.h"
#include "core/log.h"
#include "platform/registry/registry.h"
#include "platform/resources/resources.h"
#include "platform/system/system.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace sys = platform::system;

// Static storage starts out zeroed, so until Gather runs the texts are empty and the numbers 0.
// Each text holds at most 31 characters plus the terminator.
char SysInfo::UserName[32];
char SysInfo::ComputerName[32];
char SysInfo::Platform[32];
char SysInfo::Program[32];
char SysInfo::OSName[32];
int SysInfo::Language;
int SysInfo::CpuMHz;
std::uint32_t SysInfo::DiskSize;
std::uint64_t SysInfo::RamSize;
std::uint64_t SysInfo::MemorySize;
int SysInfo::DirectXVersion;

namespace {

// Copies the smallest of the source length, maxChars and size - 1, then terminates. size must be
// at least 1, or size - 1 would wrap around.
void CopyText(char *dst, std::size_t size, const std::string &src, std::size_t maxChars)
{
    std::size_t n = src.size() < maxChars ? src.size() : maxChars;
    if (n >= size) {
        n = size - 1;
    }
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// Saturates instead of dropping high bits: 8 GiB becomes 0xFFFFFFFF, where a plain cast would give
// 0.
std::uint32_t Clamp32(std::uint64_t v)
{
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

void MeasureCpuMHz()
{
    sys::SleepMs(100);
    std::uint64_t t0 = sys::MonotonicMs();
    // Spins until the millisecond clock ticks over, so the measurement starts close to a tick edge
    // and not somewhere inside a millisecond.
    while (sys::MonotonicMs() == t0) { }
    std::uint64_t start = sys::MonotonicMs();
    std::uint64_t tsc0 = sys::ReadTimestampCounter();
    std::uint64_t now = start;
    // Keeps the thread busy for at least 1000 ms. The real elapsed time is passed on below, so
    // overshooting the second does not skew the result.
    while (now - start < 1000) {
        now = sys::MonotonicMs();
    }
    std::uint64_t tsc1 = sys::ReadTimestampCounter();
    SysInfo::CpuMHz = static_cast<int>(SysInfo::MHzFromCounts(tsc1 - tsc0, now - start));
}

} // namespace

void SysInfo::MakeProgramText(
    const char *product, const char *version, const char *build, char *out, int size)
{
    // snprintf cuts the text to fit and terminates it, provided size is positive.
    std::snprintf(out, static_cast<std::size_t>(size), "%s %s build %s", product, version, build);
}

int SysInfo::LanguageFromLocale(const char *name)
{
    // The locale's language code, mapped to the game's language numbers.
    static const struct {
        const char *code;
        int language;
    } table[] = { { "en", 1 }, { "fr", 2 }, { "de", 3 }, { "es", 4 }, { "it", 5 }, { "da", 6 },
        { "nl", 7 }, { "nb", 8 }, { "nn", 8 }, { "no", 8 }, { "sv", 9 }, { "pt", 10 }, { "cs", 11 },
        { "pl", 12 }, { "el", 13 }, { "ru", 14 } };
    // The length check makes reading name[2] valid in the loop: for a two-letter name it is the
    // terminator.
    if (!name || std::strlen(name) < 2) {
        return 0;
    }
    for (const auto &e : table) {
        // The code must be lower case and end right after two letters or at a separator:
        // "de_AT.UTF-8" gives 3, while "deu" gives 0.
        if (name[0] == e.code[0] && name[1] == e.code[1]
            && (name[2] == '\0' || name[2] == '_' || name[2] == '.' || name[2] == '@')) {
            return e.language;
        }
    }
    return 0;
}

int SysInfo::ParseDirectXVersion(const char *text)
{
    int a = 0, b = 0, c = 0, d = 0;
    // At least two numbers must parse. "4.09.00.0904" yields 4, 9, 0 and 904, and the second, 9,
    // is the result; "9" alone gives 0.
    if (!text || std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d) < 2) {
        return 0;
    }
    return b;
}

unsigned SysInfo::MHzFromCounts(std::uint64_t tscDelta, std::uint64_t elapsedMs)
{
    // A full 64-bit difference: the low 32 bits wrap within the second on
    // processors above about 4.2 GHz.
    if (elapsedMs == 0) {
        return 0;
    }
    // Integer division, rounding down: 2,991,000,000 counts over 1000 ms are divided by 997,000
    // and give 3000.
    return static_cast<unsigned>(tscDelta / (elapsedMs * 997));
}

void SysInfo::Gather(bool measureCpu)
{
    // Everything is reset first because the queries below may fail, and most then simply leave the
    // value set here.
    Language = 1;
    CpuMHz = 0;
    DiskSize = RamSize = MemorySize = 0;
    DirectXVersion = 0;
    UserName[0] = ComputerName[0] = Platform[0] = Program[0] = OSName[0] = '\0';

    std::snprintf(Platform, sizeof Platform, "PC");

    std::string os;
    if (sys::OsName(os)) {
        CopyText(OSName, sizeof OSName, os, 31);
    }
    // Tests the buffer and not the call's result, so an empty name gets the placeholder too.
    if (!OSName[0]) {
        std::snprintf(OSName, sizeof OSName, "[Unidentifiable]");
    }

    const auto &module = platform::resources::Program();
    std::string product, version, build;
    bool any = platform::resources::VersionString(module, "040904b0", "ProductName", product);
    // The call stands left of || so that it always runs. With any first, a found product name
    // would skip reading the version and the build.
    any = platform::resources::VersionString(module, "040904b0", "ProductVersion", version) || any;
    any = platform::resources::VersionString(module, "040904b0", "PrivateBuild", build) || any;
    if (!any) {
        std::snprintf(Program, sizeof Program, "Unknown");
    } else {
        MakeProgramText(product.empty() ? "Unknown" : product.c_str(),
            version.empty() ? "?" : version.c_str(), build.empty() ? "?" : build.c_str(), Program,
            sizeof Program);
    }

    std::string user, computer;
    if (sys::UserName(user)) {
        CopyText(UserName, sizeof UserName, user, 31);
    }
    if (sys::ComputerName(computer)) {
        CopyText(ComputerName, sizeof ComputerName, computer, 15);
    }

    // The result is 0 for a locale the table does not list, so users of Language must expect that
    // value.
    Language = LanguageFromLocale(sys::LocaleName().c_str());

    // Measuring blocks the caller for more than a second. Without it CpuMHz stays 0 and SpeedClass
    // returns 0.
    if (measureCpu) {
        MeasureCpuMHz();
    }

    sys::DiskSpace disk {};
    if (sys::CurrentDisk(disk)) {
        DiskSize = Clamp32(disk.total);
    }
    sys::Memory mem {};
    if (sys::MemoryStatus(mem)) {
        RamSize = mem.ramTotal;
        MemorySize = mem.virtualTotal;
    }

    namespace registry = platform::registry;
    registry::Key key;
    if (registry::OpenKey(registry::Root::LocalMachine, "Software\\Microsoft\\DirectX", key)
        == registry::Status::Ok) {
        char text[40] = {};
        std::uint32_t size = sizeof text;
        if (registry::QueryString(key, "Version", text, size) == registry::Status::Ok) {
            DirectXVersion = ParseDirectXVersion(text);
        }
        // Close only a key that was opened, whether or not the version could be read.
        registry::CloseKey(key);
    }
}

int SysInfo::SpeedClass()
{
    // Both bounds are inclusive: 410 is class 0, 411 and 610 are class 1, and 611 is class 2.
    if (CpuMHz <= 410) {
        return 0;
    }
    return CpuMHz <= 610 ? 1 : 2;
}

// The sizes and names come from the last Gather, so that must run first; the free amounts and the
// time are queried now.
void SysInfo::WriteReport()
{
    int hour, minute, second, year, month, day;
    Clock::GetTime(hour, minute, second);
    Clock::GetDate(year, month, day);
    std::uint64_t freeRam = 0, freeMem = 0;
    std::uint32_t freeDisk = 0;
    GetFreePhysicalMemory(freeRam);
    GetFreeVirtualMemory(freeMem);
    if (!GetDiskFree(freeDisk)) {
        freeDisk = 0;
    }
    Log::Printf("\n==================== SYSTEM\n");
    Log::Printf("Time/Date:  \t%d:%02d on %d/%d/%d\n", hour, minute, month, day, year);
    Log::Printf("Platform/OS:\t%s/%s\n", Platform, OSName);
    Log::Printf("System Name:\t%s\n", ComputerName);
    Log::Printf("User Name:  \t%s\n", UserName);
    Log::Printf("Program:    \t%s\n", Program);
    Log::Printf("CPU speed:  \t~%dMHz\n", CpuMHz);
    // Shifting before the cast keeps the value within int: 8 GiB becomes 8192.
    Log::Printf("RAM size:   \t%dMb, free: %dMb\n", static_cast<int>(RamSize >> 20),
        static_cast<int>(freeRam >> 20));
    Log::Printf("Mem size:   \t%dMb, free: %dMb\n", static_cast<int>(MemorySize >> 20),
        static_cast<int>(freeMem >> 20));
    // Both disk figures were capped to 32 bits, so they print as 4095 at most.
    Log::Printf("Disk size:  \t%dMb, free: %dMb\n", static_cast<int>(DiskSize >> 20),
        static_cast<int>(freeDisk >> 20));
    Log::Printf("DirectX:    \t%d\n", DirectXVersion);
}

bool GetDiskFree(std::uint32_t &bytes)
{
    sys::DiskSpace disk {};
    if (!sys::CurrentDisk(disk)) {
        // On failure bytes keeps its old value, unlike in the two memory queries below.
        return false;
    }
    bytes = Clamp32(disk.free);
    return true;
}

bool GetFreePhysicalMemory(std::uint64_t &bytes)
{
    sys::Memory mem {};
    // A failed query shows only as 0 bytes, since the function returns true either way.
    bytes = sys::MemoryStatus(mem) ? mem.ramFree : 0;
    return true;
}

bool GetFreeVirtualMemory(std::uint64_t &bytes)
{
    sys::Memory mem {};
    // Failure is reported as 0 bytes here as well, which is why WriteReport ignores the result.
    bytes = sys::MemoryStatus(mem) ? mem.virtualFree : 0;
    return true;
}
