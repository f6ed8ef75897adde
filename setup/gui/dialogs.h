// The installer's dialogs. Each asks the user and calls the installer's
// core for the work; none does any of it itself.
#pragma once

#include "setup/core/setup_core.h"

#include <QAbstractButton>
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace setup::gui {

// A push button drawn as a picture: the normal one, or the pressed one
// while it is held down, centred; while it has the focus, a frame round it.
// The mouse moving over it gives it the focus.
class BitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    BitmapButton(const QPixmap &normal, const QPixmap &pressed, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    QPixmap normal_, pressed_;
};

// The main window: Install, Play, Homepage and Exit over the background.
class MainDialog : public QDialog {
    Q_OBJECT
public:
    explicit MainDialog(SetupState state, QWidget *parent = nullptr);
    void OnInstall();
    void OnPlay();
    void OnExit();
    void OnHomepage();
    BitmapButton *PlayButton() const { return play_; }
    BitmapButton *InstallButton() const { return install_; }
    const SetupState &State() const { return state_; }
    // The last install copied the files but could not write the registry.
    bool RegistryFailed() const { return registryFailed_; }

public slots:
    void accept() override { } // Enter does not close the installer

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SetupState state_;
    BitmapButton *install_, *play_, *exit_, *homepage_;
    bool registryFailed_ = false;
};

// The install options: the folder (with Browse...) and the desktop shortcut.
class InstallOptionsDialog : public QDialog {
    Q_OBJECT
public:
    InstallOptionsDialog(const std::string &folder, const std::string &suffix, QWidget *parent);
    std::string Folder() const { return folder_; }
    bool DesktopShortcut() const;

private:
    void OnBrowse();
    std::string folder_, suffix_;
    QLabel *folderLabel_;
    QCheckBox *desktop_;
};

// Chooses a folder on one of the mounted file systems.
class FolderBrowseDialog : public QDialog {
    Q_OBJECT
public:
    FolderBrowseDialog(const std::string &path, const std::string &suffix, QWidget *parent);
    std::string Path() const;

private:
    void ShowDrive(int index);
    void List(QTreeWidgetItem *item, int depth);
    void OnSelected(QTreeWidgetItem *item);
    void OpenAlong(const std::string &path);
    std::string PathOf(QTreeWidgetItem *item) const;

    std::string suffix_;
    QLineEdit *edit_;
    QTreeWidget *tree_;
    QComboBox *drives_;
};

// The copy with its progress; ends accepted when every file is copied,
// rejected on a failure or on Cancel.
class CopyProgressDialog : public QDialog {
    Q_OBJECT
public:
    CopyProgressDialog(const SetupState &state, QWidget *parent);
    ~CopyProgressDialog() override;
    CopyJob &Job() { return *job_; }

private:
    void OnNotice(CopyJob::Notice notice, const QString &name, quint64 copied);
    std::unique_ptr<CopyJob> job_;
    QLabel *current_;
    QProgressBar *progress_;
};

// The invitation to install the matchmaking service.
class MatchmakingOfferDialog : public QDialog {
    Q_OBJECT
public:
    explicit MatchmakingOfferDialog(QWidget *parent);
};

// A message box with the installer's caption; in test mode it is logged and
// not shown.
void ShowMessage(QWidget *parent, const QString &text, bool warning);

} // namespace setup::gui
