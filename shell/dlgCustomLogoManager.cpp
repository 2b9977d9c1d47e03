/*
 * Shows the pictures under the custom images folder as 48 × 48 icons and returns the path of the
 * one chosen. files_ and the rows of lsLogo are built together by LoadIcons, so a row number is
 * also an index into files_, and selection and deletion rely on that. A picture from disk takes a
 * second path: PickFile only remembers and previews it, and btnOKClick copies it into the folder.
 * waiting_ tells the two paths apart, and loaded_ makes the next showing read the folder again
 * after a copy. ChooseCustomLogo keeps one dialog and reads its result after the modal run.
 */
#include "shell/dlgCustomLogoManager.h"

#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"
#include "shell/unitShellUI.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QUuid>

namespace vexa {

// A QPointer turns null by itself when the dialog is destroyed, so ChooseCustomLogo can test it
// and build a new one.
QPointer<TCustomLogoManagerDlg> CustomLogoManagerDlg;

namespace {

// Lower case and without the dot, because they are compared with a lower-cased suffix. The filter
// in lblTodoClick names the same eight, so a new format has to be added in both places.
const char* const Extensions[] = {"ico", "bmp", "png", "jpg", "jpeg", "gif", "emf", "wmf"};

// The picture at 48 × 48 (drawn into the corner, larger pictures scaled down).
QIcon ListIcon(const std::string& FileName) {
    const QPixmap picture(qtui::QText(FileName));
    // A picture that Qt cannot read gives an empty icon. LoadIcons still adds its row, which keeps
    // rows and files_ in step.
    if (picture.isNull())
        return {};
    QPixmap icon(48, 48);
    // A new pixmap has undefined content, so the part that a smaller picture leaves uncovered must
    // be cleared first.
    icon.fill(Qt::transparent);
    // Only pictures above 48 in either direction are scaled, with their proportions kept: 96 × 24
    // becomes 48 × 12, while 16 × 16 stays as it is.
    const QPixmap scaled =
        picture.width() > 48 || picture.height() > 48
            ? picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture;
    QPainter painter(&icon);
    painter.drawPixmap(0, 0, scaled);
    return QIcon(icon);
}

} // namespace

// Judges by the last suffix alone and does not open the file: "Photo.PNG" gives "png" and passes,
// "a.png.txt" gives "txt" and fails, and a name without a dot has an empty suffix and fails.
bool IsLogoPictureFile(const std::string& FileName) {
    const QString suffix = QFileInfo(qtui::QText(FileName)).suffix().toLower();
    for (const char* extension : Extensions)
        if (suffix == QLatin1String(extension))
            return true;
    return false;
}

TCustomLogoManagerDlg::TCustomLogoManagerDlg(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setWindowTitle(QStringLiteral("选择您的个性化头像"));
    auto* grid = new QGridLayout(DialogClient());
    grid->setContentsMargins(12, 12, 8, 8);
    lsLogo = new QListWidget(DialogClient());
    lsLogo->setViewMode(QListView::IconMode);
    lsLogo->setIconSize(QSize(48, 48));
    lsLogo->setGridSize(QSize(60, 60));
    lsLogo->setResizeMode(QListView::Adjust);
    lsLogo->setMovement(QListView::Static);
    lsLogo->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* preview = new QLabel(QStringLiteral("预览"), DialogClient());
    imgLogo = new QLabel(DialogClient());
    imgLogo->setFixedSize(96, 96);
    // The preview is stretched to the full 96 × 96 label, so a picture that is not square appears
    // distorted here, though not in the list.
    imgLogo->setScaledContents(true);
    imgLogo->setFrameShape(QFrame::StyledPanel);
    imgLogo->setToolTip(QStringLiteral("点击选择您的个性化头像"));
    lblTodo = new QLabel(QStringLiteral("<a href=\"#\">本地查找</a>"), DialogClient());
    grid->addWidget(lsLogo, 0, 0, 4, 1);
    grid->addWidget(preview, 0, 1);
    grid->addWidget(imgLogo, 1, 1);
    grid->addWidget(lblTodo, 2, 1);
    grid->setColumnStretch(0, 1);
    PopupMenu = new QMenu(this);
    QAction* remove = PopupMenu->addAction(QStringLiteral("删除"));
    // Set each time the menu opens, because the current row may have changed or vanished since the
    // last time.
    connect(PopupMenu, &QMenu::aboutToShow, this,
            [this, remove] { remove->setEnabled(lsLogo->currentRow() >= 0); });
    connect(remove, &QAction::triggered, this, &TCustomLogoManagerDlg::PopMItemDelClick);
    // A scroll area reports this position relative to its viewport, so the viewport has to do the
    // mapping to the screen.
    connect(lsLogo, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(lsLogo->viewport()->mapToGlobal(at)); });
    connect(lsLogo, &QListWidget::currentRowChanged, this, &TCustomLogoManagerDlg::SelectItem);
    connect(lblTodo, &QLabel::linkActivated, this, &TCustomLogoManagerDlg::lblTodoClick);
    SetClientSize(480, 300);
    // Comes last because it fills lsLogo, which must exist by then. It also sets loaded_, so the
    // first showing does not search the folder again.
    LoadIcons();
}

void TCustomLogoManagerDlg::LoadIcons() {
    files_.clear();
    const QString folder = qtui::QText(CustomImagesDir());
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext()) {
        const QString file = it.next();
        if (IsLogoPictureFile(file.toStdString()))
            found.push_back(file);
    }
    // The directory iterator promises no order, so sorting by full path keeps the list the same
    // from one run to the next.
    found.sort();
    // Clearing and filling the list can change the current row. Without the block, SelectItem
    // would run while files_ is only partly filled.
    const QSignalBlocker block(lsLogo);
    lsLogo->clear();
    // Each pass appends one path and one row, which keeps row i and files_[i] the same picture.
    // Nothing may be skipped between the two.
    for (const QString& file : found) {
        files_.push_back(file.toStdString());
        auto* item = new QListWidgetItem(ListIcon(file.toStdString()), QString(), lsLogo);
        item->setToolTip(QFileInfo(file).fileName());
    }
    loaded_ = true;
}

void TCustomLogoManagerDlg::showEvent(QShowEvent* Event) {
    if (!loaded_)
        LoadIcons();
    // A file picked in an earlier showing and never confirmed must not be copied by an OK in this
    // one.
    waiting_ = false;
    TVexaCustomDialog::showEvent(Event);
}

void TCustomLogoManagerDlg::ShowPreview(const std::string& FileName) {
    imgLogo->setPixmap(QPixmap(qtui::QText(FileName)));
}

void TCustomLogoManagerDlg::SelectItem(int Index) {
    // Row -1 arrives when the list has no current entry. The previous selection and preview then
    // stay.
    if (Index < 0 || Index >= static_cast<int>(files_.size()))
        return;
    // For a call from code, setCurrentRow emits currentRowChanged and enters this method once
    // more. The rows are equal by then, so it goes no deeper.
    if (lsLogo->currentRow() != Index)
        lsLogo->setCurrentRow(Index);
    selected_ = files_[Index];
    ShowPreview(selected_);
    // Choosing from the list overrides a file picked from disk before it, so OK returns the list
    // entry and copies nothing.
    waiting_ = false;
}

void TCustomLogoManagerDlg::lblTodoClick() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("本地查找"), QString(),
        QStringLiteral("图片文件 (*.ico *.bmp *.png *.jpg *.jpeg *.gif *.emf *.wmf)"));
    // An empty name means the file dialog was cancelled, and the present choice stays.
    if (!file.isEmpty())
        PickFile(file.toStdString());
}

void TCustomLogoManagerDlg::PickFile(const std::string& FileName) {
    // Checked again because a name can be typed into the file dialog despite its filter, and this
    // method is public too.
    if (!IsLogoPictureFile(FileName))
        return;
    ShowPreview(FileName);
    pickedFile_ = FileName;
    // Kept apart from the path because the copy gets a new base name: "D:/Photo.PNG" leaves
    // ".png".
    pickedExtension_ = "." + QFileInfo(qtui::QText(FileName)).suffix().toLower().toStdString();
    waiting_ = true;
}

void TCustomLogoManagerDlg::btnOKClick() {
    TVexaCustomDialog::btnOKClick();
    // Without a waiting file, selected_ already holds the list entry, or is empty when none was
    // chosen.
    if (!waiting_ || pickedExtension_.empty())
        return;
    // The picture is copied byte for byte: not every listed format can be written again.
    const QString folder = qtui::QText(CustomImagesDir());
    // The fresh UUID keeps two files of the same name from colliding, which matters because
    // QFile::copy refuses to overwrite. No separator is inserted, so the folder path has to end
    // with one.
    const QString target = folder + QUuid::createUuid().toString() + qtui::QText(pickedExtension_);
    if (QDir().mkpath(folder) && QFile::copy(qtui::QText(pickedFile_), target)) {
        selected_ = target.toStdString();
        // The new file is in the folder but not yet in the list, so the next showing must load it.
        loaded_ = false;
    } else {
        // After a failed copy the caller gets an empty path, not the list entry chosen earlier.
        selected_.clear();
    }
    pickedExtension_.clear();
    waiting_ = false;
}

void TCustomLogoManagerDlg::btnCancelClick() {
    TVexaCustomDialog::btnCancelClick();
    // Drops the choice as well as the pending file, since the dialog object lives on and
    // SelectedLogoFile could still be read.
    selected_.clear();
    pickedExtension_.clear();
}

void TCustomLogoManagerDlg::PopMItemDelClick() {
    const int row = lsLogo->currentRow();
    if (row < 0 || row >= static_cast<int>(files_.size()))
        return;
    if (ApplicationMessageBox("确定删除自定义该头像吗！", "自定义头像", MB_YESNO, this) != IDYES)
        return;
    // The path is taken from files_ before LoadIcons rebuilds it, as the row number means nothing
    // afterwards.
    QFile::remove(qtui::QText(files_[row]));
    LoadIcons();
    // The chosen path may be the file just deleted, so every pending choice is forgotten.
    selected_.clear();
    pickedExtension_.clear();
    waiting_ = false;
    // Only the preview changes here: selected_ stays empty until a row is selected.
    if (!files_.empty())
        ShowPreview(files_.front());
}

// The dialog is reused between calls, so its list and state survive. An empty result means either
// that the user did not confirm or that OK left no file chosen.
std::string ChooseCustomLogo(QWidget* Owner) {
    if (!CustomLogoManagerDlg) {
        CustomLogoManagerDlg = new TCustomLogoManagerDlg;
        GiveToOwner(CustomLogoManagerDlg, Owner);
    }
    if (CustomLogoManagerDlg->ShowModal() != mrOk)
        return {};
    return CustomLogoManagerDlg->SelectedLogoFile();
}

} // namespace vexa
