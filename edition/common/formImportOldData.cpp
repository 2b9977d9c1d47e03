/*
 * Shows the taxpayers that Logic finds in a folder and hands the user's path and ticks back to it.
 * ShowItems copies Logic into the widgets and TakeTicks copies the widgets into Logic; both pair
 * list rows with Logic.Items by index, so neither side may be reordered in between. Showing the
 * window lists the folder in the path box, and choosing another one goes through SelectFolder. The
 * import takes path and ticks first and redraws afterwards.
 */
#include "edition/common/formImportOldData.h"

#include "platform/qtui/QtText.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace vexa {

TimportOldDataform::TimportOldDataform(QWidget* Owner) : TVexaCustomForm(Owner) {
    setWindowTitle(QStringLiteral("从旧版本系统导入企业数据"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(460, 400);
    auto* root = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("请选择\"禾岭汇通 V3.1\"安装目录"), this);
    root->addWidget(Label1);
    auto* path = new QHBoxLayout;
    edtPath = new QLineEdit(qtui::QText(Logic.Path), this);
    seldbFile = new QPushButton(QStringLiteral("选择安装目录"), this);
    path->addWidget(edtPath, 1);
    path->addWidget(seldbFile);
    root->addLayout(path);
    lv = new QTreeWidget(this);
    lv->setRootIsDecorated(false);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->setHeaderLabels({QStringLiteral("纳税人识别号 "), QStringLiteral("纳税人名称"),
                         QStringLiteral("开业时间")});
    lv->setColumnWidth(0, 160);
    lv->setColumnWidth(1, 210);
    lv->setColumnHidden(2, true);
    root->addWidget(lv, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnImport = new QPushButton(QStringLiteral("导入数据"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnClose);
    root->addLayout(buttons);

    connect(seldbFile, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { seldbFileClick(); }, this); });
    connect(btnImport, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnImportClick(); }, this); });
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// Runs on each show event, not once per window, so the list is read again when the window comes
// back.
void TimportOldDataform::showEvent(QShowEvent* Event) {
    TVexaCustomForm::showEvent(Event);
    FormShow();
}

void TimportOldDataform::ShowItems() {
    edtPath->setText(qtui::QText(Logic.Path));
    // With the cursor at the start, a path longer than the box shows its beginning.
    edtPath->setCursorPosition(0);
    lv->clear();
    for (const TOldTaxpayer& taxpayer : Logic.Items) {
        auto* item =
            new QTreeWidgetItem(lv, {qtui::QText(taxpayer.NSRSBH), qtui::QText(taxpayer.NSRMC),
                                     qtui::QText(taxpayer.CLRQ)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, taxpayer.Ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void TimportOldDataform::TakeTicks() {
    Logic.Path = edtPath->text().toStdString();
    // Both counts bound the loop, so a list and a Logic.Items of different length never lead to a
    // subscript past either end.
    for (int i = 0; i < lv->topLevelItemCount() && i < static_cast<int>(Logic.Items.size()); ++i)
        Logic.Items[i].Ticked = lv->topLevelItem(i)->checkState(0) == Qt::Checked;
}

void TimportOldDataform::FormShow() {
    Logic.Path = edtPath->text().toStdString();
    Logic.GetInfo();
    ShowItems();
}

std::string TimportOldDataform::ChooseFolder(const std::string& StartFolder) {
    QFileDialog dialog(this, QStringLiteral("选择旧版本安装目录"), qtui::QText(StartFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("当前目录"));
    // value(0) of an empty selection is an empty string, which the caller treats like a cancelled
    // dialog.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0).toStdString()
                                              : std::string();
}

void TimportOldDataform::seldbFileClick() {
    const std::string typed = edtPath->text().trimmed().toStdString();
    std::error_code ignored;
    // The dialog starts in the typed folder if it exists, else in the home folder. The error_code
    // form of is_directory gives false for an unreadable path instead of throwing.
    const std::string chosen =
        ChooseFolder(!typed.empty() && std::filesystem::is_directory(typed, ignored)
                         ? typed
                         : QDir::homePath().toStdString());
    // Cancelling leaves the list and the ticks as they were.
    if (chosen.empty())
        return;
    Logic.SelectFolder(chosen);
    ShowItems();
}

void TimportOldDataform::btnImportClick() {
    TakeTicks();
    const bool imported = Logic.btnImportClick();
    // Redrawn on both outcomes, so the window shows the path and ticks as Logic left them; after a
    // failed import it stays open for another try.
    ShowItems();
    if (imported)
        SetModalResult(mrOk);
}

} // namespace vexa
