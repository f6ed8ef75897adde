// The installer's dialogs over Qt Widgets. Sizes follow the dialog layouts
// the installer was drawn with, at 1.5 pixels across and 1.625 down per
// layout unit.
#include "setup/gui/dialogs.h"

#include "core/log.h"
#include "platform/shell/shell.h"
#include "platform/system/system.h"
#include "setup/gui/pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace setup::gui {

namespace {

const QColor FrameColour(238, 88, 34);
// Marks a tree item whose sub-folders have been read, so that List doesn't add them twice. Roles
// from Qt::UserRole upwards are left to applications.
constexpr int ListedRole = Qt::UserRole + 1;

// Multiplies before dividing so that the fraction is lost only at the end: Units(272, 172) is 408
// by 279, the latter from 279.5 rounded down.
QSize Units(int across, int down)
{
    return QSize(across * 3 / 2, down * 13 / 8);
}

// Reads the bytes as UTF-8, the inverse of the toStdString calls that turn dialog text back into
// paths.
QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

// The style's own picture serves when the desktop's icon theme lacks the name. It asks the
// application's style, so a QApplication must exist.
QIcon ThemeIcon(const char *name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

// The parent owns the button and deletes it. The object name is not shown to the user; it lets
// code find the widget.
QPushButton *Button(const char *text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

void ShowMessage(QWidget *parent, const QString &text, bool warning)
{
    // In test mode the text goes to the log and the call returns at once, since a modal box would
    // wait for a click that never comes.
    if (platform::TestMode()) {
        Log::Printf("MessageBox [%s]: %s\n", SetupCaption, text.toUtf8().constData());
        return;
    }
    if (warning) {
        QMessageBox::warning(parent, SetupCaption, text);
    } else {
        QMessageBox::information(parent, SetupCaption, text);
    }
}

// ---- BitmapButton ----

BitmapButton::BitmapButton(const QPixmap &normal, const QPixmap &pressed, QWidget *parent)
    : QAbstractButton(parent)
    , normal_(normal)
    , pressed_(pressed)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // MainDialog places these buttons by hand, without a layout, and reads their width and height
    // straight after construction, so the size must be settled here.
    resize(sizeHint());
}

// Leaves two pixels on each side of the picture for the focus frame: a picture of 100 by 30 makes
// a button of 104 by 34.
QSize BitmapButton::sizeHint() const
{
    return normal_.size() + QSize(4, 4);
}

void BitmapButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap &picture = isDown() ? pressed_ : normal_;
    // Centred by its own size, so a pressed picture of a different size than the normal one still
    // sits in the middle.
    p.drawPixmap((width() - picture.width()) / 2, (height() - picture.height()) / 2, picture);
    if (hasFocus()) {
        p.setPen(FrameColour);
        // A one-pixel pen draws a rectangle one pixel wider and taller than its size, so the right
        // and bottom edges are pulled in; otherwise they would fall outside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// Pointing at a button gives it the focus, so mouse and keyboard share one highlighted button and
// the frame follows the pointer.
void BitmapButton::enterEvent(QEnterEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    QAbstractButton::enterEvent(event);
}

// ---- MainDialog ----

MainDialog::MainDialog(SetupState state, QWidget *parent)
    : QDialog(parent)
    , state_(std::move(state))
{
    setFixedSize(Units(272, 172));
    setWindowTitle(SetupCaption);
    QIcon icon(Q(state_.sourceFolder + "/" + IconFile));
    setWindowIcon(icon);
    // Aligns each button 16 pixels from the right edge and stacks them by row, so the dialog's
    // fixed size must be set before. With a height of 30, row 2 starts at 24 + 2 * 44 = 112.
    auto make = [&](Picture normal, Picture pressed, const char *name, int row) {
        auto *b = new BitmapButton(Paint(normal), Paint(pressed), this);
        b->setObjectName(name);
        b->move(width() - b->width() - 16, 24 + row * (b->height() + 14));
        return b;
    };
    install_ = make(Picture::InstallNormal, Picture::InstallPressed, "install", 0);
    play_ = make(Picture::PlayNormal, Picture::PlayPressed, "play", 1);
    homepage_ = make(Picture::HomepageNormal, Picture::HomepagePressed, "homepage", 2);
    exit_ = make(Picture::ExitNormal, Picture::ExitPressed, "exit", 3);
    connect(install_, &QAbstractButton::clicked, this, &MainDialog::OnInstall);
    connect(play_, &QAbstractButton::clicked, this, &MainDialog::OnPlay);
    connect(homepage_, &QAbstractButton::clicked, this, &MainDialog::OnHomepage);
    connect(exit_, &QAbstractButton::clicked, this, &MainDialog::OnExit);
    // Besides answering, this moves state_.targetFolder to the installed copy, so a new install
    // proposes that folder first. Play stays hidden until there is something to start.
    if (FindInstalledCopy(state_)) {
        play_->setFocus();
    } else {
        play_->hide();
        install_->setFocus();
    }
}

void MainDialog::paintEvent(QPaintEvent *)
{
    // Painted once, at the first paint event, and kept for later ones. A QPixmap needs a running
    // application, which is certain by then.
    static const QPixmap background = Paint(Picture::Background);
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // The picture sits at the bottom left; whatever it doesn't cover keeps the black fill.
    p.drawPixmap(0, height() - background.height(), background);
    p.setPen(FrameColour);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Runs the whole install in one call through nested modal dialogs. Each early return leaves the
// main dialog open so that the user can try again; Play is touched only after the registry values
// are written.
void MainDialog::OnInstall()
{
    InstallOptionsDialog options(state_.targetFolder, FolderSuffix, this);
    if (options.exec() != QDialog::Accepted) {
        return;
    }
    std::string folder = options.Folder();
    // The folder is checked here and not in the options dialog, so a bad choice closes that dialog
    // before the message appears.
    if (PrepareTarget(state_, folder) != PrepareResult::Ready) {
        ShowMessage(this, "Folder Error: " + Q(folder), false);
        return;
    }
    std::vector<std::string> copied;
    {
        CopyProgressDialog copy(state_, this);
        // Cancelling, a failed copy and a copy that couldn't start all end as rejected and show
        // the same message.
        if (copy.exec() != QDialog::Accepted) {
            ShowMessage(this, "Error installing files", true);
            return;
        }
        copy.Job().Wait(); // done already
        // The list has to be taken out before the block ends, because the job goes away with the
        // dialog. The block also closes the progress window before anything else is shown.
        copied = copy.Job().CopiedFiles();
    }
    // Without its registry values the game refuses the installation, so
    // this failure is told, unlike the shortcuts'.
    if (!WriteRegistryValues(state_)) {
        // Takes the files back before the message is shown, as the text says that this has already
        // happened.
        RemoveCopiedFiles(state_, copied);
        ShowMessage(this, QString(RegistryErrorText) + "\n" + CopiedFilesRemovedText, true);
        registryFailed_ = true;
        return;
    }
    registryFailed_ = false;
    play_->show();
    play_->setFocus();
    // The options dialog was closed long ago but the object still lives, so its check box can be
    // read here. A failed shortcut is not reported.
    CreateShortcuts(state_, options.DesktopShortcut());
    // The offer needs the service's installer on the medium.
    if (HasMatchmakingInstaller(state_)) {
        MatchmakingOfferDialog offer(this);
        if (offer.exec() == QDialog::Accepted) {
            StartMatchmakingInstaller(state_);
        }
    }
}

// Closes the installer only when the game was started; otherwise the dialog stays open. The caller
// can tell the two ways out apart: Accepted after Play, Rejected after Exit.
void MainDialog::OnPlay()
{
    if (StartGame(state_)) {
        done(QDialog::Accepted);
    }
}

void MainDialog::OnExit()
{
    done(QDialog::Rejected);
}

void MainDialog::OnHomepage()
{
    OpenHomepage();
}

// ---- InstallOptionsDialog ----

InstallOptionsDialog::InstallOptionsDialog(
    const std::string &folder, const std::string &suffix, QWidget *parent)
    : QDialog(parent)
    , folder_(folder)
    , suffix_(suffix)
{
    setWindowTitle("Install Tetherix");
    setMinimumSize(Units(252, 65));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel("Install to Folder:", this));
    folderLabel_ = new QLabel(Q(folder_), this);
    folderLabel_->setObjectName("folder");
    // The stretch factor gives the label all the spare width, so a long path pushes neither the
    // caption nor the button.
    row->addWidget(folderLabel_, 1);
    QPushButton *browse = Button("Browse...", "browse", this);
    row->addWidget(browse);
    layout->addLayout(row);
    desktop_ = new QCheckBox("Create Shortcut on Desktop", this);
    desktop_->setObjectName("desktop");
    desktop_->setChecked(true);
    layout->addWidget(desktop_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *install = Button("Install", "ok", this);
    // Makes Return start the install; Escape rejects, as in any QDialog.
    install->setDefault(true);
    QPushButton *cancel = Button("Cancel", "cancel", this);
    buttons->addWidget(install);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(browse, &QPushButton::clicked, this, &InstallOptionsDialog::OnBrowse);
    connect(install, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool InstallOptionsDialog::DesktopShortcut() const
{
    return desktop_->isChecked();
}

// folder_ is what Folder() is built on and the label only shows it, so both change together. A
// cancelled browser changes neither, and the next one opens at the last choice.
void InstallOptionsDialog::OnBrowse()
{
    FolderBrowseDialog browser(folder_, suffix_, this);
    if (browser.exec() == QDialog::Accepted) {
        folder_ = browser.Path();
        folderLabel_->setText(Q(folder_));
    }
}

// ---- FolderBrowseDialog ----

FolderBrowseDialog::FolderBrowseDialog(
    const std::string &path, const std::string &suffix, QWidget *parent)
    : QDialog(parent)
    , suffix_(suffix)
{
    setWindowTitle("Select Folder");
    resize(Units(224, 157));
    auto *layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(Q(path), this);
    edit_->setObjectName("path");
    layout->addWidget(edit_);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("tree");
    tree_->setHeaderHidden(true);
    tree_->setIconSize(QSize(16, 16));
    layout->addWidget(tree_, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel("Drive:", this));
    drives_ = new QComboBox(this);
    drives_->setObjectName("drives");
    for (const platform::shell::Volume &v : platform::shell::MountedVolumes()) {
        // The visible text joins label and mount point, as in "Data (/mnt/data)". The mount point
        // alone is kept as item data, and ShowDrive and OpenAlong work with that.
        drives_->addItem(Q(v.label + " (" + v.mountPoint + ")"), Q(v.mountPoint));
    }
    row->addWidget(drives_, 1);
    QPushButton *ok = Button("OK", "ok", this);
    ok->setDefault(true);
    QPushButton *cancel = Button("Cancel", "cancel", this);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated is sent only for a choice by the user. ShowDrive sets the index itself, so
    // currentIndexChanged would make it call itself again.
    connect(drives_, &QComboBox::activated, this, &FolderBrowseDialog::ShowDrive);
    connect(tree_, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem *item) { OnSelected(item); });
    // Lists one level beyond the one being opened, because the tree shows an expander only for
    // items that have children. The top item has no parent and keeps its drive icon.
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        List(item, 2);
        if (item->parent()) {
            item->setIcon(0, ThemeIcon("folder-open", QStyle::SP_DirOpenIcon));
        }
    });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *item) {
        if (item->parent()) {
            item->setIcon(0, ThemeIcon("folder", QStyle::SP_DirClosedIcon));
        }
    });
    // Comes after the connections: OpenAlong expands items and depends on the handler above to
    // fill in the level below each. Without a path the first drive is shown, if there is one.
    if (!path.empty()) {
        OpenAlong(path);
    } else if (drives_->count() > 0) {
        ShowDrive(0);
    }
}

// Returns the text of the edit line, whether typed or filled in by a click, without checking it;
// PrepareTarget does that later.
std::string FolderBrowseDialog::Path() const
{
    return edit_->text().toStdString();
}

void FolderBrowseDialog::ShowDrive(int index)
{
    // Deletes all items of the former drive, so no item pointer from before this call may be used
    // afterwards. With an index out of range the tree stays empty.
    tree_->clear();
    if (index < 0 || index >= drives_->count()) {
        return;
    }
    drives_->setCurrentIndex(index);
    // The top item's text is the mount point itself, since PathOf starts its path from it.
    auto *root = new QTreeWidgetItem(tree_, QStringList(drives_->itemData(index).toString()));
    root->setIcon(0, ThemeIcon("drive-harddisk", QStyle::SP_DriveHDIcon));
    List(root, 2);
    root->setExpanded(true);
}

// A depth of 2 reads the item's sub-folders and theirs; the calls for the third level come with
// depth 0 and return. Folders already read are not read again, so changes on disk show only when
// ShowDrive rebuilds the tree.
void FolderBrowseDialog::List(QTreeWidgetItem *item, int depth)
{
    if (depth <= 0) {
        return;
    }
    // Override cursors form a stack and each nested call adds one, so each needs its restore
    // below. The early return stands before this line to keep the two in balance.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!item->data(0, ListedRole).toBool()) {
        for (const std::string &name : ListFolders(PathOf(item))) {
            auto *child = new QTreeWidgetItem(item, QStringList(Q(name)));
            child->setIcon(0, ThemeIcon("folder", QStyle::SP_DirClosedIcon));
        }
        item->setData(0, ListedRole, true);
    }
    for (int i = 0; i < item->childCount(); i++) {
        List(item->child(i), depth - 1);
    }
    QApplication::restoreOverrideCursor();
}

// Climbs from the item to the top and puts each name in front. Under the root, "u" in "home" gives
// "/u", then "/home/u"; under "/mnt/data", "games" gives "/mnt/data/games".
std::string FolderBrowseDialog::PathOf(QTreeWidgetItem *item) const
{
    std::string path;
    for (QTreeWidgetItem *i = item; i; i = i->parent()) {
        std::string text = i->text(0).toStdString();
        if (!i->parent()) {
            // The root's slash is dropped because each child brings its own; "//home" would come
            // out otherwise. For the root item alone this leaves nothing, and the return below
            // puts "/" back.
            path = (text == "/" ? std::string() : text) + path;
        } else {
            path = "/" + text + path;
        }
    }
    return path.empty() ? "/" : path;
}

// The edit line gets the suffixed path, not the bare folder, so a click on "/opt" proposes a
// folder inside it. A path that already holds the suffix is shown as it is.
void FolderBrowseDialog::OnSelected(QTreeWidgetItem *item)
{
    List(item, 2);
    edit_->setText(Q(FolderWithSuffix(PathOf(item), suffix_)));
}

// Picks the drive that holds the path, then follows the path's names down the tree as far as they
// exist. The edit line is left as it was.
void FolderBrowseDialog::OpenAlong(const std::string &path)
{
    // The file system that holds the path: the longest mount point before it.
    int best = -1;
    std::size_t bestLength = 0;
    for (int i = 0; i < drives_->count(); i++) {
        std::string mount = drives_->itemData(i).toString().toStdString();
        // The character after the mount point must be a slash or the end of the path, so
        // "/mnt/data" holds "/mnt/data/games" but not "/mnt/data2". The root needs its own case,
        // since no second slash follows it.
        bool holds = mount == "/"
            || (path.compare(0, mount.size(), mount) == 0
                && (path.size() == mount.size() || path[mount.size()] == '/'));
        // A longer mount point wins over "/", whichever comes first in the list; among equal
        // lengths the later one is taken.
        if (holds && mount.size() >= bestLength) {
            best = i;
            bestLength = mount.size();
        }
    }
    if (best < 0) {
        return;
    }
    ShowDrive(best);
    QTreeWidgetItem *item = tree_->topLevelItem(0);
    // What is left to walk: "/mnt/data/games" on "/mnt/data" leaves "/games", while on the root
    // the whole path remains.
    std::string rest = bestLength == 1 ? path : path.substr(bestLength);
    QTreeWidgetItem *found = item;
    std::size_t start = 0;
    while (item && start < rest.size()) {
        std::size_t end = rest.find('/', start);
        std::string part = rest.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? rest.size() : end + 1;
        // Skips the empty piece before the leading slash and those between doubled slashes.
        if (part.empty()) {
            continue;
        }
        QTreeWidgetItem *next = nullptr;
        // An exact match goes first, since a Linux folder can hold both "Games" and "games". The
        // second loop ignores case and runs only when the first found nothing.
        for (int i = 0; i < item->childCount() && !next; i++) {
            if (item->child(i)->text(0) == Q(part)) {
                next = item->child(i);
            }
        }
        for (int i = 0; i < item->childCount() && !next; i++) {
            if (item->child(i)->text(0).compare(Q(part), Qt::CaseInsensitive) == 0) {
                next = item->child(i);
            }
        }
        // Stops at the deepest folder that is listed. Names beginning with '.' never are, so for
        // "/home/u/.local/share" the tree opens at "u".
        if (!next) {
            break;
        }
        // Expanding runs the itemExpanded handler at once, which reads the next level; the
        // following round then finds its children there.
        next->setExpanded(true);
        found = item = next;
    }
    if (found) {
        // Selecting by code sends no itemClicked, so OnSelected doesn't run and the path in the
        // edit line is kept.
        tree_->setCurrentItem(found);
    }
}

// ---- CopyProgressDialog ----

CopyProgressDialog::CopyProgressDialog(const SetupState &state, QWidget *parent)
    : QDialog(parent)
    , job_(MakeCopyJob(state))
{
    setWindowTitle("Install Files");
    setMinimumSize(Units(252, 65));
    auto *layout = new QVBoxLayout(this);
    current_ = new QLabel(this);
    current_->setObjectName("current");
    layout->addWidget(current_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("progress");
    progress_->setRange(0, job_->ProgressRange());
    progress_->setValue(0);
    layout->addWidget(progress_);
    QPushButton *cancel = Button("Cancel", "cancel", this);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    layout->addLayout(row);
    // The dialog closes at once without waiting for the worker; its destructor does the waiting.
    connect(cancel, &QPushButton::clicked, this, [this] {
        job_->Cancel();
        reject();
    });
    // The worker's notices come back to this dialog's thread as queued calls.
    bool started = job_->Start(
        [this](CopyJob::Notice notice, const std::string &name, std::uint64_t copied) {
            // Widgets may be touched only in the GUI thread, while the worker calls this from its
            // own. The name is copied into the queued call, because the reference may be gone by
            // the time it runs.
            QMetaObject::invokeMethod(
                this, [this, notice, n = Q(name), copied] { OnNotice(notice, n, copied); },
                Qt::QueuedConnection);
        });
    // Queued because exec() hasn't begun while the constructor runs, and a direct reject() would
    // have no effect on it. This one is delivered once its event loop turns.
    if (!started) {
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
}

CopyProgressDialog::~CopyProgressDialog()
{
    // The worker ends before this dialog does, so no notice can outlive it.
    job_->Cancel();
    job_->Wait();
}

// Runs in the dialog's thread. Failed and Done close the dialog, and that result is how exec()
// tells OnInstall whether the copy succeeded.
void CopyProgressDialog::OnNotice(CopyJob::Notice notice, const QString &name, quint64 copied)
{
    switch (notice) {
    case CopyJob::Notice::CurrentName:
        current_->setText(name);
        break;
    case CopyJob::Notice::Progress:
        // The bar counts whole chunks instead of bytes, since QProgressBar holds an int and a
        // large byte count might not fit. A chunk begun but not finished is rounded down.
        progress_->setValue(static_cast<int>(copied / CopyJob::ChunkBytes));
        break;
    case CopyJob::Notice::Failed:
        reject();
        break;
    case CopyJob::Notice::Done:
        accept();
        break;
    }
}

// ---- MatchmakingOfferDialog ----

MatchmakingOfferDialog::MatchmakingOfferDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle("Install GameSpy Arcade");
    setMinimumSize(Units(292, 162));
    auto *layout = new QHBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setPixmap(Paint(Picture::Offer));
    picture->setAlignment(Qt::AlignTop);
    layout->addWidget(picture);
    auto *column = new QVBoxLayout;
    auto *text
        = new QLabel("GameSpy Arcade finds you opponents for Tetherix Demo on the Internet.\n\n"
                     "  - Find games and players at any hour\n"
                     "  - Chat in the game rooms before a match\n"
                     "  - Join a match with one click\n\n"
                     "Would you like to install GameSpy Arcade now?",
            this);
    // Lets the long lines break at the column's width; without it the widest line would set the
    // dialog's width.
    text->setWordWrap(true);
    column->addWidget(text, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *yes = Button("Yes", "yes", this);
    yes->setDefault(true);
    QPushButton *no = Button("No", "no", this);
    row->addWidget(yes);
    row->addWidget(no);
    column->addLayout(row);
    layout->addLayout(column, 1);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace setup::gui
