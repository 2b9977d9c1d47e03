// Business and form properties: their values from the form's record, the taxpayer account,
// the settings, external data and the editor; re-reading single control ranges while the form
// is open; and the checks whether a control area changed its state.
#include "engine/unitVexaTemplate.h"

#include "core/database/dmVexa.h"
#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Text.h"
#include "engine/TemplateEdit.h"
#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/NumberFormat.h"

#include <algorithm>

namespace vexa {

namespace {

// Stored secrets never reach a form's cells, and through them its exported XML.
bool IsSecretColumn(const std::string& column) {
    return rtl::SameText(column, "TaxPayerPWD") || rtl::SameText(column, "ZorlaPWD");
}

// Tested against the whole property name, because ptSystemConfig uses that name as the settings
// key. A match gives an empty value, which UpdateBPValues takes as "leave the cell alone".
bool IsSecretSetting(const std::string& key) {
    static const char* const Secrets[] = {"TAX.ENCRYPTPSW", "TAX.ONLINETAXKEY", "PROXY.PASSWORD",
                                          "LOGIN.LOGINPASSWORD"};
    return std::any_of(std::begin(Secrets), std::end(Secrets),
                       [&](const char* secret) { return rtl::SameText(key, secret); });
}

// Joins parts from first up to but not including last. For ED.A.B.id, first = 1 and last = 3 give
// A.B; an empty span gives an empty text.
std::string Join(const std::vector<std::string>& parts, size_t first, size_t last) {
    std::string text;
    for (size_t i = first; i < last; ++i)
        text += (i == first ? "" : ".") + parts[i];
    return text;
}

// True when the two cell texts stand for the same thing: equal, or the same number.
bool SameCellText(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    // "1.50" and "1.5" count as the same. The percent sign must stand at the same position in both
    // texts or be missing from both, so a percentage is not taken for a plain number.
    const auto x = sheet::ParseTypedNumber(a), y = sheet::ParseTypedNumber(b);
    return x && y && *x == *y && a.find('%') == b.find('%');
}

bool DatabaseOpen() {
    return VexaDM != nullptr;
}

} // namespace

// Finds the current value of a property from its type and the dotted parts of its name. An empty
// result covers every failure: a name with too few parts, no database, no external data or an
// unknown type. UpdateBPValues relies on this and keeps the old value then.
std::string TVexaTemplate::BizPropertySourceValue(const TVTBizProperty& prop) {
    const std::vector<std::string> parts = SplitString(prop.Name, '.');
    // Read for every property type, so VexaGlobals must exist even when the type has nothing to do
    // with an account.
    const int account = VexaGlobals->CurrentAccountID;
    switch (prop.PropertyType) {
    case ptSystem:
        // Three parts are required although only the first two are looked at; a name such as
        // System.CurrentDate alone gives nothing.
        if (parts.size() < 3 || parts[0] != "System")
            return {};
        if (parts[1] == "CurrentDate")
            return DateToCellText(rtl::Date());
        if (parts[1] == "CurrentDateTime")
            return DateTimeToCellText(rtl::Now());
        // Without formMD_ neither period test matches and the result is empty.
        if (parts[1] == "BizDateBegin" && formMD_)
            return DateToCellText(formMD_->BizDateBegin);
        if (parts[1] == "BizDateEnd" && formMD_)
            return DateToCellText(formMD_->BizDateEnd);
        return {};
    case ptDatabase:
        if (parts.size() < 3 || parts[0] != "Account" || IsSecretColumn(parts[1]) ||
            !DatabaseOpen())
            return {};
        return VexaAccountHelper->QueryAccountString(account, parts[1]);
    case ptProp:
        if (parts.size() < 3 || !DatabaseOpen())
            return {};
        return VexaAccountHelper->QueryPropValueByACSN(account, parts[0], parts[1], parts[2]);
    case ptExtData_Element:
        // The first part must name the data set that UpdateTemplateFromED stored last. Properties
        // of another data set get no value and keep what they have.
        if (parts.size() < 2 || parts[0] != ExtDataName || !ExtDataDoc)
            return {};
        if (TXmlDNode* node = GetXMLNode(ExtDataDoc.get(), Join(parts, 1, parts.size())))
            return node->GetText();
        return {};
    case ptExtData_Attribute: {
        if (parts.size() < 3 || parts[0] != ExtDataName || !ExtDataDoc)
            return {};
        // The last part is the attribute and the middle parts are the path: ED.A.B.id reads
        // attribute id of node A.B. The cast gives null both for a missing node and for one that
        // is no element.
        auto* node = dynamic_cast<TXmlDElement*>(
            GetXMLNode(ExtDataDoc.get(), Join(parts, 1, parts.size() - 1)));
        return node ? node->GetAttributeValue(parts.back()) : std::string();
    }
    case ptSystemConfig:
        if (IsSecretSetting(prop.Name) || !DatabaseOpen())
            return {};
        return VexaSystemConfig->GetGlobalValue(prop.Name);
    case ptExtFunction:
        return BizPropertyProvider ? BizPropertyProvider(prop.Name) : std::string();
    default:
        return {};
    }
}

// Refreshes the properties whose update type is in the given set. It does not recalculate, so the
// caller has to do that once its own writes are finished, as UpdateDRFromED does.
void TVexaTemplate::UpdateBPValues(TVTPropertyUpdateTypes types) {
    const TVTControlRegion* region = ControlRegion("CR_BIZ_PROPERTY");
    if (!region)
        return;
    sheet::TSheet& sheet = SheetAt(region->SheetIndex);
    for (auto& [name, prop] : bizProperties_) {
        if (!types.Contains(prop->UpdateType))
            continue;
        const std::string value = BizPropertySourceValue(*prop);
        if (value.empty())
            continue;
        prop->Value = value;
        // The cell is written, and the form marked as modified, only for a real difference. A cell
        // holding 1.50 against a source value of 1.5 would otherwise make an untouched form look
        // changed.
        if (!SameCellText(sheet.RawText(2, prop->Row), value)) {
            WriteData(sheet, 2, prop->Row, value);
            SetIsModified(true);
        }
    }
}

// An unknown name and an empty value both give an empty text.
std::string TVexaTemplate::GetBPValue(const std::string& name) const {
    const auto it = bizProperties_.find(name);
    return it == bizProperties_.end() ? std::string() : it->second->Value;
}

// Sets the stored value and its cell together, so that GetBPValue and the formulas agree. It
// returns false without writing when the name or the range is missing or the value is already the
// same, so false is not always an error. ShowFpMessage uses it to publish an answer and to clear
// it again.
bool TVexaTemplate::UpdateProValueByName(const std::string& name, const std::string& value,
                                         bool recalc) {
    const auto it = bizProperties_.find(name);
    const TVTControlRegion* region = ControlRegion("CR_BIZ_PROPERTY");
    if (it == bizProperties_.end() || !region || it->second->Value == value)
        return false;
    it->second->Value = value;
    WriteData(SheetAt(region->SheetIndex), 2, it->second->Row, value);
    // With recalc false the caller takes over the recalculation, which saves time when several
    // properties are set in a row.
    if (recalc)
        Book().Recalculate();
    SetIsModified(true);
    return true;
}

// Writes straight into cells of the property sheet by column and row. The values held in
// bizProperties_ are not touched, so GetBPValue gives the earlier ones until the range is read
// again. An empty map still returns true.
bool TVexaTemplate::UpdateRelatedValues(const TTable<TVTRelatedProperty>* map) {
    const TVTControlRegion* region = ControlRegion("CR_BIZ_PROPERTY");
    if (!map || !region)
        return false;
    sheet::TSheet& sheet = SheetAt(region->SheetIndex);
    for (const auto& [key, related] : *map)
        WriteData(sheet, related->Col, related->Row, related->Value);
    return true;
}

// This is the stored value, not the live cell, which GetFpCurrentValue reads. ShowFpMsgText finds
// changes by comparing the two.
std::string TVexaTemplate::GetFPValue(const std::string& name) const {
    const auto it = formProperties_.find(name);
    return it == formProperties_.end() ? std::string() : it->second->Value;
}

// Tells a missing property from one with an empty value, which GetFPValue cannot do.
bool TVexaTemplate::CheckFPExist(const std::string& name) const {
    return formProperties_.count(name) > 0;
}

// Changes the stored value and the cell, then recalculates at once. ShowFpMessage depends on that:
// formulas must see "1" before ResLostFormula copies them and the cleared value afterwards.
bool TVexaTemplate::UpdateFBValue(const std::string& name, const std::string& value) {
    const auto it = formProperties_.find(name);
    const TVTControlRegion* region = ControlRegion("CR_FORM_PROPERTY");
    if (it == formProperties_.end() || !region)
        return false;
    it->second->Value = value;
    WriteData(SheetAt(region->SheetIndex), 2, it->second->Row, value);
    Book().Recalculate();
    return true;
}

// Changes only the stored value and leaves the cell alone, so a formula in it survives.
// ShowFpMsgText uses this to set the base for its next comparison.
bool TVexaTemplate::UpdateFProperty(const std::string& name, const std::string& value) {
    const auto it = formProperties_.find(name);
    if (it == formProperties_.end())
        return false;
    it->second->Value = value;
    return true;
}

// Reads the live cell in the property's row. Column 2 is the value and column 5 the message. The
// raw flag picks the cell's raw text instead of the displayed one; an unknown name or a missing
// range gives an empty text.
std::string TVexaTemplate::FormPropertyCellText(const std::string& name, int col, bool raw) const {
    const auto it = formProperties_.find(name);
    const TVTControlRegion* region = ControlRegion("CR_FORM_PROPERTY");
    if (it == formProperties_.end() || !region)
        return {};
    const sheet::TSheet& sheet = SheetAt(region->SheetIndex);
    return raw ? sheet.RawText(col, it->second->Row) : sheet.DisplayText(col, it->second->Row);
}

std::string TVexaTemplate::GetFpCurMessage(const std::string& name) const {
    return FormPropertyCellText(name, 5, false);
}

// Reads one control range again and, for cell and sheet controls, applies the result as well.
// Names without a branch here do nothing.
void TVexaTemplate::UpdateRegion(const std::string& name) {
    if (!ControlRegion(name))
        return;
    if (name == "CR_BIZ_PROPERTY") {
        ParseRegion(name, &TVexaTemplate::BPRangeHandler);
    } else if (name == "CR_FORM_PROPERTY") {
        // Destroys the table's entries, so this branch must not run while ShowFpMsgText is looping
        // over formProperties_. The messages shown in that loop ask only for CR_CELL_CONTROL.
        // Business properties are not cleared; their rows replace entries of the same name.
        formProperties_.clear();
        ParseRegion(name, &TVexaTemplate::FPRangeHandler);
    } else if (name == "CR_CELL_CONTROL") {
        ParseRegion(name, &TVexaTemplate::CFCRangeHandler);
        ApplyCellFormatControls(-1);
    } else if (name == "CR_SHEET_CONTROL") {
        // Parsing comes first, because the controls are applied from the sheetControls_ table that
        // it fills.
        ParseSheetControls();
        ApplySheetControls();
    } else if (name == "CR_CELL_HINT") {
        ParseRegion(name, &TVexaTemplate::CHRangeHandler);
    }
}

// Reads the sheet controls without applying them. When the range does not exist, the reference
// leads to the table as it was.
const TVTSheetControls& TVexaTemplate::ParseSheetControls() {
    ParseRegion("CR_SHEET_CONTROL", &TVexaTemplate::SCRangeHandler);
    return sheetControls_;
}

// Refreshes the table only; the cells keep their present state until the controls are applied.
void TVexaTemplate::UpdateParseCELL() {
    ParseRegion("CR_CELL_CONTROL", &TVexaTemplate::CFCRangeHandler);
}

// Compares the live text of one column with what the last parse stored and lists each changed row
// as "sheet,cells". Column 3 is the lock code, 4 the row visibility and 5 the options; another
// column never differs. Null means no change or that the check is switched off, so the pointer
// must be tested before use. It must run before the range is parsed again, since parsing
// overwrites the old state.
std::unique_ptr<TStringList> TVexaTemplate::CheckAreaAttrChange(const std::string& name,
                                                                int column) {
    const TVTControlRegion* region = ControlRegion(name);
    if (GetFPValue("FORM.CELLCTRLREFRESH") != "1" || !region || name != "CR_CELL_CONTROL")
        return nullptr;
    const sheet::TSheet& sheet = SheetAt(region->SheetIndex);
    std::unique_ptr<TStringList> changed;
    // Slot i belongs to row Top + i. The smaller count keeps both in range if the area was resized
    // since the last parse.
    const int count = std::min<int>(region->Rect.Height(), cellControls_.size());
    for (int i = 0; i < count; ++i) {
        const TVTCellFormatControl* control = cellControls_[i].get();
        if (!control)
            continue;
        const int row = region->Rect.Top + i;
        const std::string text = sheet.DisplayText(column, row);
        const std::string trimmed = rtl::Trim(text);
        bool differs = false;
        if (column == 3) {
            // One code sets two flags: going from 1 to 3 flips both, going from 1 to 0 flips only
            // Editable.
            differs = (trimmed == "1") != control->Editable || (text == "3") != control->ReadOnly;
        } else if (column == 4) {
            // Has to stay in step with the mapping in CFCRangeHandler, or unchanged rows would be
            // reported.
            const TVTRowVisibleType live = trimmed == "1"   ? vtVisible
                                           : trimmed == "0" ? vtHide
                                                            : vtNotChange;
            differs = live != control->RowVisible;
        } else if (column == 5) {
            differs = trimmed != control->Options;
        }
        if (!differs)
            continue;
        if (!changed)
            changed = std::make_unique<TStringList>();
        changed->Add(std::to_string(control->SheetIndex) + "," + sheet.DisplayText(2, row));
    }
    return changed;
}

bool TVexaTemplate::CheckAreaIsChange(const std::string& name, int column) {
    const auto changed = CheckAreaAttrChange(name, column);
    return changed && changed->Count() > 0;
}

// Acts only for FORM.ENABLESHEETREFRESH with a stored value of "1". The result tells whether a
// sheet's visibility flag differs from the parsed one; with checkOnly set, nothing is applied.
bool TVexaTemplate::RefreshControlArea(const std::string& fpName, bool checkOnly) {
    if (fpName.empty() || GetFPValue(fpName) != "1")
        return false;
    if (fpName != "FORM.ENABLESHEETREFRESH" || !ControlRegion("CR_SHEET_CONTROL"))
        return false;
    // The edit under way is finished before the recalculation, so that the flags are computed with
    // the value just entered.
    book_.FinishEdit();
    Book().Recalculate();
    bool changed = false;
    ForEachSheetControlRow([&](sheet::TSheet& ctl, int row, const TVTSheetControl& control) {
        // The variable is set anew for each row, so the walk has to end at the first difference.
        // Returning it tells the walk so.
        changed = CellTextToBoolean(ctl.DisplayText(2, row)) != control.Visible;
        return changed;
    });
    if (changed && !checkOnly) {
        UpdateRegion("CR_SHEET_CONTROL");
        UpdateRegion("CR_CELL_CONTROL");
    }
    return changed;
}

// Writes only the top left cell of the named control range. A failing write is turned into false
// instead of an exception.
bool TVexaTemplate::SetCellTextByDrName(const std::string& name, const std::string& text) {
    const TVTControlRegion* region = ControlRegion(name);
    if (!region)
        return false;
    try {
        SheetAt(region->SheetIndex).SetText(region->Rect.Left, region->Rect.Top, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TVexaTemplate::UpdateTemplateFromED(const std::string& edName, TRef<TXmlDDocument> doc) {
    // Name and document are stored before the blocks are filled, because both the row look-up and
    // the property update at the end of UpdateDRFromED read them.
    ExtDataDoc = std::move(doc);
    ExtDataName = edName;
    return UpdateDRFromED(edName);
}

// Fills each row block mapped to this data set, then the properties that depend on external data.
// It returns true even when no map matched.
bool TVexaTemplate::UpdateDRFromED(const std::string& edName) {
    for (const auto& map : extDataMaps_) {
        // A null slot was never read, and an empty DRName marks a blank control row.
        if (!map || map->DRName.empty() || map->EDName != edName)
            continue;
        const auto it = dynaRegions_.find(map->DRName);
        if (it == dynaRegions_.end())
            continue;
        TVTDynaRegion& block = *it->second;
        UpdateDRInActiveSheet(block.SheetIndex);
        // DRAddAllRows gets only a sheet and a count, so the active block has to be set before it
        // is called.
        ActiveDR = block.Name;
        std::vector<TXmlDNode*> rows;
        // A path that leads nowhere leaves the row list empty; the block is then still cleared
        // from its second row on.
        if (TXmlDNode* parent = GetXMLNode(ExtDataDoc.get(), map->ParentPath)) {
            const auto list = parent->SelectNodes(map->RowSelection);
            for (int32_t i = 0; i < list->Count(); ++i)
                rows.push_back(list->Item(i));
        }
        sheet::TSheet& sheet = SheetAt(block.SheetIndex);
        const int count = static_cast<int>(rows.size());
        // In a block of one row Top + 1 would lie below Bottom. The first row is not cleared; its
        // mapped cells are overwritten by the first record.
        if (block.Rect.Height() > 1)
            sheet.ClearRange(
                {block.Rect.Left, block.Rect.Top + 1, block.Rect.Right, block.Rect.Bottom});
        TBookUpdate update(*this);
        // A block of 3 rows with 5 records grows by 2. With fewer records than rows the block
        // keeps its size and the spare rows stay empty.
        if (count > block.Rect.Height())
            DRAddAllRows(block.SheetIndex, count - block.Rect.Height());
        // Pairs alternate between column letters and a source name: A.name.B.sum writes name to A
        // and sum to B. The bound p + 1 drops a last item without a partner.
        for (int j = 0; j < count; ++j)
            for (size_t p = 0; p + 1 < map->Pairs.size(); p += 2) {
                const std::string name = rtl::Trim(map->Pairs[p + 1]);
                // Stays empty when the attribute or child is missing, so that an old value in the
                // cell is replaced and not kept.
                std::string value;
                if (map->ParseType == ptAttribute) {
                    if (const auto* element = dynamic_cast<TXmlDElement*>(rows[j]))
                        value = element->GetAttributeValue(name);
                } else if (const TXmlDNode* child = rows[j]->SelectSingleNode(name)) {
                    value = child->GetText();
                }
                WriteData(sheet, AToC(rtl::Trim(map->Pairs[p])), block.Rect.Top + j, value);
            }
    }
    // Runs after the blocks are filled, and the recalculation comes last so that formulas see the
    // new rows and properties together.
    UpdateBPValues({utExtDate});
    Book().Recalculate();
    return true;
}

// The path starts below the root element, so A.B means root, then A, then B, taking one matching
// node at each step. A missing step gives null, as does a missing document.
TXmlDNode* TVexaTemplate::GetXMLNode(TXmlDDocument* doc, const std::string& path) {
    if (!doc)
        return nullptr;
    TXmlDNode* node = doc->DocumentElement();
    for (const std::string& part : SplitString(path, '.')) {
        if (!node)
            return nullptr;
        node = node->SelectSingleNode(part);
    }
    return node;
}

} // namespace vexa
