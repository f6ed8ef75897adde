// The log file and the command-line tokens.
#include "core/log.h"

#include "core/escaped_text.h"
#include "core/text.h"
#include "platform/files/files.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
namespace files = platform::files;

files::Handle LogFile = files::InvalidHandle;
std::string LogName;
bool WriteFailed = false; // said once on standard error per open log
std::string CommandLine;
char CmdBuffer[256];
} // namespace

namespace Log {

void Open(const char *name)
{
    Close();
    LogName = name ? name : "";
    WriteFailed = false;
    // Unbuffered: each line is in the file as soon as it is written.
    LogFile = files::OpenOutput(LogName);
    if (LogFile == files::InvalidHandle) {
        std::fprintf(stderr, "Unable to open log \"%s\"!\n", name);
    }
}

void Close()
{
    files::Close(LogFile);
    LogFile = files::InvalidHandle;
}

bool IsOpen()
{
    return LogFile != files::InvalidHandle;
}

namespace {

// Whether the line needs escaping before it reaches the file or a terminal.
bool NeedsEscapes(const char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; i++) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || c == 0xC2) {
            return true;
        }
    }
    return false;
}

} // namespace

void Printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string large;
    const char *text = small;
    if (length >= int(sizeof small)) {
        large.assign(std::size_t(length) + 1, '\0');
        std::vsnprintf(large.data(), large.size(), format, args);
        large.resize(std::size_t(length));
        text = large.c_str();
    }
    va_end(args);
    std::size_t size = length > 0 ? std::size_t(length) : 0;
    // Text from outside (a name, a chat line, an argument) may carry control
    // bytes: a terminal would take them as commands. The program's own
    // lines hold only newlines and tabs, which pass; the rest become \xNN.
    std::string escaped;
    if (NeedsEscapes(text, size)) {
        AppendEscaped(escaped, text, size, true);
        text = escaped.c_str();
        size = escaped.size();
    }
    if (LogFile != files::InvalidHandle) {
        const bool written = length >= 0 && files::Write(LogFile, text, size) == size;
        // A full disk: the lines go on to standard output, and standard
        // error says once that the file misses them.
        if (!written && !WriteFailed) {
            WriteFailed = true;
            std::fprintf(stderr, "Unable to write log \"%s\"!\n", LogName.c_str());
        }
    }
    std::fwrite(text, 1, size, stdout);
    std::fflush(stdout);
}

} // namespace Log

namespace CmdLine {
namespace {

// Re-makes the private copy: at most 255 characters, blanks turned into
// terminators. Returns the number of tokens and fills starts.
int Split(const char *starts[], int max)
{
    std::snprintf(CmdBuffer, sizeof CmdBuffer, "%s", CommandLine.c_str());
    int count = 0;
    char *p = CmdBuffer;
    while (*p) {
        while (*p == ' ') {
            *p++ = '\0';
        }
        if (!*p) {
            break;
        }
        if (count < max) {
            starts[count] = p;
        }
        count++;
        while (*p && *p != ' ') {
            p++;
        }
    }
    return count;
}

constexpr int MaxTokens = 128; // 255 characters hold at most 128 tokens

} // namespace

void Set(int argc, const char *const *argv)
{
    CommandLine.clear();
    for (int i = 0; i < argc; i++) {
        if (i) {
            CommandLine += ' ';
        }
        CommandLine += argv[i];
    }
}

void SetText(const char *text)
{
    CommandLine = text ? text : "";
}

int Count()
{
    const char *starts[MaxTokens];
    int n = Split(starts, MaxTokens);
    return n < 1 ? 1 : n;
}

const char *Arg(int n)
{
    const char *starts[MaxTokens];
    int count = Split(starts, MaxTokens);
    if (n < 0 || n >= count) {
        return n == 0 ? "" : nullptr;
    }
    return starts[n];
}

int Find(const char *text)
{
    const char *starts[MaxTokens];
    int count = Split(starts, MaxTokens);
    for (int i = 0; i < count; i++) {
        if (SameText(starts[i], text)) {
            return i;
        }
    }
    return -1;
}

} // namespace CmdLine
