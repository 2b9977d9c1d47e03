/*
 * Reacts to cell edits and double clicks on a tax form by asking about filings and writing the
 * answers back into the workbook. An edit enters at AfterCellEdited; for the one type with full
 * rules it passes through the notices, then a reload entry or a visibility list, then two property
 * comparisons. The form properties supply the cell lists as delimited text led by a sheet caption,
 * so a list applies only on the sheet with that caption. A batch of writes ends with a
 * recalculation, which comes before the owner's page reload. The only state the object itself
 * changes between edits is its two notice flags.
 */
#include "edition/common/unitEitCellRules.h"

#include "core/utils/unitVexaClasses.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace vexa {

namespace {

constexpr const char* AnnualReturnType = "TAX_QYSDSND_JMA";
constexpr const char* RulesPromptCaption = "系统提示信息";
constexpr const char* ReductionQuestion = "是否已到税务机关进行减免税备案？";

// The types whose edits show the workbook's property messages only.
const char* const MessageOnlyTypes[] = {
    "2013_TAX_QYSDSND_JMA", "2012_TAX_QYSDSJD_JMA", "2012_TAX_QYSDSYD_JMA",
    "2012_TAX_QYSDSJD_JMB", "2012_TAX_QYSDSYD_JMB", "TAX_QYSDSND_2014_JMA",
    "TAX_QYSDSND_2017_JMA", "TAX_QYSDSND_2018_JMA", "TAX_QYSDSQSSBB"};

std::vector<std::string> Split(const std::string& Text, char Delimiter) {
    return rtl::SplitDelimitedText(Text, Delimiter);
}

std::string Ref(int Col, int Row) {
    return PointToCellText({Col, Row});
}

// Accepts a null or empty list and answers false, so callers can pass the optional visibility list
// unchecked.
bool EndsWithHidden(const TStringList* Visibility) {
    return Visibility != nullptr && Visibility->Count() > 0 &&
           Visibility->Strings(Visibility->Count() - 1) == "-1";
}

} // namespace

TEitPrompter::~TEitPrompter() = default;

// The template and the prompter are held by reference and must outlive this object.
TEitCellRules::TEitCellRules(TVexaTemplate& Template, TEitPrompter& Prompter,
                             std::string FormTypeName)
    : template_(Template), prompter_(Prompter), typeName_(std::move(FormTypeName)) {}

// The caption must match exactly; the first sheet that has it wins, and -1 means there is none.
int TEitCellRules::SheetByCaption(const std::string& Caption) const {
    sheet::TWorkbook& book = template_.Book();
    for (int index = 0; index < book.SheetCount(); ++index)
        if (book.GetSheet(index).Caption() == Caption)
            return index;
    return -1;
}

// Yields the displayed text without outer blanks, so comparisons with "0" or "1" depend on how the
// cell shows its value.
std::string TEitCellRules::CellText(int Sheet, int Col, int Row) const {
    return rtl::Trim(template_.Book().GetSheet(Sheet).DisplayText(Col, Row));
}

void TEitCellRules::Write(int Sheet, int Col, int Row, const std::string& Text) {
    template_.SetCellText(Sheet, Ref(Col, Row), Text);
}

void TEitCellRules::ReloadPage(int Sheet, int Col, int Row) {
    if (OnReloadPage)
        OnReloadPage(Sheet, Col, Row);
}

void TEitCellRules::Modified() {
    if (OnModified)
        OnModified();
}

// ---- cell lists of the form properties -----------------------------------------------------

bool TEitCellRules::isViewTsBox(int Sheet, int Col, int Row) const {
    // The property reads "caption,cell,cell,...". The answer is true for a cell that is not
    // listed, and also when the property is empty or belongs to another sheet.
    const std::vector<std::string> fields = Split(template_.GetFpCurrentValue("FORM.TSSFBA"), ',');
    if (fields.empty() || SheetByCaption(fields[0]) != Sheet)
        return true;
    const std::string ref = Ref(Col, Row);
    return std::find(fields.begin() + 1, fields.end(), ref) == fields.end();
}

std::vector<std::pair<std::string, std::string>> TEitCellRules::YjbaEntries(int Sheet) const {
    // The two properties are joined with nothing between them, so the comma that parts them must
    // come from the texts themselves, and the caption at the front holds for both.
    const std::vector<std::string> fields = Split(template_.GetFpCurrentValue("FORM.TSYJBA") +
                                                      template_.GetFpCurrentValue("FORM.TSYJBA2"),
                                                  ',');
    std::vector<std::pair<std::string, std::string>> entries;
    if (fields.empty() || SheetByCaption(fields[0]) != Sheet)
        return entries;
    for (std::size_t field = 1; field < fields.size(); ++field) {
        // A field "C5;B=D2|Q=D3" becomes the cell "C5" with the flags "B=D2|Q=D3". A field without
        // a semicolon becomes a cell with empty flags, since substr then takes the whole field.
        const std::size_t semicolon = fields[field].find(';');
        entries.emplace_back(fields[field].substr(0, semicolon),
                             semicolon == std::string::npos ? ""
                                                            : fields[field].substr(semicolon + 1));
    }
    return entries;
}

// An entry counts as listed even when it has no flags; doYjqBaBox then finds nothing to write for
// it.
bool TEitCellRules::isYjqBaBox(int Sheet, int Col, int Row) const {
    const std::string ref = Ref(Col, Row);
    for (const auto& [cell, flags] : YjbaEntries(Sheet))
        if (cell == ref)
            return false;
    return true;
}

void TEitCellRules::doYjqBaBox(int Sheet, int Col, bool Flag, int Row) {
    const std::string ref = Ref(Col, Row);
    int system = SheetByCaption("系统");
    if (system < 0)
        system = 0;
    // The entries are collected once before the first write, so the writes below cannot change the
    // list being walked.
    for (const auto& [cell, flags] : YjbaEntries(Sheet)) {
        if (cell != ref || flags.empty())
            continue;
        // With "B=D2|Q=D3" and Flag true, D2 gets "1" and D3 gets "0"; with Flag false both get
        // "0". A Q cell is thus cleared whatever the answer, and flags with another prefix are
        // ignored.
        for (const std::string& flag : Split(flags, '|')) {
            if (flag.rfind("B=", 0) == 0)
                template_.SetCellText(system, flag.substr(2), Flag ? "1" : "0");
            else if (flag.rfind("Q=", 0) == 0)
                template_.SetCellText(system, flag.substr(2), "0");
        }
    }
    template_.Book().Recalculate();
}

void TEitCellRules::SetBaState(const TStringList& List) {
    if (List.Count() == 0)
        return;
    // The last entry is the state and not a cell. Any state but "1" or "-1" leaves the workbook
    // untouched.
    const std::string last = List.Strings(List.Count() - 1);
    if (last != "1" && last != "-1")
        return;
    for (int index = 0; index + 1 < List.Count(); ++index) {
        // Each cell entry is "sheet,column,row" in numbers: "2,7,14" followed by a last entry "1"
        // writes "1" on sheet 2, column 7, row 14. Entries without exactly three fields are
        // skipped, while a field that does not start with a number makes std::stoi throw.
        const std::vector<std::string> cell = Split(List.Strings(index), ',');
        if (cell.size() == 3)
            Write(std::stoi(cell[0]), std::stoi(cell[1]), std::stoi(cell[2]),
                  last == "1" ? "1" : "0");
    }
    template_.Book().Recalculate();
}

void TEitCellRules::SetBaStateEx(int Sheet, int Col, int Row, const std::string& State) {
    // Row 0 of the column 12 to the right must hold the marker: an edit in column 3 looks in
    // column 15. Without the marker nothing is written and the form is not marked modified, so
    // callers may call this for any cell.
    if (CellText(Sheet, Col + 12, 0) != "NeedForCheck")
        return;
    Write(Sheet, Col + 12, Row, State);
    template_.Book().Recalculate();
    Modified();
}

// ---- reload lists ----------------------------------------------------------------------------

std::optional<TNamedStringList>
TEitCellRules::GetReLoadList(const std::vector<std::string>& Entry) const {
    // The fields used here are the sheet caption (0), the first and last cell of the rows (3 and
    // 4), a cell in the check column (5) and, optionally, the cells that carry a status (6). Only
    // the row numbers of fields 3 and 4 set the range; the item texts come from the column of
    // field 3.
    if (Entry.size() < 6)
        return std::nullopt;
    const int sheet = SheetByCaption(Entry[0]);
    if (sheet < 0)
        return std::nullopt;
    const TPoint first = CellTextToGridPoint(Entry[3]);
    const TPoint last = CellTextToGridPoint(Entry[4]);
    const TPoint check = CellTextToGridPoint(Entry[5]);
    // The place is the same for each item: sheet 2, check column 7 and rows 4 to 6 give "2,7,4,6".
    const std::string place = std::to_string(sheet) + "," + std::to_string(check.X) + "," +
                              std::to_string(first.Y) + "," + std::to_string(last.Y);
    TNamedStringList items;
    // Each item gets four strings: place, tick, status mark and status. ReloadEntryChanged and
    // DoubleClick index them directly, so the count must stay at four or more. A last row above
    // the first gives an empty list, which still counts as a result.
    for (int row = first.Y; row <= last.Y; ++row) {
        const std::string ticked = CellText(sheet, check.X, row);
        const bool hasStatus =
            Entry.size() > 6 && Entry[6].find(Ref(check.X, row)) != std::string::npos;
        // The status lies in the column right of the check column. An empty status or tick is
        // handed on as "0".
        const std::string status = CellText(sheet, check.X + 1, row);
        items.push_back({CellText(sheet, first.X, row),
                         {place, ticked.empty() ? "0" : ticked, hasStatus ? "1" : "",
                          hasStatus ? (status.empty() ? "0" : status) : ""}});
    }
    return items;
}

void TEitCellRules::SetReLoadList(const std::vector<std::string>& Entry,
                                  const TNamedStringList& Items) {
    const int sheet = Entry.size() >= 6 ? SheetByCaption(Entry[0]) : -1;
    if (sheet < 0)
        return;
    const TPoint first = CellTextToGridPoint(Entry[3]);
    const TPoint check = CellTextToGridPoint(Entry[5]);
    // Items are matched to rows by position alone: with first row 4, the third item is written to
    // row 6. A picker must therefore return the items in the order it received them, without
    // dropping one.
    for (std::size_t index = 0; index < Items.size(); ++index) {
        const auto& strings = Items[index].Strings;
        const int row = first.Y + static_cast<int>(index);
        Write(sheet, check.X, row, strings.size() > 1 ? strings[1] : "0");
        // The third string decides whether the row has a status cell; otherwise the column beside
        // the tick stays as it is.
        if (strings.size() > 3 && strings[2] == "1") {
            Write(sheet, check.X + 1, row, "");
            Write(sheet, check.X + 1, row, strings[3]);
        }
    }
    template_.Book().Recalculate();
}

// ---- after an edit ---------------------------------------------------------------------------

void TEitCellRules::AfterCellEdited(int Sheet, int Col, int Row) {
    if (typeName_ == AnnualReturnType) {
        AnnualReturnEdited(Sheet, Col, Row);
        return;
    }
    // These types get the property messages without questions or reloads; a type in neither place
    // gets no reaction at all.
    if (std::find(std::begin(MessageOnlyTypes), std::end(MessageOnlyTypes), typeName_) !=
        std::end(MessageOnlyTypes))
        template_.ShowFpMsgText(0);
}

void TEitCellRules::AnnualReturnEdited(int Sheet, int Col, int Row) {
    // Without this property the whole sequence is skipped, including the property messages at its
    // end.
    if (template_.GetFpCurrentValue("FORM.TSSFBA").empty())
        return;
    const std::string caption = template_.Book().GetSheet(Sheet).Caption();
    if (caption == "附表十一、股权投资所得明细表" && CellText(Sheet, Col, Row) != "0" &&
        !EquityNoticeShown) {
        EquityNoticeShown = true;
        prompter_.Tell("请提供涉及股权变更及采用会计政策的相关资料", "提示");
    }
    // A template without the property has no asset-loss notice.
    if (!template_.CheckFPExist("FORM.CONFIRMPRO") ||
        template_.GetFpCurrentValue("FORM.CONFIRMPRO") == "0") {
        // A value of "0" arms the notice again, so it appears once each time the property leaves
        // "0" and not on each further edit.
        AssetLossNoticeShown = false;
    } else if (!AssetLossNoticeShown) {
        AssetLossNoticeShown = true;
        prompter_.Tell("营业外支出项目涉及的资产损失如果属于自行扣除项目, "
                       "则企业在年度申报时需要提供相关资料; \r"
                       "如果属于需要税务机关审批项目, 则需要输入批复文号",
                       RulesPromptCaption);
    }
    // The property reads "caption,cell,state". The question comes only when the edited cell is the
    // one named and its state differs between the stored "0" and the current "1"; the notice
    // follows only a No.
    const std::vector<std::string> storedGq = Split(template_.GetFPValue("FORM.TSBAGQ"), ',');
    const std::vector<std::string> liveGq = Split(template_.GetFpCurrentValue("FORM.TSBAGQ"), ',');
    if (storedGq.size() >= 3 && liveGq.size() >= 3 && SheetByCaption(liveGq[0]) == Sheet &&
        liveGq[1] == Ref(Col, Row) && storedGq[2] == "0" && liveGq[2] == "1" &&
        !prompter_.Ask("是否已经备案？", RulesPromptCaption))
        prompter_.Tell("备案期已过", RulesPromptCaption);
    // The row's check state is cleared before the questions, because VisibilityChanged may set the
    // same cell to "1" afterwards; clearing it later would wipe that answer.
    SetBaStateEx(Sheet, Col, Row, "0");
    const std::unique_ptr<TStringList> visibility = template_.JudgeNeedReload();
    const std::unique_ptr<TStringList> entry = template_.doPopLoadList();
    // A reload entry takes precedence and gets the visibility list passed along; the list is
    // handled by itself only when no entry came.
    if (entry) {
        std::vector<std::string> fields;
        // The fields are trimmed because the sheet caption and the state are compared exactly.
        for (int index = 0; index < entry->Count(); ++index)
            fields.push_back(rtl::Trim(entry->Strings(index)));
        ReloadEntryChanged(fields, visibility.get(), Sheet, Col, Row);
    } else if (visibility) {
        VisibilityChanged(*visibility, Sheet, Col, Row);
    }
    // The stored value stands for the state before the edit and the current one for the state
    // after it. Storing the current value on a difference keeps the notice from coming back until
    // the property returns to "0".
    const std::string storedIncome = template_.GetFPValue("FORM.AGDZBXGZL");
    const std::string liveIncome = template_.GetFpCurrentValue("FORM.AGDZBXGZL");
    if (storedIncome == "0" && liveIncome == "1")
        prompter_.Tell("不征税收入请按规定准备相关资料备查", "提示");
    if (storedIncome != liveIncome)
        template_.UpdateFProperty("FORM.AGDZBXGZL", liveIncome);
    template_.ShowFpMsgText(0);
    const std::string storedLoss = template_.GetFPValue("FORM.SHOWZCSSBGB");
    const std::string liveLoss = template_.GetFpCurrentValue("FORM.SHOWZCSSBGB");
    // Only a switch between "0" and "1" reloads the page; a change from empty to "0", for example,
    // is stored without a reload. The reload runs while the old value is still stored.
    if ((storedLoss == "0" && liveLoss == "1") || (storedLoss == "1" && liveLoss == "0"))
        ReloadPage(Sheet, Col, Row);
    if (storedLoss != liveLoss)
        template_.UpdateFProperty("FORM.SHOWZCSSBGB", liveLoss);
}

void TEitCellRules::VisibilityChanged(const TStringList& Visibility, int Sheet, int Col, int Row) {
    // Hiding needs no question: the listed cells are set to "0" and the page is reloaded.
    if (EndsWithHidden(&Visibility)) {
        SetBaState(Visibility);
        ReloadPage(Sheet, Col, Row);
        return;
    }
    if (Visibility.Strings(Visibility.Count() - 1) != "1")
        return;
    // A cell of the prepayment lists gets up to two questions. Yes to the first settles the row
    // without a reload; No leads to the second, whose answer goes into the flag cells before the
    // page is reloaded.
    if (!isYjqBaBox(Sheet, Col, Row)) {
        const bool settled = prompter_.Ask("是否已经办理汇缴期备案？", RulesPromptCaption);
        SetBaStateEx(Sheet, Col, Row, settled ? "1" : "0");
        if (settled)
            return;
        doYjqBaBox(Sheet, Col, prompter_.Ask("是否预缴期办理了备案？", RulesPromptCaption), Row);
        ReloadPage(Sheet, Col, Row);
        return;
    }
    const bool filed = prompter_.Ask(ReductionQuestion, RulesPromptCaption);
    // For a cell outside FORM.TSSFBA the answer goes into the cells of the visibility list; for a
    // listed one it goes into the edited row's own check state.
    if (isViewTsBox(Sheet, Col, Row)) {
        if (!filed) {
            ReloadPage(Sheet, Col, Row);
            return;
        }
        // The last entry is known to be "1" here, so this writes "1" into the listed cells.
        // SetBaState does not mark the form modified, hence the call after it.
        SetBaState(Visibility);
        Modified();
        return;
    }
    SetBaStateEx(Sheet, Col, Row, filed ? "1" : "0");
    if (!filed)
        ReloadPage(Sheet, Col, Row);
}

void TEitCellRules::ReloadEntryChanged(const std::vector<std::string>& Entry,
                                       const TStringList* Visibility, int Sheet, int Col, int Row) {
    // The third field is the entry's state: "0" clears the rows without asking and "1" asks. Any
    // other state, or an entry whose sheet is missing, ends the handling, and the visibility list
    // is then not applied either.
    const std::string state = Entry.size() > 2 ? Entry[2] : "";
    std::optional<TNamedStringList> items = GetReLoadList(Entry);
    if (!items || (state != "0" && state != "1"))
        return;
    // The hidden cells must be cleared before the reload, so that the reloaded page finds them at
    // "0".
    const auto settle = [&] {
        if (EndsWithHidden(Visibility))
            SetBaState(*Visibility);
        ReloadPage(Sheet, Col, Row);
    };
    if (state == "0") {
        // Ticks and statuses are both reset, but SetReLoadList writes the status only for rows
        // that have one.
        for (auto& item : *items)
            item.Strings[1] = item.Strings[3] = "0";
        SetReLoadList(Entry, *items);
        settle();
        return;
    }
    // Yes clears the ticks but keeps the statuses, and marks the form modified without reloading
    // the page.
    if (prompter_.Ask(ReductionQuestion, RulesPromptCaption)) {
        for (auto& item : *items)
            item.Strings[1] = "0";
        SetReLoadList(Entry, *items);
        Modified();
        return;
    }
    if (std::optional<TNamedStringList> picked = prompter_.PickReload(*items)) {
        SetReLoadList(Entry, *picked);
        settle();
    } else if (Visibility != nullptr) {
        // After a cancelled pick the rows stay unchanged, yet a pending visibility change still
        // has to reach the page. Without one, cancelling does nothing.
        settle();
    }
}

// ---- double click ----------------------------------------------------------------------------

bool TEitCellRules::DoubleClick(int Sheet, int Col, int Row) {
    const std::string caption = template_.Book().GetSheet(Sheet).Caption();
    // Entries are parted by ";" and their fields by ",". In "S,C5,1,B6,B9,G6" the key is "S,C5",
    // and the character after the next comma is the state, which must be "1" for the reload list
    // to open.
    const std::string popup = template_.GetFpCurrentValue("FORM.FORPOPUPCELL");
    const std::string key = caption + "," + Ref(Col, Row);
    const std::size_t at = popup.find(key);
    if (typeName_ == AnnualReturnType && !template_.GetFpCurrentValue("FORM.TSSFBA").empty() &&
        at != std::string::npos) {
        const std::size_t comma = popup.find(',', at + key.size());
        if (comma != std::string::npos && comma + 1 < popup.size() && popup[comma + 1] == '1') {
            const std::size_t end = popup.find(';', at);
            const std::vector<std::string> entry = Split(
                popup.substr(at, end == std::string::npos ? std::string::npos : end - at), ',');
            std::optional<TNamedStringList> items = GetReLoadList(entry);
            // An entry that gives no list ends the double click here; the option list is not
            // tried.
            if (!items)
                return false;
            if (prompter_.Ask(ReductionQuestion, RulesPromptCaption)) {
                for (auto& item : *items)
                    item.Strings[1] = "0";
                SetReLoadList(entry, *items);
                ReloadPage(Sheet, Col, Row);
            } else if (std::optional<TNamedStringList> picked = prompter_.PickReload(*items)) {
                SetReLoadList(entry, *picked);
                ReloadPage(Sheet, Col, Row);
            }
            // The click counts as handled even when the user cancels the pick window.
            return true;
        }
    }
    return PickOptionsOf(Sheet, Col, Row);
}

bool TEitCellRules::PickOptionsOf(int Sheet, int Col, int Row) {
    // The property reads "caption|cell,code|...|DoubleSelect,mode,target". With
    // "S|B3,01|B4,02,0|DoubleSelect,1,F2", sheet S offers code 01 with the text of B3 and collects
    // the chosen codes in F2.
    const std::vector<std::string> parts = Split(template_.GetFPValue("FORM.EXACTIONNAME"), '|');
    if (parts.size() < 3 || parts[0] != template_.Book().GetSheet(Sheet).Caption())
        return false;
    const std::vector<std::string> action = Split(parts.back(), ',');
    if (action.size() < 3 || action[0] != "DoubleSelect")
        return false;
    std::vector<std::vector<std::string>> options;
    bool onOption = false;
    for (std::size_t part = 1; part + 1 < parts.size(); ++part) {
        options.push_back(Split(parts[part], ','));
        // The clicked cell is checked against all options, before the filter below: a click on B4
        // in the example opens the list although B4 itself is not offered.
        onOption = onOption || (options.back().size() >= 2 && options.back()[0] == Ref(Col, Row));
    }
    if (!onOption)
        return false;
    const TPoint target = CellTextToGridPoint(action[2]);
    // The added comma lets the last code be found like the others: "01,02" becomes "01,02,", in
    // which "02," occurs.
    const std::string choice = CellText(Sheet, target.X, target.Y) + ",";
    TNamedStringList items;
    for (const auto& option : options) {
        if (option.size() < 2 || (option.size() > 2 && option[2] == "0"))
            continue;
        const TPoint cell = CellTextToGridPoint(option[0]);
        items.push_back(
            {CellText(Sheet, cell.X, cell.Y),
             {option[1], choice.find(option[1] + ",") != std::string::npos ? "1" : "0"}});
    }
    std::optional<TNamedStringList> picked = prompter_.PickOptions(action[1], std::move(items));
    if (!picked)
        return true;
    // Ticked codes are joined in list order, such as "01,03"; with nothing ticked the target cell
    // is emptied.
    std::string codes;
    for (const auto& item : *picked)
        if (item.Strings.size() > 1 && item.Strings[1] == "1")
            codes += (codes.empty() ? "" : ",") + item.Strings[0];
    Write(Sheet, target.X, target.Y, codes);
    // The recalculation comes first, so that the region update and the format controls work on
    // values that include the new choice.
    template_.Book().Recalculate();
    template_.UpdateRegion("CR_CELL_CONTROL");
    template_.ApplyCellFormatControls(-1);
    return true;
}

} // namespace vexa
