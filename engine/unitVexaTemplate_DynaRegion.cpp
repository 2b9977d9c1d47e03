// Row blocks: which block holds a cell, which row commands apply to it, and the records of the
// rows the user added to XML-saving blocks, written back into CR_DRXML_DYNAROWS on saving.
#include "engine/TemplateEdit.h"
#include "engine/unitVexaTemplate.h"

namespace vexa {

void TVexaTemplate::UpdateDRInActiveSheet(int sheet) {
    if (sheet == activeSheet_)
        return;
    activeSheet_ = sheet;
    activeDRNames_.clear();
    for (const auto& [name, region] : dynaRegions_)
        if (region->SheetIndex == sheet)
            activeDRNames_.push_back(name);
}

std::shared_ptr<TVTDynaRegion> TVexaTemplate::CellDR(int sheet, int col, int row) {
    if (sheet != activeSheet_)
        return nullptr;
    for (const std::string& name : activeDRNames_) {
        const auto it = dynaRegions_.find(name);
        if (it != dynaRegions_.end() && it->second->Rect.Contains(col, row))
            return it->second;
    }
    return nullptr;
}

bool TVexaTemplate::CanDeleteRow(const TVTDynaRegion& block, const TVTDRXMLDef& def,
                                 int row) const {
    if (row != block.Rect.Bottom || block.Rect.Height() <= 1)
        return false;
    if (def.Type != dtRelateXML_Save)
        return true;
    return dynaRows_.count(RowKeyStr(block.Name, row - block.Rect.Top)) > 0;
}

bool TVexaTemplate::IsDynamicRow(int sheet, int col, int row, bool& canAdd, bool& canDelete) {
    canAdd = canDelete = false;
    const auto block = CellDR(sheet, col, row);
    if (!block)
        return false;
    ActiveDR = block->Name;
    const auto def = drxmlDefs_.find(block->Name);
    if (def == drxmlDefs_.end())
        return false;
    if (def->second->CanAddRows) {
        canAdd = true;
        canDelete = CanDeleteRow(*block, *def->second, row);
    }
    return true;
}

bool TVexaTemplate::IsDynamicRow(int sheet, int col, int row) {
    bool canAdd = false, canDelete = false;
    return IsDynamicRow(sheet, col, row, canAdd, canDelete);
}

int TVexaTemplate::DynaRowFlag(int sheet, int col, int row) {
    const auto block = CellDR(sheet, col, row);
    if (!block)
        return -1;
    ActiveDR = block->Name;
    const auto def = drxmlDefs_.find(block->Name);
    if (def == drxmlDefs_.end())
        return -101;
    if (!def->second->CanAddRows)
        return -1;
    if (def->second->Type != dtRelateXML_Save)
        return -100;
    return row == block->Rect.Bottom ? 1 : 0;
}

void TVexaTemplate::GetDRInfo(const std::string& name, int& sheet, TRect& rect) const {
    const auto it = dynaRegions_.find(name);
    if (it == dynaRegions_.end()) {
        sheet = -1;
        rect = {0, 0, 0, 0};
        return;
    }
    sheet = it->second->SheetIndex;
    rect = it->second->Rect;
}

void TVexaTemplate::SaveDRXMLDynaRows() {
    const auto it = controlRegions_.find("CR_DRXML_DYNAROWS");
    if (it == controlRegions_.end())
        return;
    TVTControlRegion& region = *it->second;
    TBookUpdate update(*this, TBookUpdate::Structural);
    const int sheetIndex = region.SheetIndex;
    const int records = static_cast<int>(dynaRows_.size());
    // Control rows below the range belong to other ranges: the range grows by inserting rows.
    const int missing = records - region.Rect.Height();
    if (missing > 0)
        InsertRows(sheetIndex, region.Rect.Bottom + 1, missing);
    sheet::Sheet& sheet = SheetAt(sheetIndex);
    const TRect old = region.Rect;
    sheet.ClearRange(old);
    int row = old.Top;
    for (const auto& [key, record] : dynaRows_) {
        sheet.SetString(1, row, record->DRName);
        sheet.SetNumber(2, row, record->RowOffset);
        sheet.SetString(3, row, record->XmlBlockName);
        sheet.SetNumber(4, row, record->FirstRow);
        sheet.SetNumber(5, row, record->LastRow);
        ++row;
    }
    SetRegionRect(region, {old.Left, old.Top, old.Right, std::max(old.Top, row - 1)});
}

} // namespace vexa
