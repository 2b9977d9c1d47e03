/*
 * Lists validation results and takes the editor to the cell of a clicked one. Init fills the list
 * and the parallel results_ vector; a click looks up the entry at the same row, shows its message
 * and calls GotoValidateResult, which reaches the editor through the TToolValidateEditFrame
 * interface.
 */
#include "engine/formToolValidate.h"

#include "core/windows/unitVexaCommon.h"
#include "engine/TemplateBook.h"
#include "engine/unitVTType.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace vexa {

TToolValidateForm* ToolValidateForm = nullptr;

std::string ValidateTitle(int ResultCount) {
    if (ResultCount == 0)
        return "数据校验完成。";
    return "数据校验完成。发现 " + std::to_string(ResultCount) +
           " 条可能的问题。鼠标点击问题列表可以直接跳转\r\n到问题单元格";
}

bool GotoValidateResult(TToolValidateEditFrame& EditFrame, const TVTCellValidationRule& Result) {
    TTemplateBook& component = EditFrame.EditBook();
    // The guard releases the repaints on each return path, so sheet and cell change under one
    // hold.
    TRepaintSuspension hold(component);
    sheet::TWorkbook& book = component.Book();
    // A hidden sheet is never brought to the front: the user could not see or leave it.
    if (Result.SheetIndex < 0 || Result.SheetIndex >= book.SheetCount() ||
        !book.GetSheet(Result.SheetIndex).Visible())
        return false;
    // The sheet has to be switched first, because SetEditActiveCell works on the active sheet.
    book.SetActiveSheet(Result.SheetIndex);
    EditFrame.SetEditActiveCell(Result.Col, Result.Row);
    EditFrame.FocusEditBook();
    return true;
}

TToolValidateForm::TToolValidateForm(QWidget* Owner) : TVexaToolForm(Owner) {
    setObjectName(QStringLiteral("ToolValidateForm"));
    setWindowTitle(QStringLiteral("校验结果"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setWordWrap(true);
    lstResult = new QListWidget(this);
    lstResult->setObjectName(QStringLiteral("lstResult"));
    lblDetail = new QLabel(this);
    lblDetail->setObjectName(QStringLiteral("lblDetail"));
    lblDetail->setWordWrap(true);
    lblDetail->setFrameShape(QFrame::Box);
    lblDetail->setFrameShadow(QFrame::Plain);
    lblDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDetail->setMinimumHeight(64);
    // Plain text keeps Qt from reading a message with markup characters as rich text.
    lblDetail->setTextFormat(Qt::PlainText);
    lblTitle->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(lblTitle);
    layout->addWidget(lstResult, 1);
    layout->addWidget(lblDetail);

    connect(lstResult, &QListWidget::itemClicked, this,
            [this] { RunUIHandler([this] { lstResultClick(); }, this); });
}

void TToolValidateForm::Init(const TStringList* Results) {
    if (!Results)
        return;
    lstResult->clear();
    lblDetail->clear();
    results_.clear();
    resultCount_ = Results->Count();
    lblTitle->setText(QString::fromStdString(ValidateTitle(resultCount_)));
    // The placeholder line has no entry in results_, and the zero count makes lstResultClick
    // ignore it.
    if (resultCount_ == 0) {
        lstResult->addItem(QStringLiteral("未发现问题"));
        return;
    }
    for (const TStringList::TEntry& entry : Results->Entries()) {
        lstResult->addItem(QString::fromStdString(entry.Key));
        // Pushed once per list line, so that the list row is the index into results_; both must
        // change together.
        results_.push_back(entry.Object);
    }
}

void TToolValidateForm::lstResultClick() {
    const int row = lstResult->currentRow();
    if (resultCount_ == 0 || row < 0 || row >= static_cast<int>(results_.size()) || !EditFrame)
        return;
    // Gives null for an empty entry or another object type, and the click then does nothing.
    const auto* result = dynamic_cast<const TVTCellValidationRule*>(results_[row].get());
    if (!result)
        return;
    // Set before the move, so that the message of a result on a hidden sheet still appears.
    lblDetail->setText(QString::fromStdString(result->Message));
    GotoValidateResult(*EditFrame, *result);
}

} // namespace vexa
