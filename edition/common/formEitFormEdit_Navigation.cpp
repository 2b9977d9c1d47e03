// The regional editor's navigation pane: the account's forms of the open form's period, as
// groups of sheets or items in shared groups, the year box, and the new-form links.
#include "edition/common/formEitFormEdit.h"

#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaFormData.h"
#include "core/globals/unitConsts.h"
#include "core/windows/unitVexaCommon.h"
#include "edition/common/unitEditionVariant.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameEdit.h"
#include "workspace/unitFormFiles.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace vexa {

namespace {

// On a group the tag is the ID of its own form, -1 when it has none, or a negated link tag. On a
// child it is a form ID or a link tag, and KindRole tells which.
constexpr int TagRole = Qt::UserRole;
constexpr int KindRole = Qt::UserRole + 1;
// The kinds start at 1 because toInt() on an item without a kind gives 0, which OnItemClick
// ignores.
enum TItemKind { ikSheet = 1, ikForm = 2, ikNewLink = 3 };
// These link tags are small positive numbers like form IDs, so an item's tag can be read only
// together with its kind.
constexpr int NewTZTag = 7;
constexpr int NewGLTag = 8;
constexpr int NewKJTag = 9;
const QColor SelectedColor(0x58, 0x8A, 0xDF); // $DF8A58 as blue, green, red

// A new-form link: its tag, the group it stands in, the form type it creates and its caption.
struct TNewFormLink {
    int Tag;
    const char* Group;
    const char* Type;
    const char* Caption;
};
const TNewFormLink NewFormLinks[] = {{NewTZTag, "nbgTZ", "TAX_TZ", "新建台帐"},
                                     {NewGLTag, "nbgGL", "TAX_GLYWWLBGB", "新建关联交易报告表"},
                                     {NewKJTag, "nbgCW", "TAX_KJBB", "新建会计报表"}};

// An unknown tag yields the last entry, the accounting link, so the returned reference stays valid
// for whatever tag comes in.
const TNewFormLink& NewFormLink(int Tag) {
    for (const TNewFormLink& link : NewFormLinks)
        if (link.Tag == Tag)
            return link;
    return NewFormLinks[std::size(NewFormLinks) - 1];
}

bool AlwaysShown(const std::string& Group) {
    for (const char* name : Edition().PaneGroupsAlwaysShown)
        if (Group == name)
            return true;
    return false;
}

bool StartsWith(const std::string& Text, const char* Head) {
    return Text.rfind(Head, 0) == 0;
}

std::string ShortDate(rtl::TDateTime Day) {
    return rtl::FormatDateTime("yyyy-mm-dd", Day);
}

// The group a form type has of its own; "" for types listed as items or not at all.
std::string OwnGroupOf(const std::string& Type) {
    const bool later = Edition().PaneLaterTypes;
    if (Type == "TAX_TZ")
        return "nbgTZ";
    if (Type == "TAX_SPBAB" || (later && Type == "TAX_GLYWWLBGB2014"))
        return "nbgBA";
    // The prefix takes in the yearly variants such as TAX_QYSDSND_2014_JMA. 2013_TAX_QYSDSND_JMA
    // starts with the year, does not match here and is handled further down.
    if (StartsWith(Type, "TAX_QYSDSND"))
        return "nbgND";
    if (Type == "TAX_KJBB" || Type == "TAX_KJBB2013")
        return "nbgCW";
    if (Type == "TAX_GLYWWLBGB")
        return "nbgGL";
    if (Type == "TAX_GZDG")
        return "nbgGZDG";
    if (Type == "2012_TAX_QYSDSJD_JMA" || Type == "2012_TAX_QYSDSYD_JMA" ||
        (later && (Type == "2012_TAX_QYSDSJD_JMB" || Type == "2012_TAX_QYSDSYD_JMB")))
        return "nbgYJ2012";
    if (later && Type == "2013_TAX_QYSDSND_JMA")
        return "nbgNDFZ2013";
    if (later && Type == "TAX_QYSDSQSSBB")
        return "nbgQYQS";
    // With an empty name PlaceForm adds nothing to the pane for the form and returns false.
    return {};
}

bool IsAccountingOrAnnual(const std::string& Type) {
    return Type == "TAX_KJBB" || Type == "TAX_KJBB2013" || Type == "TAX_QYSDSND_JMA" ||
           Type == "TAX_QYSDSND_2014_JMA" || Type == "TAX_QYSDSND_2017_JMA" ||
           Type == "TAX_QYSDSND_2018_JMA";
}

} // namespace

// Builds the top-level groups that Group() later finds by name, so it has to run before the pane
// is filled. Groups not in the edition's always-shown list start hidden and appear once a form or
// link is put in them.
void TEitFormEditForm::CreateNavigationGroups() {
    for (const auto& [name, caption] : Edition().PaneGroups) {
        auto* group = new QTreeWidgetItem(nbMain, {qtui::QText(caption)});
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        group->setData(0, TagRole, -1);
        group->setHidden(!AlwaysShown(name));
        groups_[name] = group;
    }
    // The handlers do nothing while filling_ is set. Filling the pane expands groups in code,
    // which emits itemExpanded just as a user's click does and would otherwise open forms in the
    // middle of a rebuild.
    connect(nbMain, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* Item) {
        if (!filling_)
            RunUIHandler([this, Item] { OnItemClick(Item); }, this);
    });
    connect(nbMain, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* Item) {
        if (!filling_)
            RunUIHandler([this, Item] { nbgNDExpanded(Item); }, this);
    });
    connect(cbbFormItems, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_ && cbbFormItems->currentIndex() >= 0)
            RunUIHandler([this] { ChangeToYearOf(cbbFormItems->currentText().left(4).toInt()); },
                         this);
    });
}

// Gives null for a name missing from the edition's PaneGroups. PlaceForm and AddNewFormLink use
// the result directly, so the group names they pass must be listed there.
QTreeWidgetItem* TEitFormEditForm::Group(const std::string& Name) const {
    const auto found = groups_.find(Name);
    return found != groups_.end() ? found->second : nullptr;
}

int TEitFormEditForm::Tag(const QTreeWidgetItem* Item) {
    return Item != nullptr ? Item->data(0, TagRole).toInt() : -1;
}

// Looks for a positive form ID. Groups without a form carry -1, so a search for -1 would return
// the first of those instead of nothing.
QTreeWidgetItem* TEitFormEditForm::FindGroupByTag(int ID) const {
    for (int index = 0; index < nbMain->topLevelItemCount(); ++index)
        if (Tag(nbMain->topLevelItem(index)) == ID)
            return nbMain->topLevelItem(index);
    return nullptr;
}

// Empties the groups and resets their tags, but leaves the open form's own group alone so that its
// sheet list survives a rebuild. takeChildren() only detaches the items, hence the explicit
// delete.
void TEitFormEditForm::ClearFormGroupsAndItems() {
    for (const auto& [name, group] : groups_) {
        if (Tag(group) == FormID && FormID > 0)
            continue;
        qDeleteAll(group->takeChildren());
        group->setData(0, TagRole, -1);
    }
}

void TEitFormEditForm::InitYearList() {
    // Clearing and refilling the box changes its index; without the blocker each change would run
    // ChangeToYearOf on a half-filled list.
    const QSignalBlocker quiet(cbbFormItems);
    for (const auto& [name, group] : groups_)
        if (name != "nbgND" || Tag(group) != FormID)
            qDeleteAll(group->takeChildren());
    const TVexaFormMap forms =
        VexaFormHelper->QueryFormByAccoutAndCategory(AccountID, "TAX", "", 0, 0, 0);
    // With no form open yet, the first form of the account becomes the open one and decides which
    // year is selected.
    if (FormID < 1 && !forms.empty())
        FormID = forms.begin()->first;
    // The set drops duplicate years and sorts them: forms begun in 2019, 2018 and 2019 give the
    // two entries 2018 and 2019.
    std::set<int> years;
    int openYear = 0;
    for (const auto& [id, form] : forms) {
        const int year = rtl::DecodeDateTime(form->BizDateBegin).Year;
        years.insert(year);
        if (id == FormID)
            openYear = year;
    }
    cbbFormItems->clear();
    for (int year : years)
        cbbFormItems->addItem(QStringLiteral("%1年度").arg(year));
    // If the open form is not among the account's forms, openYear is still 0, findText returns -1
    // and the box shows no selection.
    cbbFormItems->setCurrentIndex(cbbFormItems->findText(QStringLiteral("%1年度").arg(openYear)));
}

// Shows a group that stands for one form and returns true when that form is the open one. The
// forced indicator lets the user expand the group while it has no children, and nbgNDExpanded then
// opens the form and fills in its sheets.
bool TEitFormEditForm::SetFormTypeGroup(QTreeWidgetItem* Group, int ID) {
    Group->setHidden(false);
    Group->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // A group already tagged with the open form keeps that tag. With form 12 open and form 15 of
    // the same group placed after it, the tag stays 12; otherwise the group would lose its link to
    // the open form.
    if (Tag(Group) != FormID || FormID <= 0)
        Group->setData(0, TagRole, ID);
    Group->setExpanded(false);
    if (ID != FormID)
        return false;
    Group->setExpanded(true);
    return true;
}

// Appends a child and unhides its group. For sheets ItemTag is the form's ID, shared by its
// siblings, and the position among them is what identifies the page; for links it is the link tag.
QTreeWidgetItem* TEitFormEditForm::AddBarItem(const std::string& Caption, int ItemTag,
                                              QTreeWidgetItem* Group, int Kind) {
    auto* item = new QTreeWidgetItem(Group, {qtui::QText(Caption)});
    item->setToolTip(0, qtui::QText(Caption));
    item->setData(0, TagRole, ItemTag);
    item->setData(0, KindRole, Kind);
    Group->setHidden(false);
    if (Kind == ikForm)
        Group->setExpanded(true);
    const TVexaEditFrame* frame = EditForm != nullptr ? EditForm->Frame : nullptr;
    // In a shared group, whose tag is not positive, the open form's item is highlighted at once.
    // In a form's own group every sheet carries the form's ID, so only the child at the active
    // page's index is: with page 2 active, the third one.
    const bool opensOpenForm = ItemTag == FormID && FormID > 0;
    if (opensOpenForm && (Tag(Group) <= 0 || (frame != nullptr && Group->indexOfChild(item) ==
                                                                      frame->GetActivePageIndex())))
        SetNavBarItemState(item);
    return item;
}

// Puts a form either as an item into a shared group or into the group of its type. It returns true
// only for the open form in a group of its own, which tells ChangeToYearOf that a sheet list has
// to be filled.
bool TEitFormEditForm::PlaceForm(const TVexaFormMD& Form, const std::string& Type) {
    const rtl::TDateTimeParts begin = rtl::DecodeDateTime(Form.BizDateBegin);
    if (StartsWith(Type, "TAX_QYSDSYD")) {
        AddBarItem("月度申报表(" + std::to_string(begin.Month) + "月份)", Form.ID, Group("nbgYJ"),
                   ikForm);
    } else if (StartsWith(Type, "TAX_QYSDSJD")) {
        // Integer division turns the first month into a quarter: month 4 gives (4 - 1) / 3 + 1 =
        // 2, month 12 gives 4.
        AddBarItem("季度申报表(" + std::to_string((begin.Month - 1) / 3 + 1) + "季度)", Form.ID,
                   Group("nbgYJ"), ikForm);
    } else if (Type == "TAX_KJQYSDSBGB") {
        AddBarItem("扣缴企业所得税报告表(" + ShortDate(Form.BizDateBegin) + ")", Form.ID,
                   Group("nbgKJ"), ikForm);
    } else if (Type == "TAX_HZNSFZJGFPB") {
        AddBarItem("分支机构分配表(" + ShortDate(Form.BizDateBegin) + ")", Form.ID, Group("nbgFZ"),
                   ikForm);
    } else if (const std::string name = OwnGroupOf(Type); !name.empty()) {
        QTreeWidgetItem* group = Group(name);
        // Different types can share one group, so the caption is set from the type being placed
        // and stays on the group afterwards.
        if (Type == "TAX_SPBAB" && Edition().PaneLaterTypes)
            group->setText(0, QStringLiteral("报送类涉税文书资料"));
        else if (Type == "TAX_GLYWWLBGB2014")
            group->setText(0, QStringLiteral("关联业务往来报告表(2014旧版)"));
        return SetFormTypeGroup(group, Form.ID);
    }
    return false;
}

// Rebuilds the pane in steps: clear and hide the groups, place each form of the period, add the
// new-form links, then fill the open form's sheets or open a fallback form.
void TEitFormEditForm::ChangeToYearOf(int) {
    filling_ = true;
    // Resets filling_ on each way out, including the early return and exceptions. If it stayed
    // set, the pane would ignore clicks from then on.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{filling_};
    ClearFormGroupsAndItems();
    // Runs after the clearing, which has set the other groups' tags to -1, so just the open form's
    // group and the always-shown ones escape hiding.
    for (const auto& [name, group] : groups_)
        if ((Tag(group) != FormID || FormID <= 0) && !AlwaysShown(name))
            group->setHidden(true);
    if (Edition().PaneLaterTypes) {
        Group("nbgGL")->setHidden(
            !VexaFormHelper->CheckFormTypeExist("TAX", "GLYWWLBGB", "TAX_GLYWWLBGB"));
        Group("nbgNDFZ2013")
            ->setHidden(
                !VexaFormHelper->CheckFormTypeExist("TAX", "QYSDSND", "2013_TAX_QYSDSND_JMA"));
    }
    const std::unique_ptr<TVexaFormMD> open = VexaFormHelper->QueryForm(FormID);
    // Without an open form there is no period to query, so the pane stays cleared.
    if (open->ID == 0)
        return;
    const TVexaFormMap forms = VexaFormHelper->QueryFormByAccoutAndCategory(
        AccountID, "TAX", "", 1, open->BizDateBegin, open->BizDateEnd);
    int fallBack = -1;
    bool openListed = false, anyGL = false, anyAccounting = false, anyAnnual = false, anyTZ = false,
         anyStatements = false;
    QTreeWidgetItem* openGroup = nullptr;
    for (const auto& [id, form] : forms) {
        const std::string type = VexaFormHelper->QueryFormTypeTemplateName(form->FormType);
        // The fallback is the first form listed, replaced by any annual form met later. For
        // monthly 3, annual 5 and quarterly 8 it ends as 5.
        if (fallBack < 0 || StartsWith(type, "TAX_QYSDSND"))
            fallBack = id;
        anyGL = anyGL || type == "TAX_GLYWWLBGB";
        anyAccounting = anyAccounting || IsAccountingOrAnnual(type);
        anyAnnual = anyAnnual || StartsWith(type, "TAX_QYSDSND");
        anyTZ = anyTZ || type == "TAX_TZ";
        anyStatements = anyStatements || type == "TAX_KJBB" || type == "TAX_KJBB2013" ||
                        type == "TAX_QYSDSND_JMA";
        if (PlaceForm(*form, type))
            openGroup = FindGroupByTag(id);
        openListed = openListed || id == FormID;
    }
    // Without the ledger link, the related-party and accounting links are each offered when their
    // forms are missing. With it, the three links appear only once the period holds at least one
    // form of the kinds tested here.
    if (!Edition().PaneLedgerLink) {
        if (!anyGL && VexaFormHelper->CheckFormTypeExist("TAX", "GLYWWLBGB", "TAX_GLYWWLBGB"))
            AddNewFormLink(NewGLTag);
        if (!anyAccounting)
            AddNewFormLink(NewKJTag);
    } else if (anyAnnual || anyTZ || anyStatements || anyGL) {
        if (!anyTZ)
            AddNewFormLink(NewTZTag);
        if (!anyGL)
            AddNewFormLink(NewGLTag);
        if (!anyStatements)
            AddNewFormLink(NewKJTag);
    }
    // The pane's form is listed but the editor holds another one. Clearing FormID makes the code
    // below take the fallback branch: with FormID 12 and form 7 in the editor, fallBack becomes
    // 12, FormID -1, and OpenForm(12) runs.
    if (openListed && EditForm->FormID != FormID) {
        fallBack = FormID;
        FormID = -1;
        openListed = false;
    }
    if (openListed) {
        if (openGroup != nullptr)
            RefreshFormSheetList(openGroup);
    } else if (fallBack > 0 && fallBack != FormID) {
        OpenForm(fallBack);
        // A form listed as an item in a shared group has no group tagged with its ID, so there is
        // no sheet list to refresh for it.
        if (QTreeWidgetItem* group = FindGroupByTag(fallBack))
            RefreshFormSheetList(group);
    }
}

void TEitFormEditForm::AddNewFormLink(int LinkTag) {
    const TNewFormLink& link = NewFormLink(LinkTag);
    QTreeWidgetItem* group = Group(link.Group);
    // The negated tag keeps the group out of searches for real forms and makes nbgNDExpanded
    // ignore it: link 7 gives -7, which cannot match form 7.
    group->setData(0, TagRole, -link.Tag);
    AddBarItem(link.Caption, link.Tag, group, ikNewLink);
    group->setExpanded(true);
}

// Replaces a group's children with the sheets of the form now in the editor. The group must
// already carry that form's ID, because each sheet item copies its tag from the group, and the
// form must be loaded first.
void TEitFormEditForm::RefreshFormSheetList(QTreeWidgetItem* Group) {
    const TVexaEditFrame* frame = EditForm != nullptr ? EditForm->Frame : nullptr;
    if (Group == nullptr || frame == nullptr || frame->SheetCaptions == nullptr)
        return;
    // Callers come both from inside a rebuild and from outside one, so the earlier value is put
    // back instead of false.
    const bool wasFilling = filling_;
    filling_ = true;
    qDeleteAll(Group->takeChildren());
    for (int index = 0; index < frame->SheetCaptions->Count(); ++index)
        AddBarItem(rtl::Trim(frame->SheetCaptions->Strings(index)), Tag(Group), Group, ikSheet);
    Group->setHidden(Group->childCount() == 0);
    Group->setExpanded(true);
    filling_ = wasFilling;
}

// Marks one child as selected and resets the other children. Groups are skipped to keep their bold
// captions. setCurrentItem does not emit itemClicked, so this cannot start OnItemClick again.
void TEitFormEditForm::SetNavBarItemState(QTreeWidgetItem* Item) {
    for (QTreeWidgetItemIterator it(nbMain); *it; ++it) {
        if ((*it)->parent() == nullptr)
            continue;
        QFont font = (*it)->font(0);
        font.setBold(*it == Item);
        (*it)->setFont(0, font);
        (*it)->setForeground(0, *it == Item ? QBrush(SelectedColor) : QBrush());
    }
    nbMain->setCurrentItem(Item);
}

// Replaces the form in the editor. Changes are saved while the old workbook is still active,
// before it is deactivated and the ID moves on; in the reverse order the edits would no longer be
// caught.
void TEitFormEditForm::SwitchToForm(int ID) {
    TVexaEditFrame* frame = EditForm->Frame;
    if (frame != nullptr && frame->Active() && frame->IsModified())
        EditForm->SaveWorkbook(true);
    if (frame != nullptr && frame->Active())
        frame->SetActive(false);
    FormID = ID;
    EditForm->FormID = ID;
    EditForm->ShowForm();
    if (Edition().EditorPlugsRules)
        EditFormBtnVisible();
    UpdateCaption();
}

void TEitFormEditForm::OnItemClick(QTreeWidgetItem* Item) {
    if (Item == nullptr || Item->parent() == nullptr)
        return;
    const int itemTag = Tag(Item);
    switch (Item->data(0, KindRole).toInt()) {
    case ikSheet:
        if (itemTag <= 0)
            return;
        // The form is opened before the page is selected. The item's position in its group serves
        // as the page index, so the children must stay in page order.
        OpenForm(itemTag);
        EditForm->Frame->FormSelect(Item->parent()->indexOfChild(Item));
        SetNavBarItemState(Item);
        return;
    case ikForm:
        if (itemTag == EditForm->FormID)
            return;
        SwitchToForm(itemTag);
        SetNavBarItemState(Item);
        return;
    case ikNewLink:
        ClickNewForm(itemTag);
        return;
    default:
        return;
    }
}

// Connected for the whole tree, not for one group. Expanding a group that stands for a form not
// yet in the editor opens that form and lists its sheets; groups with tag -1 or a link tag, and
// the form already open, are left as they are.
void TEitFormEditForm::nbgNDExpanded(QTreeWidgetItem* Group) {
    const int groupTag = Tag(Group);
    if (Group->parent() != nullptr || groupTag <= 0 || groupTag == EditForm->FormID)
        return;
    SwitchToForm(groupTag);
    RefreshFormSheetList(Group);
}

// Creates a form for the open form's period by copying the type's template into the account's data
// folder and inserting a record for it. Any failure leaves id below 1 and ends in the error box,
// with the pane unchanged.
void TEitFormEditForm::ClickNewForm(int LinkTag) {
    const TNewFormLink& link = NewFormLink(LinkTag);
    QTreeWidgetItem* group = Group(link.Group);
    const std::string typeName = link.Type;
    const std::string caption = link.Caption;
    int id = -1;
    try {
        const std::unique_ptr<TVexaFormMD> open = VexaFormHelper->QueryForm(FormID);
        const std::unique_ptr<TVexaFormType> type = VexaFormHelper->QueryFormType(typeName);
        const std::string source = FindTemplateFile(
            type->Name, rtl::DecodeDateTime(open->BizDateBegin).Year, type->TemplateURL);
        const std::string folder = VexaFormDataDir(AccountID);
        const std::string file = VexaFormDataFileName(type->Name, open->BizDateBegin,
                                                      open->BizDateEnd, folder, rtl::Now());
        if (open->ID != 0 && type->ID != 0 && !source.empty()) {
            fs::create_directories(folder);
            fs::copy_file(source, folder + file);
            const rtl::TDateTime now = rtl::Now();
            id = VexaFormHelper->InsertForm(
                AccountID, type->ID, type->Version, type->Build, VexaGlobals->CurrentUserID, now,
                now, file, open->BizDateBegin, open->BizDateEnd, type->BizDateType);
            // The record was not inserted, so the copied file is removed again rather than left
            // without a form.
            if (id < 1)
                fs::remove(folder + file);
        }
    } catch (const std::exception&) {
        id = -1;
    }
    if (id < 1) {
        MessageBoxPresenter().Show({caption + "失败", caption, MB_OK | MB_ICONERROR, this});
        return;
    }
    // The form's ID replaces the negated link tag before the refresh below, since the sheet items
    // take their tag from the group and replace the link item.
    group->setData(0, TagRole, id);
    FormID = id;
    EditForm->FormID = id;
    // IsNew is set just for the duration of the switch, so that later loads are not treated as new
    // forms.
    EditForm->IsNew = true;
    SwitchToForm(id);
    EditForm->IsNew = false;
    RefreshFormSheetList(group);
}

// Adds the sheet at the end of the open form's group. A form that is an item in a shared group has
// no such group, and then nothing is added.
void TEitFormEditForm::DoOnAddSheetPage(int, const std::string& NewSheetCaption) {
    for (int index = nbMain->topLevelItemCount() - 1; index >= 0; --index)
        if (Tag(nbMain->topLevelItem(index)) == FormID) {
            AddBarItem(NewSheetCaption, FormID, nbMain->topLevelItem(index), ikSheet);
            return;
        }
}

// Carries a page change in the editor over to the pane. The range check covers a sheet list that
// is shorter than the page index, as before it has been filled.
void TEitFormEditForm::DoOnFormSheetChange() {
    QTreeWidgetItem* group = FindGroupByTag(FormID);
    const int page = EditForm->Frame != nullptr ? EditForm->Frame->GetActivePageIndex() : -1;
    if (group != nullptr && page >= 0 && page < group->childCount())
        SetNavBarItemState(group->child(page));
}

void TEitFormEditForm::DoOnFormReload() {
    // A missing group is passed on as null, which RefreshFormSheetList accepts and ignores.
    RefreshFormSheetList(FindGroupByTag(FormID));
    EditForm->pgcForm->setCurrentIndex(-1);
}

} // namespace vexa
