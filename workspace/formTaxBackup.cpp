/*
 * Shows a backup's accounts and forms as a tree of check boxes and runs the backup or restore on
 * the ticked ones. Backup.Nodes holds the ticks and the tree only mirrors them: a click is written
 * to Backup first, then the whole tree is redrawn from it. Each tree item carries its index into
 * Backup.Nodes, so the tree has to be rebuilt whenever that list may have changed. IniForm must
 * run before the window is shown, since it fills the tree and reveals the command of the mode.
 */
#include "workspace/formTaxBackup.h"

#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/DateTime.h"
#include "shell/unitShellUI.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace vexa {

namespace {

constexpr const char* BackupCaption = "数据备份";
constexpr const char* BackupRestoreCaption = "数据恢复";
const QString FileFilter = QStringLiteral("数据备份文件(*.zip)");

QPushButton* BackupButton(const char* Name, const QString& Caption, QWidget* Parent) {
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setMinimumWidth(90);
    return button;
}

} // namespace

TTaxBackupForm::TTaxBackupForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setWindowTitle(QStringLiteral("数据备份与恢复"));
    LbInfo = new QLabel(this);
    LbInfo->setObjectName(QStringLiteral("LbInfo"));
    CTData = new QTreeWidget(this);
    CTData->setObjectName(QStringLiteral("CTData"));
    CTData->setHeaderHidden(true);
    CTData->setSelectionBehavior(QAbstractItemView::SelectRows);
    rbSelectAll = new QRadioButton(QStringLiteral("全选"), this);
    rbSelectAll->setObjectName(QStringLiteral("rbSelectAll"));
    rbClearAll = new QRadioButton(QStringLiteral("全清"), this);
    rbClearAll->setObjectName(QStringLiteral("rbClearAll"));
    BtnBackup = BackupButton("BtnBackup", QStringLiteral("备份数据"), this);
    BtnRestore = BackupButton("BtnRestore", QStringLiteral("恢复数据"), this);
    BtnOpen = BackupButton("BtnOpen", QStringLiteral("打开文件"), this);
    btnClose = BackupButton("btnClose", QStringLiteral("退出"), this);
    // The commands start hidden; IniForm reveals the backup or the restore command according to
    // the mode.
    for (QPushButton* hidden : {BtnBackup, BtnRestore, BtnOpen})
        hidden->setVisible(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(rbSelectAll);
    bottom->addWidget(rbClearAll);
    bottom->addStretch();
    for (QPushButton* button : {BtnOpen, BtnBackup, BtnRestore, btnClose})
        bottom->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(LbInfo);
    layout->addWidget(CTData, 1);
    layout->addLayout(bottom);
    SetClientSize(560, 460);

    AskOpenFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("打开备份文件"), QString(),
                                            FileFilter)
            .toStdString();
    };
    // Uses a dialog object because the default suffix has to be set on it: a name typed without an
    // extension gets ".zip". If the dialog is cancelled the result is empty, which BtnBackupClick
    // takes as "do nothing".
    AskSaveFile = [this](const std::string& Proposed) {
        QFileDialog dialog(this, QStringLiteral("保存备份文件"), QString(), FileFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("zip"));
        dialog.selectFile(qtui::QText(Proposed));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0).toStdString()
                                                  : std::string();
    };
    connect(BtnBackup, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { BtnBackupClick(); }, this); });
    connect(BtnRestore, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { BtnRestoreClick(); }, this); });
    connect(BtnOpen, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { BtnOpenClick(); }, this); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(rbSelectAll, &QRadioButton::clicked, this, [this] { SelectAll(true); });
    connect(rbClearAll, &QRadioButton::clicked, this, [this] { SelectAll(false); });
    // itemChanged is also emitted when the code itself sets a text, flag or check state. Without
    // the showingTicks_ test, drawing the tree would be taken for user clicks and ShowTicks would
    // call itself again through CTDataStateChange.
    connect(CTData, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Node) {
        if (!showingTicks_)
            CTDataStateChange(Node);
    });
}

void TTaxBackupForm::ShowFormTaxBackup(int Mode) {
    // The window has no owner; the unique_ptr deletes it once the modal run ends, or at once when
    // IniForm refuses.
    auto window = std::make_unique<TTaxBackupForm>();
    if (window->IniForm(Mode))
        window->ShowModal();
}

bool TTaxBackupForm::IniForm(int Mode) {
    if (Mode == 0) {
        setWindowTitle(QStringLiteral("数据备份"));
        LbInfo->setText(QStringLiteral("请选择要备份的数据："));
        BtnBackup->setVisible(true);
        LoadDataFromDB();
        return true;
    }
    if (Mode == 1) {
        // Asked before anything in the window changes, so a cancelled choice ends here with no
        // message.
        const std::string file = AskOpenFile();
        if (file.empty())
            return false;
        setWindowTitle(QStringLiteral("数据恢复"));
        LbInfo->setText(QStringLiteral("请选择要恢复的数据:"));
        BtnRestore->setVisible(true);
        return LoadDataFromFile(file);
    }
    return true;
}

void TTaxBackupForm::LoadDataFromDB() {
    Backup.LoadDataFromDB();
    ShowTree();
}

bool TTaxBackupForm::LoadDataFromFile(const std::string& File) {
    if (!Backup.LoadDataFromFile(File)) {
        // The tree is redrawn on failure too, before the message appears, so its indexes match
        // whatever Backup.Nodes holds after the failed read.
        ShowTree();
        ApplicationMessageBox(Backup.LastError, "打开文件失败", MB_OK | MB_ICONERROR, this);
        return false;
    }
    ShowTree();
    return true;
}

void TTaxBackupForm::BtnOpenClick() {
    const std::string file = AskOpenFile();
    // The result can be ignored, because a failed read has already shown its message.
    if (!file.empty())
        LoadDataFromFile(file);
}

// Turns the flat node list into a two-level tree: a level 0 node starts an account, and the nodes
// after it go under it until the next level 0. Levels 0, 1, 1, 0, 1 give two accounts with two
// forms and one form. A deeper node that comes before the first account is put at the top level.
void TTaxBackupForm::ShowTree() {
    showingTicks_ = true;
    CTData->clear();
    QTreeWidgetItem* account = nullptr;
    for (std::size_t index = 0; index < Backup.Nodes.size(); ++index) {
        const TBackupNode& node = Backup.Nodes[index];
        auto* item = node.Level == 0 || account == nullptr ? new QTreeWidgetItem(CTData)
                                                           : new QTreeWidgetItem(account);
        if (node.Level == 0)
            account = item;
        item->setText(0, qtui::QText(node.Text));
        // This index is the item's only link back to its node; ShowTicks and CTDataStateChange
        // both read it.
        item->setData(0, Qt::UserRole, static_cast<int>(index));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
    CTData->expandAll();
    showingTicks_ = false;
    // setChecked does not emit clicked, so this only sets the button and leaves the ticks in
    // Backup alone.
    rbSelectAll->setChecked(true);
    ShowTicks();
}

// Copies the ticks from Backup to the check boxes with the change handler switched off. at()
// throws if an item's index no longer fits the node list, rather than reading past its end.
void TTaxBackupForm::ShowTicks() {
    showingTicks_ = true;
    for (QTreeWidgetItemIterator it(CTData); *it; ++it) {
        const int index = (*it)->data(0, Qt::UserRole).toInt();
        (*it)->setCheckState(0, Backup.Nodes.at(static_cast<std::size_t>(index)).Ticked
                                    ? Qt::Checked
                                    : Qt::Unchecked);
    }
    showingTicks_ = false;
}

// Changes the ticks in Backup first, then redraws. The button is set here as well, so that a
// direct call leaves it in the same state as a click would.
void TTaxBackupForm::SelectAll(bool Ticked) {
    Backup.TickAll(Ticked);
    (Ticked ? rbSelectAll : rbClearAll)->setChecked(true);
    ShowTicks();
}

void TTaxBackupForm::CTDataStateChange(QTreeWidgetItem* Node) {
    Backup.SetTicked(static_cast<std::size_t>(Node->data(0, Qt::UserRole).toInt()),
                     Node->checkState(0) == Qt::Checked);
    // Redraws all items, not just the clicked one, because a tick can change other nodes as well.
    ShowTicks();
}

void TTaxBackupForm::BtnBackupClick() {
    if (!Backup.AnyTicked()) {
        ApplicationMessageBox("请选择要备份的数据！", BackupCaption, MB_OK | MB_ICONWARNING, this);
        return;
    }
    // The proposed file name is built from today's date; an empty answer means the user cancelled.
    const std::string file = AskSaveFile(TTaxBackup::DefaultBackupFileName(rtl::Date()));
    if (file.empty())
        return;
    if (Backup.SaveToFile(file)) {
        ApplicationMessageBox("数据备份成功", BackupCaption, MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    // A failure gives two messages: first the detailed reason from Backup, then the general one.
    ApplicationMessageBox(Backup.LastError, "", MB_OK, this);
    ApplicationMessageBox("数据备份失败", BackupCaption, MB_OK | MB_ICONERROR, this);
}

void TTaxBackupForm::BtnRestoreClick() {
    if (!Backup.AnyTicked()) {
        ApplicationMessageBox("请选择要恢复的数据！", BackupRestoreCaption, MB_OK | MB_ICONWARNING,
                              this);
        return;
    }
    const bool restored = Backup.RestoreData();
    // Done before the result is examined, so the tree shows the current node list whether the
    // restore succeeded or failed.
    ShowTree();
    if (!restored) {
        ApplicationMessageBox("数据恢复失败：" + Backup.LastError, BackupRestoreCaption,
                              MB_OK | MB_ICONERROR, this);
        return;
    }
    // A restore can succeed without writing anything. With both counters at zero the user is told
    // so instead of seeing a success message for 0 accounts and 0 forms.
    if (Backup.RestoredAccounts == 0 && Backup.RestoredForms == 0) {
        ApplicationMessageBox("没有恢复任何数据：所选的企业和报表都未覆盖或不能恢复。",
                              BackupRestoreCaption, MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    ApplicationMessageBox("数据恢复成功\n已恢复企业 " + std::to_string(Backup.RestoredAccounts) +
                              " 户，报表 " + std::to_string(Backup.RestoredForms) + " 份。",
                          BackupRestoreCaption, MB_OK | MB_ICONINFORMATION, this);
}

} // namespace vexa
