/*
 * Shows read-only text for the user to confirm and rebuilds it on each showing through the virtual
 * PrepareInfoStrings.
 */
#include "workspace/dlgFormSubmit.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vexa {

TFormSubmitDialog::TFormSubmitDialog(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setObjectName(QStringLiteral("FormSubmitDialog"));
    setWindowTitle(QStringLiteral("提交表单"));
    memoInfo = new QPlainTextEdit(DialogClient());
    memoInfo->setObjectName(QStringLiteral("memoInfo"));
    memoInfo->setReadOnly(true);
    auto* layout = new QVBoxLayout(DialogClient());
    layout->addWidget(memoInfo);
}

// Clearing first keeps repeated showings from piling up text.
void TFormSubmitDialog::PrepareInfoStrings() {
    memoInfo->clear();
    memoInfo->appendPlainText(
        QStringLiteral("请确认下面显示的信息全部正确，并点击确认按钮完成表单提交。"
                       "如果信息有误您可以点击取消来中止这次提交动作。"));
    memoInfo->appendPlainText(QString());
}

void TFormSubmitDialog::showEvent(QShowEvent* Event) {
    TVexaCustomDialog::showEvent(Event);
    // Called here because a call from the constructor would not reach a subclass's override.
    PrepareInfoStrings();
}

} // namespace vexa
