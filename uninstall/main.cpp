// The uninstaller program.
#include "core/log.h"
#include "platform/system/system.h"
#include "uninstall/uninstall_core.h"

namespace {

// Hands the command line to the uninstaller core, with platform log lines going to the program's
// own log.
void LogToStdout(const char *line)
{
    Log::Printf("%s", line);
}

} // namespace

int main(int argc, char **argv)
{
    platform::SetLogSink(LogToStdout);
    return setup::UninstallMain(std::vector<std::string>(argv, argv + argc));
}
