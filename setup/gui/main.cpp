// The installer program: the main dialog, or with TETHERIX_SETUP_INSTALL an
// install into that folder without any dialog (for scripts and tests).
#include "core/log.h"
#include "platform/shell/shell.h"
#include "platform/system/system.h"
#include "setup/gui/dialogs.h"

#include <QApplication>

namespace {

// The log is the program's standard output.
void LogToStdout(const char *line)
{
    Log::Printf("%s", line);
}

} // namespace

// The application: runs the main dialog as its main window; the program ends
// when the dialog closes.
class SetupApp {
public:
    int InitInstance(int argc, char **argv);
};

int SetupApp::InitInstance(int argc, char **argv)
{
    platform::SetLogSink(LogToStdout);
    std::string self = platform::shell::ProgramPath();
    setup::SetupState state = setup::InitialState(self.empty() ? std::string(argv[0]) : self);

    std::string folder = platform::system::Env("TETHERIX_SETUP_INSTALL");
    if (!folder.empty()) {
        setup::InstallResult r = setup::InstallWithoutDialogs(state, folder, false);
        if (r == setup::InstallResult::Installed) {
            Log::Printf("Setup: installed into %s\n", state.targetFolder.c_str());
        }
        return r == setup::InstallResult::Installed ? 0 : 1;
    }

    QApplication app(argc, argv);
    if (setup::GameIsRunning()) {
        return 0;
    }
    setup::gui::MainDialog dialog(state);
    dialog.exec();
    return dialog.RegistryFailed() ? 1 : 0;
}

int main(int argc, char **argv)
{
    SetupApp app;
    return app.InitInstance(argc, argv);
}
