/*
 * Hosts one form editor beside a navigation pane and drives it through its hooks. ShowForm opens
 * FormID through OpenForm, then fills the year list and the pane. OpenForm saves and deactivates
 * the previous form, loads the next one, and only then plugs in the cell rules, which belong to
 * the form just loaded. FormID and EditForm->FormID are set together there, and the edition's
 * EditorPlugsRules decides between the hooked rules and a plain export command. CloseQuery has to
 * be granted before CloseForm.
 */
#include "edition/common/formEitFormEdit.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/globals/unitConsts.h"
#include "core/utils/unitSystem_Files.h"
#include "edition/common/formKorvanWizardNewForm.h"
#include "edition/common/unitEditionVariant.h"
#include "edition/common/unitEitCellRules.h"
#include "edition/common/unitEitFormData.h"
#include "edition/common/unitInitialData.h"
#include "engine/unitVexaTemplate.h"
#include "platform/qtui/QtText.h"
#include "workspace/formVexaEdit.h"
#include "workspace/formVexaEdit_Commands.h"
#include "workspace/frameEdit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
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
    // Only the editor side has a stretch factor, so widening the window leaves the navigation pane
    // at its width.
    splLeft->setStretchFactor(1, 1);
    splLeft->setSizes({217, 800});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splLeft);
    CreateNavigationGroups();
}

TEitFormEditForm::~TEitFormEditForm() = default;

void TEitFormEditForm::showEvent(QShowEvent* Event) {
    TVexaCustomForm::showEvent(Event);
    FormShow();
}

void TEitFormEditForm::FormShow() {
    if (EditForm == nullptr)
        return;
    QAction* fullScreen = EditForm->dxBarButtonFullScreen;
    // Drops every receiver of the action, the editor's own and the one from an earlier show.
    // FormShow runs at each show, and two toggles on one click would cancel each other.
    disconnect(fullScreen, &QAction::triggered, nullptr, nullptr);
    connect(fullScreen, &QAction::triggered, this, [this] { ToggleFullScreen(); });
    EditForm->dxBarButtonHeader->setChecked(true);
    EditForm->dxBarButtonHeaderClick(true);
    EditForm->pgcForm->setCurrentIndex(-1);
    // Both layouts are brought up to date first, since the height compared below would otherwise
    // be the one from before the window was laid out.
    layout()->activate();
    EditForm->layout()->activate();
    // The folded height is the tab bar plus 4 pixels. With a tab bar of 26 the limit is 30, so a
    // pane 200 high gets folded and one already at 30 is left alone.
    const int folded = EditForm->pgcForm->tabBar()->sizeHint().height() + 4;
    if (EditForm->pgcForm->height() > folded) {
        bool allowClose = false;
        EditForm->splFormBeforeClose(this, allowClose);
    }
}

void TEitFormEditForm::ToggleFullScreen() {
    QAction* button = EditForm->dxBarButtonFullScreen;
    // isHidden tells whether the pane itself was hidden, whereas isVisible would also be false
    // while the window around it is not shown.
    const bool toFull = !pnlLeft->isHidden();
    button->setText(toFull ? QStringLiteral("还原") : QStringLiteral("全屏"));
    button->setIcon(style()->standardIcon(toFull ? QStyle::SP_TitleBarNormalButton
                                                 : QStyle::SP_TitleBarMaxButton));
    pnlLeft->setVisible(!toFull);
}

void TEitFormEditForm::ShowForm() {
    OpenForm(FormID);
    show();
    // The flag marks changes that code makes to the year list. It is lowered before
    // ChangeToYearOf, which is called once here with the first four characters of the chosen
    // entry; an empty list gives year 0.
    filling_ = true;
    InitYearList();
    filling_ = false;
    ChangeToYearOf(cbbFormItems->currentText().left(4).toInt());
}

void TEitFormEditForm::OpenForm(int ID) {
    if (EditForm == nullptr ||
        (ID == EditForm->FormID && EditForm->Frame != nullptr && EditForm->Frame->Active()))
        return;
    TVexaEditFrame* frame = EditForm->Frame;
    // The old form must be saved while EditForm->FormID still names it, so this comes before the
    // new ID is stored below.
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
            // The query only refines IsNew: when it throws or returns a form with ID 0, the flag
            // stays false and the opening goes on.
            const std::unique_ptr<TVexaFormMD> form = VexaFormHelper->QueryForm(ID);
            EditForm->IsNew = form->ID != 0 && form->CreateDate == form->ModifiedDate;
        } catch (const std::exception&) {
        }
    }
    // The editor is moved into the client panel once; later openings find it there and keep the
    // layout as it is.
    if (EditForm->parentWidget() != pnlClient) {
        EditForm->setParent(pnlClient, Qt::Widget);
        pnlClient->layout()->addWidget(EditForm);
    }
    // Kept in a local because EditForm->IsNew is cleared right after ShowForm, while the initial
    // data further down still depends on it.
    const bool isNew = EditForm->IsNew;
    const bool rules = Edition().EditorPlugsRules;
    // The load hook has to be in place before ShowForm, or the carry-over cells would miss the
    // load.
    if (rules)
        EditForm->Frame->OnExtLoadData = [this] { LoadDataFromDB(); };
    EditForm->ShowForm();
    EditForm->IsNew = false;
    if (rules) {
        EditFormBtnVisible();
        EditForm->Frame->OnExtFormSaveData = [this] { SaveDataToDB(); };
    }
    EditForm->OnAddSheetPage = [this](QObject*, int Index, const std::string& Caption) {
        DoOnAddSheetPage(Index, Caption);
    };
    EditForm->OnFormSheetChange = [this](QObject*) { DoOnFormSheetChange(); };
    EditForm->OnFormReload = [this](QObject*) { DoOnFormReload(); };
    if (!rules)
        TakeExportCommand();
    if (rules) {
        PlugRules();
        EditForm->pgcForm->setTabText(EditForm->pgcForm->indexOf(EditForm->tabFormDescription),
                                      QStringLiteral("填表说明、报备资料及主要规定"));
    }
    // The order of the tests matters: AfterNewForm writes into the template and so runs for new
    // forms only. Cells it changed mark the frame as modified, and the silent save then stores
    // them at once, without waiting for the user's first edit.
    if (isNew && AfterNewForm() && Template() != nullptr && Template()->IsModified()) {
        EditForm->Frame->SetIsModified(true);
        EditForm->SaveWorkbook(true);
    }
    UpdateCaption();
    if (!rules)
        return;
    // Any value other than "0", an empty one included, counts as shown, so the command then offers
    // to cancel the manual sheet.
    const bool wx = Template() != nullptr && Template()->GetFPValue("FORM.VIEWWXBA") != "0";
    EditForm->actNewWx->setText(wx ? QStringLiteral("取消手工新建小型微利企业备案表")
                                   : QStringLiteral("手工新建小型微利企业备案表"));
}

void TEitFormEditForm::TakeExportCommand() {
    // Without the export hook a save writes no copies; the command alone exports.
    QAction* command = EditForm->actExportAsXML;
    // The first call removes the editor's own handler, the second the one this window added when
    // it opened an earlier form. Without the second, each form opened would add another export to
    // a single click.
    disconnect(command, &QAction::triggered, EditForm, nullptr);
    disconnect(command, &QAction::triggered, this, nullptr);
    editform::OnTriggered(this, command, [this] { doExportAsXML(false); });
}

// Null while the editor, its frame or the template is absent, so callers use it as the test for a
// loaded form.
TVexaTemplate* TEitFormEditForm::Template() const {
    return EditForm != nullptr && EditForm->Frame != nullptr ? EditForm->Frame->Template.get()
                                                             : nullptr;
}

std::string TEitFormEditForm::FormTypeName() const {
    return EditForm != nullptr && EditForm->Frame != nullptr && EditForm->Frame->FormType
               ? EditForm->Frame->FormType->Name
               : std::string();
}

void TEitFormEditForm::EditFormBtnVisible() {
    if (EditForm == nullptr || EditForm->Frame == nullptr)
        return;
    const bool annual = FormTypeName() == "TAX_QYSDSND_JMA";
    EditForm->dxBarSubItem1->setVisible(annual);
    EditForm->BtnNewWx->setVisible(annual);
    // The two extra buttons need exactly "2" here, and the annual return as well; a missing key
    // reads as empty and hides them.
    const bool plus = ReadIniFile(VexaGlobals->RootPath + "bin/BrancheVer.ini", "SYSTEM",
                                  "KORVANPLUSFUNC", "") == "2";
    EditForm->BtnFormBczl->setVisible(annual && plus);
    EditForm->BtnCompare->setVisible(annual && plus);
}

bool TEitFormEditForm::AfterNewForm() {
    TVexaTemplate* book = Template();
    if (book == nullptr || EditForm->FormMD == nullptr)
        return false;
    // The stored document is decrypted in memory; nothing is written beside it.
    const std::unique_ptr<TXmlDDocument> initial = LoadStoredInitialData(AccountID);
    return initial != nullptr && ApplyInitialData(*book, EditForm->FormMD->FormType, *initial);
}

namespace {

int YearOf(rtl::TDateTime Day) {
    return rtl::DecodeDateTime(Day).Year;
}

} // namespace

void TEitFormEditForm::SaveDataToDB() {
    TVexaTemplate* book = Template();
    if (book == nullptr || EditForm->FormMD == nullptr)
        return;
    // The cells belong to the form's own account, whichever account is current meanwhile.
    SaveCarryOver(*book, AccountID, FormTypeName(), YearOf(EditForm->FormMD->BizDateBegin));
}

void TEitFormEditForm::LoadDataFromDB() {
    TVexaTemplate* book = Template();
    // Only a new annual return receives cells; reopening a saved one must not overwrite what the
    // user entered since.
    if (book == nullptr || EditForm->FormMD == nullptr || !EditForm->Frame->IsNew ||
        FormTypeName() != "TAX_QYSDSND_JMA")
        return;
    LoadCarryOver(*book, AccountID, FormTypeName(), YearOf(EditForm->FormMD->BizDateBegin) - 1);
}

std::string TEitFormEditForm::CaptionText() const {
    const TVexaFormMD* form = EditForm != nullptr ? EditForm->FormMD.get() : nullptr;
    if (form == nullptr)
        return "表单编辑";
    std::string caption = VexaFormHelper->QueryFormTypeDescription(form->FormType);
    // The test also guards the array index: "2" becomes 2 by subtracting '0', and any other text,
    // an empty one included, never reaches HZSBMS_NAMES.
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
        // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the
        // grandparent of a page. The loop climbs until some ancestor turns out to be such a page;
        // with none, only the window title changes.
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

// The window is only hidden, not destroyed. FormID is -1 afterwards, so a caller has to set it
// again before the next ShowForm.
void TEitFormEditForm::CloseForm() {
    FormID = -1;
    ClearFormGroupsAndItems();
    if (EditForm != nullptr) {
        EditForm->hide();
        EditForm->FormClose();
    }
    hide();
}

} // namespace vexa
