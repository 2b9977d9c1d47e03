/*
 * Passes the search text and the option boxes to the edit window through TFormFindTarget, which
 * does the actual searching and moving. "查找下一个" steps from match to match, with fromStart_
 * remembering whether the next search begins at the first cell. "查找全部" fills the result list, and
 * a click on a row there sends the sheet position and cell text back to the target. EditForm has
 * to be set first; without it the searches and row clicks do nothing.
 */
#include "workspace/dlgFormFind.h"

#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vexa {

TFormFindDialog* FormFindDialog = nullptr;

namespace {

// Room for the captions of the buttons, and for a result's sheet, cell and value.
constexpr int ButtonWidth = 110;
constexpr int ClientWidth = 400;

} // namespace

TFormFindDialog::TFormFindDialog(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setObjectName(QStringLiteral("FormFindDialog"));
    setWindowTitle(QStringLiteral("查找"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(false);
    btnOK->setText(QStringLiteral("查找下一个(&F)"));
    // Enter is meant for "查找全部", so the default role moves from the OK button to BtnAll.
    btnOK->setDefault(false);
    btnCancel->setText(QStringLiteral("关闭"));
    BtnAll = new QPushButton(QStringLiteral("查找全部(&I)"), bvlButtons);
    BtnAll->setObjectName(QStringLiteral("BtnAll"));
    BtnAll->setDefault(true);
    for (QPushButton* button : {btnOK, BtnAll, btnCancel})
        button->setMinimumWidth(ButtonWidth);
    // The button panel is 110 + 30 = 140 wide, which makes the dialog start at 400 + 140 = 540.
    bvlButtons->setFixedWidth(ButtonWidth + 30);
    // The cast relies on the base dialog laying out its button panel with a QVBoxLayout; another
    // layout type there would make it invalid.
    auto* buttons = static_cast<QVBoxLayout*>(bvlButtons->layout());
    buttons->removeWidget(btnOK);
    buttons->insertWidget(0, btnOK);
    buttons->insertWidget(1, BtnAll);

    auto* label = new QLabel(QStringLiteral("查找内容(&N):"), DialogClient());
    edtKeyWord = new QLineEdit(DialogClient());
    edtKeyWord->setObjectName(QStringLiteral("edtKeyWord"));
    label->setBuddy(edtKeyWord);
    cxCheckBox1 = new QCheckBox(QStringLiteral("区分大小写"), DialogClient());
    cxCheckBox2 = new QCheckBox(QStringLiteral("单元格匹配"), DialogClient());
    cxCheckBox2->setToolTip(QStringLiteral("单元格的内容与查找内容完全匹配"));
    ckbOnlyCurrentForm = new QCheckBox(QStringLiteral("只查找当前报表"), DialogClient());
    ckbOnlyEditableCells = new QCheckBox(QStringLiteral("只查找可输入的单元格"), DialogClient());
    lvResult = new QTreeWidget(DialogClient());
    lvResult->setObjectName(QStringLiteral("lvResult"));
    lvResult->setRootIsDecorated(false);
    lvResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvResult->setHeaderLabels(
        {QStringLiteral("表单名称"), QStringLiteral("单元格"), QStringLiteral("值")});
    lvResult->setColumnWidth(0, 200);
    lvResult->setColumnWidth(1, 60);

    auto* grid = new QGridLayout;
    grid->addWidget(label, 0, 0);
    grid->addWidget(edtKeyWord, 0, 1, 1, 2);
    grid->addWidget(cxCheckBox1, 1, 1);
    grid->addWidget(cxCheckBox2, 1, 2);
    grid->addWidget(ckbOnlyCurrentForm, 2, 1);
    grid->addWidget(ckbOnlyEditableCells, 2, 2);
    auto* layout = new QVBoxLayout(DialogClient());
    layout->addLayout(grid);
    layout->addWidget(lvResult, 1);

    connect(BtnAll, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { BtnAllClick(); }, this); });
    connect(lvResult, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) {
        RunUIHandler([this, row] { lvResultClick(row); }, this);
    });
    resize(ClientWidth + bvlButtons->width(), CollapsedHeight);
    ShowResults(false);
}

// Each showing starts a fresh search: the next match is sought from the first cell, old results
// are hidden, and the previous text is selected so that typing replaces it.
void TFormFindDialog::showEvent(QShowEvent* Event) {
    TVexaCustomDialog::showEvent(Event);
    fromStart_ = true;
    ShowResults(false);
    edtKeyWord->setFocus();
    edtKeyWord->selectAll();
}

// Switches the height between 170 and 380 with the list's visibility and keeps the current width.
void TFormFindDialog::ShowResults(bool Visible) {
    lvResult->setVisible(Visible);
    SetClientSize(width(), Visible ? ExpandedHeight : CollapsedHeight);
}

void TFormFindDialog::NotFound() {
    MessageBoxPresenter().Show(
        {"查找表单内容", "找不到匹配的内容！", MB_OK | MB_ICONINFORMATION, this});
}

// The "only current sheet" box is inverted, since the target expects AllSheets. fromStart_ turns
// false at the first match and returns to true only when the dialog is shown again; editing the
// text does not reset it, and a failed search leaves it as it was.
void TFormFindDialog::btnOKClick() {
    if (!EditForm)
        return;
    const std::string text = qtui::TrimmedText(edtKeyWord);
    if (EditForm->FindNextCell(text, !ckbOnlyCurrentForm->isChecked(),
                               ckbOnlyEditableCells->isChecked(), cxCheckBox2->isChecked(),
                               cxCheckBox1->isChecked(), fromStart_))
        fromStart_ = false;
    else
        NotFound();
}

void TFormFindDialog::BtnAllClick() {
    if (!EditForm)
        return;
    const std::string text = qtui::TrimmedText(edtKeyWord);
    const bool found = EditForm->FindAllCell(
        text, !ckbOnlyCurrentForm->isChecked(), ckbOnlyEditableCells->isChecked(),
        cxCheckBox2->isChecked(), cxCheckBox1->isChecked(), *lvResult);
    // Runs before the message, so a search without matches has already collapsed the list when the
    // user is told.
    ShowResults(found);
    if (!found)
        NotFound();
}

// Relies on the row layout FindAllCell produces: the sheet position as user data of column 0 and
// the cell text in column 1.
void TFormFindDialog::lvResultClick(QTreeWidgetItem* Row) {
    if (EditForm && Row)
        EditForm->GotoCell(Row->data(0, Qt::UserRole).toInt(), Row->text(1).toStdString());
}

void TFormFindDialog::btnCancelClick() {
    TVexaCustomDialog::btnCancelClick();
    close();
}

} // namespace vexa
