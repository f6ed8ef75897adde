// The log, the command line and the system description.
//
// Log::Printf is the program's only logging call: the caller's text goes
// unchanged (no level, no time stamp) to "TetherixLog.txt" when it is open,
// and always to standard output.
#pragma once

#include <cstdint>

namespace Log {
// Closes any open log, then creates or truncates the file, unbuffered. When it
// cannot be opened, says so on standard error and goes on without a file;
// when a write to it fails (a full disk), says so once on standard error.
void Open(const char *name);
void Close();
bool IsOpen();
[[gnu::format(printf, 1, 2)]] void Printf(const char *format, ...);
} // namespace Log

// Tokens of the process command line, split at blanks only (tabs and quotes
// are not special), after cutting it to 255 characters. Token 0 is the
// program path. Main thread only.
namespace CmdLine {
// Sets the process command line from main's arguments, joined by blanks.
void Set(int argc, const char *const *argv);
// Sets the raw command line text (tests).
void SetText(const char *text);
int Count();
const char *Arg(int n);     // null past the last token
int Find(const char *text); // first token equal ignoring case, or -1
} // namespace CmdLine

// The system description, gathered once at start-up and written to the log
// as the SYSTEM block.
struct SysInfo {
    static char UserName[32];
    static char ComputerName[32];
    static char Platform[32];
    static char Program[32];
    static char OSName[32];
    static int Language;
    static int CpuMHz;
    static std::uint32_t DiskSize;
    // Memory totals in 64 bits: 32-bit byte counts wrap on today's machines.
    static std::uint64_t RamSize;
    static std::uint64_t MemorySize;
    static int DirectXVersion;

    // Fills every field; measures the processor for about a second unless
    // measureCpu is false (unit tests).
    static void Gather(bool measureCpu = true);
    static int SpeedClass(); // 0 up to 410 MHz, 1 up to 610 MHz, else 2

    // The pieces of Gather, exposed for tests.
    static void MakeProgramText(
        const char *product, const char *version, const char *build, char *out, int size);
    static int LanguageFromLocale(const char *localeName);
    static int ParseDirectXVersion(const char *text);
    static unsigned MHzFromCounts(std::uint64_t tscDelta, std::uint64_t elapsedMs);
    static void WriteReport(); // the SYSTEM block
};

// Current free amounts; the disk's is 0xFFFFFFFF when it does not fit in 32
// bits, false when the drive cannot be queried.
bool GetDiskFree(std::uint32_t &bytes);
bool GetFreePhysicalMemory(std::uint64_t &bytes);
bool GetFreeVirtualMemory(std::uint64_t &bytes);
