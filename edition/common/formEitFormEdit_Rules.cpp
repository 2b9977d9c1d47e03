// The regional editor's cell rules in the window: the prompts through message boxes and the
// pick windows, and the reload of the sheet list and the pane.
#include "edition/common/formEitFormEdit.h"

#include "core/windows/formWait.h"
#include "core/windows/unitVexaCommon.h"
#include "edition/common/formDoubleSelectList.h"
#include "edition/common/formNeedReloadList.h"
#include "edition/common/unitEitCellRules.h"
#include "engine/unitVexaTemplate.h"
#include "platform/sheetview/SheetView.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameEdit.h"

#include <QApplication>

namespace vexa {

namespace {

// The prompts of the window: message boxes through the presenter and the pick windows.
class TWindowPrompter : public TEitPrompter {
public:
    explicit TWindowPrompter(QWidget* Owner) : owner_(Owner) {}
    bool Ask(const std::string& Text, const std::string& Caption) override {
        // Anything but Yes, including closing the box, counts as a refusal.
        return MessageBoxPresenter().Show({Caption, Text, MB_YESNO | MB_ICONQUESTION, owner_}) ==
               IDYES;
    }
    void Tell(const std::string& Text, const std::string& Caption) override {
        MessageBoxPresenter().Show({Caption, Text, MB_OK | MB_ICONINFORMATION, owner_});
    }
    std::optional<TNamedStringList> PickReload(TNamedStringList Items) override {
        TNeedReloadListForm window(owner_);
        window.Init(std::move(Items));
        // A cancelled window gives nullopt, which the caller can tell apart from a confirmed list
        // that is empty.
        if (window.ShowModal() != mrOk)
            return std::nullopt;
        return window.ItemList();
    }
    std::optional<TNamedStringList> PickOptions(const std::string& Mode,
                                                TNamedStringList Items) override {
        TDoubleSelectListForm window(owner_);
        window.Mode = Mode;
        window.Init(std::move(Items));
        if (window.ShowModal() != mrOk)
            return std::nullopt;
        return window.ItemList();
    }

private:
    // Not owned; the window must outlive the prompter.
    QWidget* owner_;
};

// Compared with the sheet captions character by character, so it has to match the template's
// caption exactly.
constexpr const char* WxSheet = "备案表-小型微利企业";

} // namespace

// Connects the editor's events to this window and builds a new rules object for the current
// template and form type. The lambdas capture this and look up rules_ when they run, so they keep
// working after rules_ is replaced.
void TEitFormEditForm::PlugRules() {
    EditForm->OnSetExtWxData = [this](QObject*) { doSetExtWxData(); };
    TVexaEditFrame* frame = EditForm->Frame;
    frame->OnAfterCellEdited = [this](int Sheet, int Col, int Row) {
        doAfterCellEdited(Sheet, Col, Row);
    };
    frame->OnExtDoubleClick = [this] { doExtDoubleClick(); };
    frame->OnRefreshCtrlArea = [this](int) { doRefreshCtrlArea(); };
    frame->OnImportDataExt = [] {};
    EditForm->OnExportAsXML = [this](bool Silence) { doExportAsXML(Silence); };
    // The flag is taken from the old rules before they are dropped and handed to the new ones, so
    // a notice already shown stays recorded across forms.
    if (rules_)
        equityNoticeShown_ = equityNoticeShown_ || rules_->EquityNoticeShown;
    rules_.reset();
    if (Template() != nullptr) {
        // A prompter set from outside is kept; the message-box one is created only when there is
        // none, and windowPrompter_ owns it while Prompter just points to it.
        if (Prompter == nullptr) {
            windowPrompter_ = std::make_unique<TWindowPrompter>(this);
            Prompter = windowPrompter_.get();
        }
        rules_ = std::make_unique<TEitCellRules>(*Template(), *Prompter, FormTypeName());
        rules_->EquityNoticeShown = equityNoticeShown_;
        rules_->OnReloadPage = [this](int Sheet, int Col, int Row) {
            ReLoadPageForm(Sheet, Col, Row);
        };
        rules_->OnModified = [this] { EditForm->Frame->SetIsModified(true); };
    }
}

void TEitFormEditForm::doAfterCellEdited(int Sheet, int Col, int Row) {
    // Without a template there are no rules, and the edit passes without further effect.
    if (rules_)
        rules_->AfterCellEdited(Sheet, Col, Row);
}

void TEitFormEditForm::doExtDoubleClick() {
    TVexaEditFrame* frame = EditForm != nullptr ? EditForm->Frame : nullptr;
    if (!rules_ || frame == nullptr)
        return;
    const sheet::TCellPos cell = frame->ssMain->ActiveCell();
    rules_->DoubleClick(frame->ssMain->ActiveSheet(), cell.Col, cell.Row);
}

void TEitFormEditForm::doRefreshCtrlArea() {
    // Pending events run first, and frame and template are fetched afterwards because those events
    // may change them.
    QApplication::processEvents();
    TVexaEditFrame* frame = EditForm != nullptr ? EditForm->Frame : nullptr;
    TVexaTemplate* book = Template();
    if (frame == nullptr || book == nullptr ||
        !book->RefreshControlArea("FORM.ENABLESHEETREFRESH", false))
        return;
    TFormWaitScope wait(this, "正在处理表单，请稍候...");
    // Sheet and cell are remembered before the lists are rebuilt and restored at the end, so the
    // user stays in the same place.
    const int sheet = frame->ssMain->ActiveSheet();
    const sheet::TCellPos cell = frame->ssMain->ActiveCell();
    frame->InitFormList();
    // The frame's captions are rebuilt first, since the editor's list and the pane's sheet items
    // are both made from them.
    EditForm->InitFormList(frame->SheetCaptions.get());
    const std::string type = FormTypeName();
    if (type.rfind("TAX_QYSDSND", 0) == 0)
        RefreshFormSheetList(Group("nbgND"));
    else if (type == "TAX_GLYWWLBGB")
        RefreshFormSheetList(Group("nbgGL"));
    const int page = frame->GetPageIndexByActualSheetIndex(sheet);
    // A negative index means the sheet has no page now, and the selection is then left as it is.
    if (page >= 0)
        frame->FormSelect(page);
    frame->ssMain->SetActiveCell(cell.Col, cell.Row);
    frame->ClearEditedCells();
}

// Rebuilds the page list after a rule has changed which sheets show, then selects a page.
// Captions, editor list and pane are refreshed in that order because the later ones read the
// earlier.
void TEitFormEditForm::ReLoadPageForm(int Sheet, int, int) {
    TVexaEditFrame* frame = EditForm->Frame;
    TVexaTemplate* book = Template();
    if (frame == nullptr || book == nullptr)
        return;
    TFormWaitScope wait(this, "正在处理报送资料表，请稍候...");
    frame->SetIsModified(true);
    frame->ReInitFormList();
    EditForm->InitFormList(frame->SheetCaptions.get());
    RefreshFormSheetList(FindGroupByTag(FormID));
    // The first filing sheet that just appeared, else the sheet that was edited.
    const std::string shown = book->GetFirstBAViewPage(true);
    int target = Sheet;
    // The page list can skip sheets, so the caption is first looked up as a workbook index and
    // then translated to a page. If it is empty or not found, target remains the edited sheet.
    for (int index = 0; index < book->Book().SheetCount() && !shown.empty(); ++index)
        if (book->Book().GetSheet(index).Caption() == shown)
            target = index;
    const int page = frame->GetPageIndexByActualSheetIndex(target);
    if (page >= 0)
        frame->FormSelect(page);
}

// Toggles the small-enterprise filing sheet through the value FORM.VIEWWXBA: "0" becomes "1", and
// any other value becomes "0". Templates without that value or without the sheet are left
// untouched.
void TEitFormEditForm::doSetExtWxData() {
    TVexaTemplate* book = Template();
    if (book == nullptr || !book->CheckFPExist("FORM.VIEWWXBA"))
        return;
    int sheet = -1;
    for (int index = 0; index < book->Book().SheetCount(); ++index)
        if (book->Book().GetSheet(index).Caption() == WxSheet)
            sheet = index;
    if (sheet < 0)
        return;
    const bool shown = book->GetFPValue("FORM.VIEWWXBA") == "0";
    book->UpdateFBValue("FORM.VIEWWXBA", shown ? "1" : "0");
    ReLoadPageForm(sheet, 0, 0);
    // ReLoadPageForm may have moved to another filing sheet, so this one is selected afterwards if
    // it has a page.
    const int page = EditForm->Frame->GetPageIndexByActualSheetIndex(sheet);
    if (page >= 0)
        EditForm->Frame->FormSelect(page);
    // The action's text names what the next click will do: cancel after the sheet was switched on,
    // create after it was switched off.
    EditForm->actNewWx->setText(shown ? QStringLiteral("取消手工新建小型微利企业备案表")
                                      : QStringLiteral("手工新建小型微利企业备案表"));
}

} // namespace vexa
