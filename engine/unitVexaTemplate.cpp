// The template workbook: construction, loading and saving of the form file, the order of Init,
// the application of sheet and cell controls, and keeping the engine's regions and remembered
// rows in step with structural edits of the workbook.
#include "engine/unitVexaTemplate.h"

#include "core/globals/unitConsts.h"
#include "engine/TemplateEdit.h"
#include "platform/rtl/FileIO.h"
#include "platform/spreadsheet/NumberFormat.h"

namespace vexa {

namespace {

// Cells shown again by a cell control get this height: 20 pixels at 96 dpi, in twips.
constexpr int ShownRowHeight = 300;
// Background colours of cells a cell control locks or unlocks (palette indexes).
constexpr uint8_t LockedColor = 33;
constexpr uint8_t UnlockedColor = 1;

// Matches at the first character only: rfind with position 0 cannot look further along, and a text
// shorter than the prefix gives npos. The comparison is case-sensitive, so "cr_date" is no "CR_"
// name.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

// Only loads the workbook. The region and control tables stay empty until Init runs, so the
// look-ups that rest on them find nothing before that. The book is held by reference and must
// outlive the template.
TVexaTemplate::TVexaTemplate(TTemplateBook& book, const std::string& fileName,
                             const TVexaFormMD* formMD)
    : book_(book), formMD_(formMD) {
    LoadWorkbook(fileName);
}

TVexaTemplate::~TVexaTemplate() = default;

// Reading and decrypting finish on a local byte string before the component is touched, so a
// failure in either leaves the open workbook alone.
void TVexaTemplate::LoadWorkbook(const std::string& fileName) {
    std::string bytes = rtl::ReadFileBytes(fileName);
    if (VexaFileType(fileName) == VexaFileDefaultType())
        bytes = TVFDGenerator(fileName, FormDataPassphrase()).Decrypt(bytes);
    book_.LoadFromBytes(bytes);
}

void TVexaTemplate::SaveWorkbook(const std::string& fileName) {
    // These three steps put pending state into the workbook, so they must come before SaveToBytes;
    // anything written to the cells later would be absent from the file.
    SaveDRXMLDynaRows();
    UpdateRegion("CR_FORM_PROPERTY");
    UpdateBPValues({utSave});
    std::string bytes = book_.SaveToBytes();
    if (VexaFileType(fileName) == VexaFileDefaultType())
        bytes = TVFDGenerator(fileName, FormDataPassphrase()).Encrypt(bytes);
    // Encryption is already done here, so an error in it is raised before the target file is
    // touched.
    rtl::WriteFileAtomically(fileName, bytes);
}

void TVexaTemplate::InitRegions() {
    const auto& names = Book().DefinedNames();
    // The index runs over deleted names too, because DefIndex must be the position in the
    // workbook's full name list: RefreshRegions and SetRegionRect use it to find the name again.
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        const sheet::TDefinedName& name = names[i];
        if (name.Deleted)
            continue;
        auto fill = [&](TVTRegion& region) {
            region.Name = name.Name;
            region.DefIndex = i;
            region.SheetIndex = name.Sheet;
            region.Rect = name.Range;
        };
        if (StartsWith(name.Name, "CR_")) {
            auto region = std::make_shared<TVTControlRegion>();
            fill(*region);
            controlRegions_[name.Name] = region;
        } else if (StartsWith(name.Name, "DR_")) {
            // "DR_" cannot catch an XML block: "DRXML_1" has "X" as its third character, so the
            // order of these tests does not matter. Names with none of the three prefixes are
            // ignored.
            auto region = std::make_shared<TVTDynaRegion>();
            fill(*region);
            dynaRegions_[name.Name] = region;
        } else if (StartsWith(name.Name, "DRXML_")) {
            auto region = std::make_shared<TVTRegion>();
            fill(*region);
            xmlRegions_[name.Name] = region;
        }
    }
}

void TVexaTemplate::Init(bool isNew) {
    // Cleared first, so that changes made by the later steps count: a cell control that flips a
    // lock below sets the flag again, and a form can be modified right after opening.
    SetIsModified(false);
    InitRegions();
    // The first pass gives UpdateBPValues the properties to refresh. The second, after the
    // recalculation, reads the rows again with their refreshed and computed values.
    ParseRegion("CR_BIZ_PROPERTY", &TVexaTemplate::BPRangeHandler);
    if (isNew)
        UpdateBPValues({utInit, utSave, utLoad});
    else
        UpdateBPValues({utLoad});
    Book().Recalculate();
    ParseRegion("CR_BIZ_PROPERTY", &TVexaTemplate::BPRangeHandler);
    // Parsed after the recalculation, so control cells that hold formulas are read with current
    // results. The sheet, cell and check-box tables must be filled before the two apply calls at
    // the end, which use them.
    static const std::pair<const char*, TRegionHandler> Ranges[] = {
        {"CR_FORM_PROPERTY", &TVexaTemplate::FPRangeHandler},
        {"CR_SHEET_CONTROL", &TVexaTemplate::SCRangeHandler},
        {"CR_CELL_CONTROL", &TVexaTemplate::CFCRangeHandler},
        {"CR_CELL_HINT", &TVexaTemplate::CHRangeHandler},
        {"CR_CHECKBOX", &TVexaTemplate::CBRangeHandler},
        {"CR_DATE", &TVexaTemplate::DateRangeHandler},
        {"CR_LISTVALUE", &TVexaTemplate::LVDRangeHandler},
        {"CR_DYLISTVALUE", &TVexaTemplate::DYLVDRangeHandler},
        {"CR_HYPERLINK", &TVexaTemplate::HLRangeHandler},
        {"CR_DRXML", &TVexaTemplate::DRXMLRangeHandler},
        {"CR_DRXML_DYNAROWS", &TVexaTemplate::DRXMLDynaRowsRangeHandler},
        {"CR_ED_MAP", &TVexaTemplate::EDMPRangeHandler},
    };
    for (const auto& [name, handler] : Ranges)
        ParseRegion(name, handler);
    InitValidateRuleModule();
    ApplySheetControls();
    ApplyCellFormatControls(-1);
}

void TVexaTemplate::ApplySheetControls() {
    TBookUpdate update(*this);
    for (const auto& control : sheetControls_)
        if (control && ValidSheet(control->SheetIndex))
            SheetAt(control->SheetIndex).SetVisible(control->Visible);
}

void TVexaTemplate::ApplyCellFormatControls(int /*sheet: every row applies*/) {
    if (!Book().Ready())
        return;
    TBookUpdate update(*this, TBookUpdate::Recalculate);
    // Rows apply in table order, so where two controls cover the same cell the later one wins.
    for (const auto& control : cellControls_)
        if (control && ValidSheet(control->SheetIndex))
            ApplyCellFormatControl(*control);
}

void TVexaTemplate::ApplyCellFormatControl(const TVTCellFormatControl& control) {
    sheet::TSheet& sheet = SheetAt(control.SheetIndex);
    const TRect& r = control.Rect;
    if (control.RowVisible != vtNotChange) {
        for (int row = r.Top; row <= r.Bottom; ++row) {
            const bool hidden = sheet.RowHidden(row);
            // Skips rows already in the wanted state. With vtHide and a visible row the test is
            // true == false, so the row goes on and is hidden; with vtHide and a hidden row it is
            // true == true and nothing is marked as modified.
            if ((control.RowVisible == vtHide) == hidden)
                continue;
            sheet.SetRowHidden(row, !hidden);
            if (hidden)
                sheet.SetRowHeight(row, ShownRowHeight);
            SetIsModified(true);
        }
    }
    for (int col = r.Left; col <= r.Right; ++col) {
        for (int row = r.Top; row <= r.Bottom; ++row) {
            if (control.NotChange.empty()) {
                // The wanted state is Locked == !Editable, so equal values mean the cell disagrees
                // with its control. The background colour changes only together with the lock.
                if (sheet.Locked(col, row) == control.Editable) {
                    sheet.ChangeStyle({col, row, col, row}, [&](sheet::TStyle& s) {
                        s.Locked = !control.Editable;
                        s.BackgroundColor = s.Locked ? LockedColor : UnlockedColor;
                    });
                    SetIsModified(true);
                }
                // The file format keeps no read-only flag: every open restores it from the
                // controls, which is no change of the form.
                if (sheet.ReadOnly(col, row) != control.ReadOnly)
                    sheet.SetReadOnly(col, row, control.ReadOnly);
            }
            // Set before the default values, because the "Blank" default looks at the cell's
            // number format to choose between "0" and an empty text. An index of 0 or less keeps
            // the present format.
            if (control.FormatIndex > 0)
                sheet.SetFormatIndex(col, row, static_cast<uint16_t>(control.FormatIndex));
            // The first default spares formulas; the second replaces them, and wins when both are
            // given.
            if (!control.DefaultValue1.empty() && !sheet.HasFormula(col, row))
                ApplyDefaultValue(sheet, col, row, control.DefaultValue1);
            if (!control.DefaultValue2.empty())
                ApplyDefaultValue(sheet, col, row, control.DefaultValue2);
        }
    }
}

void TVexaTemplate::ApplyDefaultValue(sheet::TSheet& sheet, int col, int row,
                                      const std::string& value) {
    // "Blank" is a marker, not a text to write: it clears the cell, to "0" for number and percent
    // formats.
    if (value != "Blank") {
        sheet.SetText(col, row, value);
        // Brings a check box in line with the preset; cells that are no check box are left alone
        // by this call.
        SetCheckStatus(sheet.Index(), {col, row}, false, value);
    } else if (CellIsNumFormat(sheet.Index(), col, row) ||
               CellIsPerFormat(sheet.Index(), col, row)) {
        sheet.SetText(col, row, "0");
    } else {
        sheet.SetText(col, row, "");
    }
}

// The handler runs on every call with true, not just on the first change, so one cell control can
// fire it many times.
void TVexaTemplate::SetIsModified(bool value) {
    isModified_ = value;
    if (value && OnModified)
        OnModified(*this);
}

// ---- Regions and structural edits ----

const TVTControlRegion* TVexaTemplate::ControlRegion(const std::string& name) const {
    const auto it = controlRegions_.find(name);
    return it == controlRegions_.end() ? nullptr : it->second.get();
}

void TVexaTemplate::RefreshRegions() {
    const auto& names = Book().DefinedNames();
    auto refresh = [&](auto& table) {
        for (auto& [key, region] : table) {
            if (region->DefIndex < 0 || region->DefIndex >= static_cast<int>(names.size()))
                continue;
            region->SheetIndex = names[region->DefIndex].Sheet;
            region->Rect = names[region->DefIndex].Range;
        }
    };
    refresh(controlRegions_);
    refresh(dynaRegions_);
    refresh(xmlRegions_);
}

// Both copies must change together: with only the record updated, the next RefreshRegions would
// bring back the old rectangle from the defined name.
void TVexaTemplate::SetRegionRect(TVTRegion& region, const TRect& rect) {
    region.Rect = rect;
    Book().SetDefinedNameRange(region.DefIndex, rect);
}

void TVexaTemplate::InsertRows(int sheet, int row, int count) {
    if (count <= 0)
        return;
    // The sheet is edited first, because RowsShifted reads the names the workbook has already
    // moved.
    SheetAt(sheet).InsertRows(row, count);
    RowsShifted(sheet, row, count);
}

void TVexaTemplate::DeleteRows(int sheet, int row, int count) {
    if (count <= 0)
        return;
    SheetAt(sheet).DeleteRows(row, count);
    // The negative count tells RowsShifted that rows were removed.
    RowsShifted(sheet, row, -count);
}

void TVexaTemplate::RowsShifted(int sheet, int row, int count) {
    // The workbook moved its names with the rows; the engine's copies follow them, and so do
    // the rows it remembers on the control and XML sheets.
    RefreshRegions();
    // Inserting 3 rows at row 5 moves row 5 to 8 and leaves row 4. Deleting 3 at row 5 (count -3)
    // moves row 8 to 5, while the deleted rows 5 to 7 all become 5.
    auto shift = [&](int& r) {
        if (count > 0 && r >= row)
            r += count;
        else if (count < 0 && r >= row - count)
            r += count;
        else if (count < 0 && r >= row)
            r = row;
    };
    auto regionSheet = [&](const char* name) {
        const TVTControlRegion* region = ControlRegion(name);
        // -1 matches no valid page, so a missing range shifts nothing.
        return region ? region->SheetIndex : -1;
    };
    if (regionSheet("CR_BIZ_PROPERTY") == sheet)
        for (auto& [key, prop] : bizProperties_)
            shift(prop->Row);
    if (regionSheet("CR_FORM_PROPERTY") == sheet)
        for (auto& [key, prop] : formProperties_)
            shift(prop->Row);
    if (regionSheet("CR_DRXML") == sheet)
        for (auto& [key, def] : drxmlDefs_)
            shift(def->ControlRow);
    if (regionSheet("CR_CELL_HINT") == sheet)
        for (auto& [key, hint] : hints_)
            shift(hint->Row);
    for (auto& [key, record] : dynaRows_) {
        const auto block = xmlRegions_.find(record->XmlBlockName);
        if (block != xmlRegions_.end() && block->second->SheetIndex == sheet) {
            shift(record->FirstRow);
            shift(record->LastRow);
        }
    }
}

void TVexaTemplate::WriteData(sheet::TSheet& sheet, int col, int row, const std::string& text) {
    // Outside values are data: a text that would become a formula, or a number with more
    // digits than a cell's number keeps (an 18-digit identity number), stays text.
    size_t digits = 0;
    // Counts digits anywhere in the text, leading zeros and decimals included. "123456789012345"
    // (15) goes through SetText, while an 18-digit number is stored as a string. A long text that
    // does not parse as a number needs no such protection.
    for (char c : text)
        digits += c >= '0' && c <= '9';
    if ((!text.empty() && text[0] == '=') ||
        (digits > 15 && sheet::ParseTypedNumber(text).has_value()))
        sheet.SetString(col, row, text);
    else
        sheet.SetText(col, row, text);
}

} // namespace vexa
