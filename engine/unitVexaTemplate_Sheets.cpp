// The form as a whole: which sheet holds the XML, which sheets are visible and exported under
// which names, which template sheets and row blocks the menus offer, which sheets must be
// reloaded after an edit changed their visibility, and the text of a service request.
#include "engine/unitVexaTemplate.h"

#include "core/utils/unitSystem_Codec.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

namespace vexa {

namespace {

// Columns of CR_SHEET_CONTROL read live.
constexpr int CaptionColumn = 0, VisibleColumn = 2, ReloadStateColumn = 13,
              ReloadConditionColumn = 14;

// Only a lone 1 counts as on once surrounding blanks are trimmed; "01", "True" and an empty cell
// are all off.
bool IsOn(const std::string& text) {
    return rtl::Trim(text) == "1";
}

// The list is shared because it is attached as the object of another list's entry. Field order
// matters: GetReloadList passes row, then state, and SetReloadList reads the state back at index
// 1.
std::shared_ptr<TStringList> ListOf(const std::vector<std::string>& fields) {
    auto list = std::make_shared<TStringList>();
    for (const std::string& field : fields)
        list->Add(field);
    return list;
}

} // namespace

// A configured index of 0 or more wins and is returned without checking it against the sheet
// count. A missing or non-numeric property gives -1 and leads to the search from the end.
int TVexaTemplate::GetDataXmlSheetIndex() const {
    const int index = CellTextToIntDef(GetFPValue("FORM.DataXmlSheetIndex"), -1);
    if (index >= 0)
        return index;
    // The last page, not counting the pages added from template sheets after it.
    int last = book_.Book().SheetCount() - 1;
    // The first control entry for a page decides; a page with no entry counts as not added, so the
    // backward search stops there.
    auto added = [&](int page) {
        for (const auto& control : sheetControls_)
            if (control && control->SheetIndex == page)
                return control->IsDynamicSheet();
        return false;
    };
    // With six sheets of which 4 and 5 are dynamic, last goes 5, 4, 3 and stops. Sheet 0 is never
    // passed, even if it is dynamic itself.
    while (last > 0 && added(last))
        --last;
    return last;
}

// Answers from the parsed control, not from the live visibility cell, so an edit to that cell does
// not show here until the control changes. The sheet holding CR_BIZ_PROPERTY is visible whatever
// its control says.
bool TVexaTemplate::GetSheetVisible(int sheet) const {
    if (const TVTControlRegion* biz = ControlRegion("CR_BIZ_PROPERTY");
        biz && biz->SheetIndex == sheet)
        return true;
    for (const auto& control : sheetControls_)
        if (control && control->SheetIndex == sheet)
            return control->Visible;
    return true;
}

void TVexaTemplate::GetExportXMLFileList(std::unique_ptr<TStringList>& list) {
    if (!list)
        list = std::make_unique<TStringList>();
    for (const auto& control : sheetControls_)
        if (control && control->Export)
            list->AddObject(control->ExportFileName,
                            std::make_shared<TVTIndexObject>(control->SheetIndex));
}

// Names are built from the sheet index instead of the control's file name: prefix "P" and sheet 3
// give "P_3". Entries are appended, so a list passed in keeps what it already holds.
void TVexaTemplate::GetExportXMLFileList(const std::string& prefix,
                                         std::unique_ptr<TStringList>& list) {
    if (!list)
        list = std::make_unique<TStringList>();
    for (const auto& control : sheetControls_)
        if (control && control->Export)
            list->AddObject(prefix + "_" + std::to_string(control->SheetIndex),
                            std::make_shared<TVTIndexObject>(control->SheetIndex));
}

std::string TVexaTemplate::GetExportFileNamePattern() const {
    return GetFPValue("FORM.ExportFileNamePattern");
}

// Any non-zero number means yes and 0 means no; text that is not a number must be "True". An empty
// property therefore means no.
bool TVexaTemplate::CheckCanHasNoExportFile() const {
    const std::string value = rtl::Trim(GetFPValue("FORM.CANHASNOEXPORTFILE"));
    int number = 0;
    if (rtl::TryStrToInt(value, number))
        return number != 0;
    return rtl::SameText(value, "True");
}

void TVexaTemplate::GetDrSheetTemplate(TStringList& list) const {
    for (const auto& control : sheetControls_)
        if (control && control->IsTemplateSheet())
            list.Add(control->Caption + "=" + std::to_string(control->TemplateSheetIndex));
}

// Blocks come in the order of the dynaRegions_ keys. Each entry carries its block as object, so a
// caller can get from the displayed name to the region without another lookup.
void TVexaTemplate::GetDrRegionListBySheetIndex(int sheet, TStringList& list) const {
    for (const auto& [name, block] : dynaRegions_)
        if (block->SheetIndex == sheet) {
            const std::string display = GetDrRegionDisplayName(name);
            if (!display.empty())
                list.AddObject(display, block);
        }
}

// An empty result covers both a block without an XML definition and one whose rows cannot be
// added; GetDrRegionListBySheetIndex relies on it to leave such blocks out.
std::string TVexaTemplate::GetDrRegionDisplayName(const std::string& name) const {
    const auto def = drxmlDefs_.find(name);
    return def != drxmlDefs_.end() && def->second->CanAddRows ? def->second->DisplayName
                                                              : std::string();
}

// Pairs control i with row Top + i purely by position, so sheetControls_ must stay in row order,
// and a null entry still uses up its row. The visitor returns true to stop early. The result only
// tells whether the region exists, not whether a visitor stopped.
bool TVexaTemplate::ForEachSheetControlRow(
    const std::function<bool(sheet::TSheet& ctl, int row, const TVTSheetControl& control)>& visit) {
    const TVTControlRegion* region = ControlRegion("CR_SHEET_CONTROL");
    if (!region)
        return false;
    sheet::TSheet& ctl = SheetAt(region->SheetIndex);
    // The shorter side limits the walk: four rows from row 10 with three controls visit rows 10 to
    // 12.
    const int count = std::min<int>(region->Rect.Height(), sheetControls_.size());
    for (int i = 0; i < count; ++i)
        if (sheetControls_[i] && visit(ctl, region->Rect.Top + i, *sheetControls_[i]))
            break;
    return true;
}

// Compares the visibility held in each control with the live cell. The result is null when no row
// needs a reload, so callers must test it before reading entries.
std::unique_ptr<TStringList> TVexaTemplate::JudgeNeedReload() {
    std::unique_ptr<TStringList> entries;
    bool shown = false;
    ForEachSheetControlRow([&](sheet::TSheet& ctl, int row, const TVTSheetControl& control) {
        if (rtl::Trim(control.ReloadKey).empty())
            return false;
        const bool visibleNow = IsOn(ctl.DisplayText(VisibleColumn, row));
        const bool becameVisible = !control.Visible && visibleNow;
        // This case needs no change of visibility: a sheet that was hidden and still is gets
        // listed when its state is 1 and its condition is 0.
        const bool mustReload = IsOn(ctl.DisplayText(ReloadStateColumn, row)) &&
                                rtl::Trim(ctl.DisplayText(ReloadConditionColumn, row)) == "0" &&
                                !visibleNow;
        const bool becameHidden = control.Visible && !visibleNow;
        if (becameVisible || mustReload || becameHidden) {
            shown = shown || becameVisible;
            if (!entries)
                entries = std::make_unique<TStringList>();
            // The 13 is ReloadStateColumn written out, so the two must change together. Control
            // sheet 5 and row 12 give "5,13,12".
            entries->Add(std::to_string(ctl.Index()) + ",13," + std::to_string(row));
        }
        return false;
    });
    // The last entry is not a cell but a flag: "1" when at least one sheet became visible, "-1"
    // when the listed rows were only hidden or forced.
    if (entries)
        entries->Add(shown ? "1" : "-1");
    return entries;
}

std::string TVexaTemplate::GetFirstBAViewPage(bool onlyNew) {
    std::string caption;
    ForEachSheetControlRow([&](sheet::TSheet& ctl, int row, const TVTSheetControl& control) {
        if (rtl::Trim(control.ReloadKey).empty() || !IsOn(ctl.DisplayText(VisibleColumn, row)) ||
            (onlyNew && control.Visible))
            return false;
        caption = control.Caption;
        return true;
    });
    return caption;
}

// Reports only the first entry that differs, split into its fields: stored "1,2;3,4" against live
// "1,2;3,5" gives "3" and "5". If live merely lost entries at its end, the result is null although
// the texts differ.
std::unique_ptr<TStringList> TVexaTemplate::doPopLoadList() {
    const std::string name = "FORM.FORPOPUPCELL";
    const std::string live = GetFpCurrentValue(name);
    const std::string stored = GetFPValue(name);
    if (live == stored)
        return nullptr;
    const auto liveEntries = rtl::SplitDelimitedText(live, ';');
    const auto storedEntries = rtl::SplitDelimitedText(stored, ';');
    std::unique_ptr<TStringList> changed;
    for (size_t i = 0; i < liveEntries.size() && !changed; ++i)
        if (i >= storedEntries.size() || liveEntries[i] != storedEntries[i]) {
            changed = std::make_unique<TStringList>();
            for (const std::string& field : rtl::SplitDelimitedText(liveEntries[i], ','))
                changed->Add(field);
        }
    // Must follow the comparison, which needs the old text. The whole live text is passed on,
    // including later differences that were not returned.
    UpdateFProperty(name, live);
    return changed;
}

std::unique_ptr<TStringList> TVexaTemplate::GetReloadList() {
    auto list = std::make_unique<TStringList>();
    ForEachSheetControlRow([&](sheet::TSheet& ctl, int row, const TVTSheetControl& control) {
        const std::string state = ctl.DisplayText(ReloadStateColumn, row);
        if (control.ReloadKey == "1" || (control.ReloadKey.empty() && !state.empty()))
            list->AddObject(control.Caption, ListOf({std::to_string(row), state}));
        return false;
    });
    return list;
}

// Matches entries by the caption now in the cell, while GetReloadList files them under the
// control's caption; a row whose two captions differ is not restored. The first usable match wins.
void TVexaTemplate::SetReloadList(const TStringList& list) {
    ForEachSheetControlRow([&](sheet::TSheet& ctl, int row, const TVTSheetControl& control) {
        if (control.ReloadKey != "1")
            return false;
        const std::string caption = ctl.DisplayText(CaptionColumn, row);
        for (const TStringList::TEntry& entry : list.Entries()) {
            // The cast yields null for an entry with no object or one of another type, and the
            // count check protects the read of index 1.
            const auto* pair = dynamic_cast<const TStringList*>(entry.Object.get());
            if (entry.Key == caption && pair && pair->Count() >= 2) {
                ctl.SetText(ReloadStateColumn, row, pair->Strings(1));
                break;
            }
        }
        return false;
    });
}

// Finds the first row without a reload key whose state cell shows something, and returns that
// cell's raw text rather than the shown one.
std::string TVexaTemplate::GetReloadListCell() {
    std::string raw;
    ForEachSheetControlRow([&](sheet::TSheet& ctl, int row, const TVTSheetControl& control) {
        if (!control.ReloadKey.empty() || ctl.DisplayText(ReloadStateColumn, row).empty())
            return false;
        raw = ctl.RawText(ReloadStateColumn, row);
        return true;
    });
    return raw;
}

void TVexaTemplate::ReLoadSheet() {
    UpdateRegion("CR_SHEET_CONTROL");
    UpdateRegion("CR_CELL_CONTROL");
}

// The first row holds two flags, the second the header, the last the footer, and those between
// form the body. For rows 4 to 9 the flags are in 4, the header in 5, the body in 6 to 8 and the
// footer in 9.
std::string TVexaTemplate::GetXMLRequestString(const std::string& name) {
    const TVTControlRegion* region = ControlRegion(name);
    if (!region)
        return {};
    const sheet::TSheet& sheet = SheetAt(region->SheetIndex);
    // A row's text: its cells' shown texts trimmed and joined, over the whole width of the
    // grid (which ends at IV).
    auto rowText = [&](int row) {
        std::string text;
        for (int col = 0; col < sheet::MaxColumns; ++col)
            text += rtl::Trim(sheet.DisplayText(col, row));
        return text;
    };
    const int top = region->Rect.Top, bottom = region->Rect.Bottom;
    const bool encode = IsOn(sheet.DisplayText(0, top));
    const bool whole = IsOn(sheet.DisplayText(1, top));
    // A range of one row has only its flags.
    const std::string header = bottom > top ? rowText(top + 1) : "";
    const std::string footer = bottom > top ? rowText(bottom) : "";
    std::string body;
    for (int row = top + 2; row < bottom; ++row)
        body += rowText(row);
    // The text is converted to GBK before encoding, so the receiver decodes to GBK bytes; parts
    // returned unencoded skip this conversion.
    auto base64 = [](const std::string& text) { return OSBase64Encode(rtl::Utf8ToGbk(text)); };
    // With encoding off, the second flag has no effect.
    if (!encode)
        return header + body + footer;
    if (whole)
        return base64(header + body + footer);
    return header + base64(body) + footer;
}

} // namespace vexa
