#include "edition/common/formEitFormEdit.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "edition/common/formKorvanWizardNewForm.h"
#include "platform/qtui/QtText.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vexa {

TEitFormEditForm::TEitFormEditForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setObjectName(QStringLiteral("EitFormEditForm"));
    setWindowTitle(QStringLiteral("表单编辑"));
    splLeft = new QSplitter(Qt::Horizontal, this);
    splLeft->setObjectName(QStringLiteral("splLeft"));
    pnlLeft = new QWidget(splLeft);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    cbbFormItems = new QComboBox(pnlLeft);
    cbbFormItems->setObjectName(QStringLiteral("cbbFormItems"));
    nbMain = new QTreeWidget(pnlLeft);
    nbMain->setObjectName(QStringLiteral("nbMain"));
    nbMain->setHeaderHidden(true);
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    leftLayout->addWidget(cbbFormItems);
    leftLayout->addWidget(nbMain, 1);
    pnlClient = new QWidget(splLeft);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    auto* clientLayout = new QVBoxLayout(pnlClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    splLeft->addWidget(pnlLeft);
    splLeft->addWidget(pnlClient);
    splLeft->setStretchFactor(1, 1);
    splLeft->setSizes({217, 800});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splLeft);
}

TEitFormEditForm::~TEitFormEditForm() = default;

void TEitFormEditForm::ShowForm() {
    OpenForm(FormID);
    show();
}

void TEitFormEditForm::OpenForm(int ID) {
    if (EditForm == nullptr ||
        (ID == EditForm->FormID && EditForm->Frame != nullptr && EditForm->Frame->Active()))
        return;
    TVexaEditFrame* frame = EditForm->Frame;
    if (frame != nullptr && frame->Active() && frame->IsModified())
        EditForm->SaveWorkbook(true);
    EditForm->pnlFormList->setVisible(false);
    EditForm->pgcForm->setCurrentIndex(-1);
    if (frame != nullptr && frame->Active())
        frame->SetActive(false);
    FormID = ID;
    EditForm->FormID = ID;
    if (!EditForm->IsNew) {
        // A form never saved counts as new.
        try {
            const std::unique_ptr<TVexaFormMD> form = VexaFormHelper->QueryForm(ID);
            EditForm->IsNew = form->ID != 0 && form->CreateDate == form->ModifiedDate;
        } catch (const std::exception&) {
        }
    }
    if (EditForm->parentWidget() != pnlClient) {
        EditForm->setParent(pnlClient, Qt::Widget);
        pnlClient->layout()->addWidget(EditForm);
    }
    EditForm->ShowForm();
    EditForm->IsNew = false;
    UpdateCaption();
}

std::string TEitFormEditForm::CaptionText() const {
    const TVexaFormMD* form = EditForm != nullptr ? EditForm->FormMD.get() : nullptr;
    if (form == nullptr)
        return "表单编辑";
    std::string caption = VexaFormHelper->QueryFormTypeDescription(form->FormType);
    if (form->SBBH == "1" || form->SBBH == "2" || form->SBBH == "3")
        caption +=
            std::string("【") + HZSBMS_NAMES[static_cast<std::size_t>(form->SBBH[0] - '0')] + "】";
    return caption + "(" + VexaAccountHelper->QueryAccountFullName(AccountID) + ")";
}

void TEitFormEditForm::UpdateCaption() {
    QApplication::processEvents();
    const QString caption = qtui::QText(CaptionText());
    // The page that holds the window (directly, or through its module frame) shows the caption.
    for (QWidget* holder = parentWidget(); holder != nullptr; holder = holder->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(
            holder->parentWidget() != nullptr ? holder->parentWidget()->parentWidget() : nullptr);
        if (tabs != nullptr && tabs->indexOf(holder) >= 0) {
            tabs->setTabText(tabs->indexOf(holder), caption);
            break;
        }
    }
    setWindowTitle(caption);
}

bool TEitFormEditForm::CloseQuery() {
    return EditForm == nullptr || EditForm->FormCloseQuery();
}

void TEitFormEditForm::CloseForm() {
    if (EditForm != nullptr) {
        EditForm->hide();
        EditForm->FormClose();
    }
    hide();
}

} // namespace vexa
