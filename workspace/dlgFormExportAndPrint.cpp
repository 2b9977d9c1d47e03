/*
 * Lets the user tick sheets from a list and returns the ticked texts through the same list that
 * supplied them. ShowExportAndPrintDialog drives one run with a temporary dialog: Prepare fills
 * the check list, the dialog runs modally, and Ticked copies the choice back after OK.
 */
#include "workspace/dlgFormExportAndPrint.h"

#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vexa {

std::function<void(TFormExportAndPrintDialog&)> TFormExportAndPrintDialog::OnShowing;

TFormExportAndPrintDialog::TFormExportAndPrintDialog(QWidget* Owner)
    : TVexaCustomInfoDialog(Owner) {
    setObjectName(QStringLiteral("FormExportAndPrintDialog"));
    setWindowTitle(QStringLiteral("导出/打印表单"));
    btnOK->setText(QStringLiteral("打印(&P)"));
    btnOK->setVisible(true);
    btnOK->setEnabled(true);
    btnCancel->setText(QStringLiteral("取消"));

    grpForms = new QGroupBox(QStringLiteral("请选择需要导出/打印的表单："), DialogClient());
    rbSelectAll = new QRadioButton(QStringLiteral("全选"), grpForms);
    rbClearAll = new QRadioButton(QStringLiteral("全清"), grpForms);
    cxCheckListBox1 = new QListWidget(grpForms);
    cxCheckListBox1->setObjectName(QStringLiteral("cxCheckListBox1"));
    auto* radios = new QHBoxLayout;
    radios->addStretch(1);
    radios->addWidget(rbSelectAll);
    radios->addWidget(rbClearAll);
    auto* group = new QVBoxLayout(grpForms);
    group->addLayout(radios);
    group->addWidget(cxCheckListBox1, 1);
    auto* layout = new QVBoxLayout(DialogClient());
    layout->addWidget(grpForms);
    // The clicked signal also fires on a button that is already checked, so "全选" can tick
    // everything again after the user has unticked single rows; toggled would stay silent then.
    connect(rbSelectAll, &QRadioButton::clicked, this, [this] { SetAllTicked(true); });
    connect(rbClearAll, &QRadioButton::clicked, this, [this] { SetAllTicked(false); });
    resize(460, 360);
}

// Only the Key of each entry is shown. Mode 0 gives the export caption and any other value the
// print caption.
void TFormExportAndPrintDialog::Prepare(int Mode, const TStringList& Items) {
    cxCheckListBox1->clear();
    for (const auto& entry : Items.Entries()) {
        auto* item = new QListWidgetItem(qtui::QText(entry.Key), cxCheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    btnOK->setText(Mode == 0 ? QStringLiteral("导出(&E)") : QStringLiteral("打印(&P)"));
}

void TFormExportAndPrintDialog::SetAllTicked(bool Ticked) {
    for (int i = 0; i < cxCheckListBox1->count(); ++i)
        cxCheckListBox1->item(i)->setCheckState(Ticked ? Qt::Checked : Qt::Unchecked);
}

// Appends to Items without clearing it, so the caller empties the list first.
void TFormExportAndPrintDialog::Ticked(TStringList& Items) const {
    for (int i = 0; i < cxCheckListBox1->count(); ++i)
        if (cxCheckListBox1->item(i)->checkState() == Qt::Checked)
            Items.Add(cxCheckListBox1->item(i)->text().toStdString());
}

// Items is both input and output. With A, B and C offered and B and C ticked, it ends as B, C.
// After a cancel it stays empty, and OK with nothing ticked returns true with an empty list.
bool TFormExportAndPrintDialog::ShowExportAndPrintDialog(int Mode, TStringList& Items) {
    TFormExportAndPrintDialog dialog;
    dialog.Prepare(Mode, Items);
    // Must follow Prepare, which still needs the offered texts, and precede Ticked, which appends.
    Items.Clear();
    if (OnShowing)
        OnShowing(dialog);
    if (dialog.ShowModal() != mrOk)
        return false;
    dialog.Ticked(Items);
    return true;
}

} // namespace vexa
