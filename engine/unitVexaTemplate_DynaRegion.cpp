// Row blocks: which block holds a cell, which row commands apply to it, and the records of the
// rows the user added to XML-saving blocks, written back into CR_DRXML_DYNAROWS on saving.
#include "engine/TemplateEdit.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/SysUtils.h"

namespace vexa {

// Rebuilds activeDRNames_, the list of blocks CellDR searches. A call with the sheet that is
// already active returns early, so the list changes on a switch of sheet and not when dynaRegions_
// changes.
void TVexaTemplate::UpdateDRInActiveSheet(int sheet) {
    if (sheet == activeSheet_)
        return;
    activeSheet_ = sheet;
    activeDRNames_.clear();
    for (const auto& [name, region] : dynaRegions_)
        if (region->SheetIndex == sheet)
            activeDRNames_.push_back(name);
}

// Finds the block through the names cached by UpdateDRInActiveSheet, so that must have run for
// this sheet first: a cell on another sheet gives null even when a block covers it. Where blocks
// overlap, the first name in the list wins.
std::shared_ptr<TVTDynaRegion> TVexaTemplate::CellDR(int sheet, int col, int row) {
    if (sheet != activeSheet_)
        return nullptr;
    for (const std::string& name : activeDRNames_) {
        const auto it = dynaRegions_.find(name);
        // A cached name is looked up again because the list can outlive its block; a name without
        // a block is passed over.
        if (it != dynaRegions_.end() && it->second->Rect.Contains(col, row))
            return it->second;
    }
    return nullptr;
}

// Rows go from the bottom up, and the last remaining row stays. With Top 10 and Bottom 12 only row
// 12 qualifies, and a dtRelateXML_Save block also needs a record under offset 2, which marks a row
// the user added.
bool TVexaTemplate::CanDeleteRow(const TVTDynaRegion& block, const TVTDRXMLDef& def,
                                 int row) const {
    if (row != block.Rect.Bottom || block.Rect.Height() <= 1)
        return false;
    if (def.Type != dtRelateXML_Save)
        return true;
    return dynaRows_.count(RowKeyStr(block.Name, row - block.Rect.Top)) > 0;
}

// Returns true for a row of a block that has a definition, even when rows may not be added; canAdd
// and canDelete carry that difference.
bool TVexaTemplate::IsDynamicRow(int sheet, int col, int row, bool& canAdd, bool& canDelete) {
    canAdd = canDelete = false;
    const auto block = CellDR(sheet, col, row);
    if (!block)
        return false;
    // This side effect matters: DRAddRow, DRDeleteRow and DRAddAllRows work on ActiveDR and not on
    // the sheet they are given. A cell outside the blocks leaves the earlier name in place.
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

// Drops the two flags but still sets ActiveDR, as the full overload does.
bool TVexaTemplate::IsDynamicRow(int sheet, int col, int row) {
    bool canAdd = false, canDelete = false;
    return IsDynamicRow(sheet, col, row, canAdd, canDelete);
}

// Result codes: -1 for no block or a block that takes no rows, -101 for a block without a
// definition, -100 for a type other than dtRelateXML_Save, 1 for the last row and 0 for the rows
// above it. A 1 does not promise that the row can be deleted, since CanDeleteRow also checks the
// height and the record.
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
        // The sheet number -1 is the sign of an unknown name; the zero rectangle alone could be
        // taken for the top left cell.
        sheet = -1;
        rect = {0, 0, 0, 0};
        return;
    }
    sheet = it->second->SheetIndex;
    rect = it->second->Rect;
}

// Rewrites the whole range from dynaRows_, one row per record in the map's key order. Without the
// control region nothing is saved.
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
    sheet::TSheet& sheet = SheetAt(sheetIndex);
    const TRect old = region.Rect;
    // Clearing the full old range removes lines of records that no longer exist when there are now
    // fewer of them.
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
    // The range keeps at least one row. With Top 5 and three records, row ends at 8 and the bottom
    // becomes 7; with no records row - 1 would be 4, so Top is used instead.
    SetRegionRect(region, {old.Left, old.Top, old.Right, std::max(old.Top, row - 1)});
}

// ---- Adding and deleting rows -------------------------------------------------------------

namespace {

// Rows shown again get this height: 20 pixels at 96 dpi, in twips.
constexpr int DefaultRowHeight = 300;

// A caption as a formula writes it.
std::string CaptionRef(const std::string& caption) {
    return sheet::CaptionNeedsQuotes(caption) ? "'" + caption + "'" : caption;
}

// The formula of an element line: the tags around the value of the form row's cell.
std::string ElementFormula(const std::string& element, const std::string& caption,
                           const std::string& cell) {
    // For element A, caption S1 and cell C5 the formula joins the opening tag of A, the live
    // reference S1!C5 and the closing tag of A, so the line follows later changes of the form
    // cell.
    return rtl::Format("=\"<%s>\"&%s!%s&\"</%s>\"", {element, CaptionRef(caption), cell, element});
}

// A header or footer line with the sheet's caption and the row's number where it asks.
std::string FormatLine(const std::string& line, const std::string& caption, int number) {
    // The first placeholder receives the caption and the second the row number, so a line with a
    // single one shows the caption.
    return line.find("%s") == std::string::npos
               ? line
               : rtl::Format(line, {caption, std::to_string(number)});
}

} // namespace

// Adds one row under the block named by ActiveDR, which IsDynamicRow or DynaRowFlag sets from a
// cell. The order is fixed: insert, copy the model, widen the block, then write the XML lines and
// keep the record.
bool TVexaTemplate::DRAddRow(int /*sheet: the block's own page*/, int /*row*/) {
    const auto it = dynaRegions_.find(ActiveDR);
    if (it == dynaRegions_.end())
        return false;
    TVTDynaRegion& block = *it->second;
    {
        // Locals are destroyed in reverse order, so the book update closes before this object's
        // destructor runs, and both are done before the method returns. Swapping the two
        // declarations would reverse that.
        TRowChangeEnd end(*this);
        TBookUpdate update(*this, TBookUpdate::Structural);
        const int page = block.SheetIndex;
        const int bottom = block.Rect.Bottom;
        InsertRows(page, bottom + 1, 1);
        sheet::TSheet& sheet = SheetAt(page);
        // A hidden row just below the block is its model row; otherwise its last row repeats.
        const int source = sheet.RowHidden(bottom + 2) ? bottom + 2 : bottom;
        Book().Paste(Book().CopyRange(page, {block.Rect.Left, source, block.Rect.Right, source}),
                     page, block.Rect.Left, bottom + 1);
        // The height comes from the block's top row because the copied model may be hidden; if the
        // top row is hidden too, the default is used.
        sheet.SetRowHeight(bottom + 1, sheet.RowHidden(block.Rect.Top)
                                           ? DefaultRowHeight
                                           : sheet.RowHeight(block.Rect.Top));
        SetRegionRect(block, {block.Rect.Left, block.Rect.Top, block.Rect.Right, bottom + 1});
        const auto record = DRXMLAddRows(block, bottom + 1);
        const auto def = drxmlDefs_.find(block.Name);
        // Other types get their XML lines but no record; DRDeleteRow later finds those lines
        // through FindRowXmlLines.
        if (record && def != drxmlDefs_.end() && def->second->Type == dtRelateXML_Save)
            dynaRows_[RowKeyStr(block.Name, record->RowOffset)] = record;
    }
    return true;
}

std::shared_ptr<TVTDRXMLDynaRow> TVexaTemplate::DRXMLAddRows(TVTDynaRegion& region, int row) {
    auto records = DRXMLAddRowsOf(region, row, 1);
    return records.empty() ? nullptr : records.front();
}

// Appends one group of lines per form row to the XML block and returns a record for each group.
// Callers decide whether to store the records. An empty result means that nothing was inserted.
std::vector<std::shared_ptr<TVTDRXMLDynaRow>>
TVexaTemplate::DRXMLAddRowsOf(TVTDynaRegion& region, int firstRow, int count) {
    // The definition is looked up by ActiveDR, not by region.Name, so the caller must have made
    // this region the active one.
    const auto def = drxmlDefs_.find(ActiveDR);
    if (count <= 0 || def == drxmlDefs_.end() || def->second->Type == dtNone ||
        def->second->XmlBlockName.empty())
        return {};
    const auto xml = xmlRegions_.find(def->second->XmlBlockName);
    if (xml == xmlRegions_.end())
        return {};
    const TVTDRXMLDef& d = *def->second;
    TVTRegion& block = *xml->second;
    const int n = static_cast<int>(d.Elements.size());
    const int bottom = block.Rect.Bottom;
    // The lines of every row go in with one insertion: the workbook adjusts its references
    // once, not once per row.
    InsertRows(block.SheetIndex, bottom + 1, count * (n + 2));
    TBookUpdate update(*this);
    sheet::TSheet& lines = SheetAt(block.SheetIndex);
    const std::string caption = SheetAt(region.SheetIndex).Caption();
    const int left = block.Rect.Left;
    std::vector<std::shared_ptr<TVTDRXMLDynaRow>> records;
    for (int k = 0; k < count; ++k) {
        // Grid rows count from 0 and cell names from 1: form row 11 is written as number 12 in the
        // formulas.
        const int row = firstRow + k, number = row + 1;
        const int base = bottom + 1 + k * (n + 2);
        lines.SetString(left, base, FormatLine(d.Header, caption, number));
        for (int i = 0; i < n; ++i) {
            const std::string& e = d.Elements[i];
            const std::string letters = i < static_cast<int>(d.Columns.size()) ? d.Columns[i] : "";
            const std::string cell = letters + std::to_string(number);
            const int at = base + 1 + i;
            // A column starting with an asterisk marks a fixed element, written as plain text with
            // no link to the form row.
            if (!letters.empty() && letters[0] == '*') {
                lines.SetString(left + 1, at, e);
            } else if (!e.empty() && e[0] == '<') {
                // The text is wrapped in one pair of quotes, so an element with a placeholder must
                // itself close and reopen the quotes around it; otherwise the reference would be
                // literal text.
                if (e.find("%s") == std::string::npos)
                    lines.SetString(left + 1, at, e);
                else
                    lines.SetFormula(left + 1, at,
                                     "=\"" + rtl::Format(e, {CaptionRef(caption) + "!" + cell}) +
                                         "\"");
            } else if (e.find('!', 1) != std::string::npos) {
                int sheet = -1;
                // The element names a cell whose displayed text serves as the template. It is read
                // once here, so later changes to that cell do not reach lines already written.
                const TPoint p = ParseCellRef(e, sheet);
                lines.SetString(left + 1, at,
                                FormatLine(SheetAt(sheet).DisplayText(p.X, p.Y), caption, number));
            } else {
                lines.SetFormula(left + 1, at, ElementFormula(e, caption, cell));
            }
        }
        lines.SetString(left, base + n + 1, FormatLine(d.Footer, caption, number));
        auto record = std::make_shared<TVTDRXMLDynaRow>();
        record->DRName = region.Name;
        // The offset from the block's top is also the key in dynaRows_, so it stays valid when the
        // whole block moves down.
        record->RowOffset = row - region.Rect.Top;
        record->XmlBlockName = block.Name;
        record->FirstRow = base;
        record->LastRow = base + n + 1;
        records.push_back(record);
    }
    SetRegionRect(block,
                  {block.Rect.Left, block.Rect.Top, block.Rect.Right, bottom + count * (n + 2)});
    return records;
}

// Locates the XML lines of a form row that has no record, by searching the block's formulas for a
// reference to that row. On success first and last include the header and footer lines.
bool TVexaTemplate::FindRowXmlLines(const TVTDRXMLDef& def, const TVTRegion& xml, int page, int row,
                                    int& first, int& last) const {
    // The rows of the XML block whose formulas read the form row.
    const sheet::TSheet& lines = SheetAt(xml.SheetIndex);
    int hit = -1, hitCol = -1;
    for (int r = xml.Rect.Top; r <= xml.Rect.Bottom && hit < 0; ++r) {
        // Rows beyond the stored row list count as having no cells, which keeps the index into
        // RowList in range.
        const int columns =
            r < lines.RowCount() ? static_cast<int>(lines.RowList()[r].Cells.size()) : 0;
        for (int c = 0; c < columns && hit < 0; ++c)
            if (const sheet::TFormula* f = lines.GetFormula(c, r))
                for (const sheet::TToken& t : f->Tokens)
                    if (t.Kind == sheet::TTokenKind::Ref && !t.Invalid &&
                        (t.Sheet == sheet::OwnSheet ? xml.SheetIndex : t.Sheet) == page &&
                        t.First.Row == row) {
                        hit = r;
                        hitCol = c;
                    }
    }
    if (hit < 0)
        return false;
    // In the layout with one line per element, the header stands alone in the left column and
    // element lines leave that cell empty; a filled left cell beside the hit therefore means the
    // single-line layout.
    if (!lines.IsEmpty(xml.Rect.Left, hit) && hitCol > xml.Rect.Left) {
        first = last = hit; // one line per row, elements side by side
        return true;
    }
    // One line per element: the group starts with the header above the first line that reads
    // a cell of the row.
    int index = 0;
    for (size_t i = 0; i < def.Elements.size(); ++i) {
        const std::string& e = def.Elements[i];
        const bool fixed =
            i < def.Columns.size() && !def.Columns[i].empty() && def.Columns[i][0] == '*';
        // This must mirror the branches of DRXMLAddRowsOf that write formulas. If the two drift
        // apart, the index is wrong and the wrong lines are deleted.
        const bool formula =
            !fixed && (e.empty() || e[0] != '<' ? e.find('!', 1) == std::string::npos
                                                : e.find("%s") != std::string::npos);
        if (formula) {
            index = static_cast<int>(i);
            break;
        }
    }
    first = hit - 1 - index;
    last = first + static_cast<int>(def.Elements.size()) + 1;
    // A group reaching outside the block is rejected, and DRDeleteRow then leaves the XML lines
    // alone.
    return first >= xml.Rect.Top && last <= xml.Rect.Bottom;
}

bool TVexaTemplate::DRDeleteRow(int /*sheet: the block's own page*/, int row) {
    const auto it = dynaRegions_.find(ActiveDR);
    if (it == dynaRegions_.end())
        return false;
    TVTDynaRegion& block = *it->second;
    const auto def = drxmlDefs_.find(block.Name);
    if (def == drxmlDefs_.end() || !def->second->CanAddRows ||
        !CanDeleteRow(block, *def->second, row))
        return false;
    // The key is computed while the row is still there, and it decides which of two ways leads to
    // the XML lines: the stored record or the search.
    const std::string key = RowKeyStr(block.Name, row - block.Rect.Top);
    const bool hasRecord = dynaRows_.count(key) > 0;
    // Rows without a record still own XML lines; found before the row goes, they go with it.
    int first = 0, last = -1;
    const auto xml = xmlRegions_.find(def->second->XmlBlockName);
    const bool linesFound =
        !hasRecord && xml != xmlRegions_.end() &&
        FindRowXmlLines(*def->second, *xml->second, block.SheetIndex, row, first, last);
    {
        TRowChangeEnd end(*this);
        TBookUpdate update(*this, TBookUpdate::Structural);
        // Deleting the form row first does not disturb the key DRXMLDeleteRows builds:
        // CanDeleteRow admits only a last row that is not also the top one, so Top stays where it
        // is.
        DeleteRows(block.SheetIndex, row, 1);
        if (hasRecord)
            DRXMLDeleteRows(block, row);
        else if (linesFound)
            DeleteRows(xml->second->SheetIndex, first, last - first + 1);
    }
    return true;
}

void TVexaTemplate::DRXMLDeleteRows(TVTDynaRegion& region, int row) {
    const auto it = dynaRows_.find(RowKeyStr(region.Name, row - region.Rect.Top));
    if (it == dynaRows_.end())
        return;
    // Holding the shared pointer keeps the record alive after the erase, since its line numbers
    // are still needed below.
    const auto record = it->second;
    dynaRows_.erase(it);
    const auto xml = xmlRegions_.find(record->XmlBlockName);
    if (xml != xmlRegions_.end())
        DeleteRows(xml->second->SheetIndex, record->FirstRow,
                   record->LastRow - record->FirstRow + 1);
}

// Adds count rows at once as copies of the block's first row. No records are stored, so in a
// dtRelateXML_Save block CanDeleteRow refuses these rows.
bool TVexaTemplate::DRAddAllRows(int /*sheet: the block's own page*/, int count) {
    TBookUpdate update(*this, TBookUpdate::Structural);
    const auto it = dynaRegions_.find(ActiveDR);
    if (it == dynaRegions_.end())
        return false;
    TVTDynaRegion& block = *it->second;
    const int bottom = block.Rect.Bottom;
    InsertRows(block.SheetIndex, bottom + 1, count);
    const sheet::TRangeClip first = Book().CopyRange(
        block.SheetIndex, {block.Rect.Left, block.Rect.Top, block.Rect.Right, block.Rect.Top});
    for (int r = bottom + 1; r <= bottom + count; ++r)
        Book().Paste(first, block.SheetIndex, block.Rect.Left, r);
    SetRegionRect(block, {block.Rect.Left, block.Rect.Top, block.Rect.Right, bottom + count});
    // bottom + 2 is the number, counted from 1, of the first new row: with bottom 12 the new row
    // has index 13 and its cells are named with 14.
    DRXMLAddAllRows(block, count, bottom + 2);
    return true;
}

// The bulk counterpart of DRXMLAddRowsOf: it takes a row number counted from 1, returns no records
// and can put a whole form row on one line. ActiveDR must name the region here as well.
void TVexaTemplate::DRXMLAddAllRows(TVTDynaRegion& region, int count, int firstRowNumber) {
    const auto def = drxmlDefs_.find(ActiveDR);
    if (def == drxmlDefs_.end() || def->second->Type == dtNone || count <= 0)
        return;
    const auto xml = xmlRegions_.find(def->second->XmlBlockName);
    if (xml == xmlRegions_.end())
        return;
    const TVTDRXMLDef& d = *def->second;
    TVTRegion& block = *xml->second;
    const int n = static_cast<int>(d.Elements.size());
    const int left = block.Rect.Left, bottom = block.Rect.Bottom;
    const std::string caption = SheetAt(region.SheetIndex).Caption();
    auto element = [&](sheet::TSheet& lines, int col, int at, int i, int number) {
        const std::string letters = i < static_cast<int>(d.Columns.size()) ? d.Columns[i] : "";
        if (!letters.empty() && letters[0] == '*')
            lines.SetString(col, at, d.Elements[i]);
        else
            lines.SetFormula(
                col, at, ElementFormula(d.Elements[i], caption, letters + std::to_string(number)));
    };
    // One line per row, elements side by side, when the header asks for it and the line fits
    // the grid (its footer stands in column Left + n + 1).
    const bool oneLine = d.Header == "<item>" && left + n + 1 < sheet::MaxColumns;
    // With n = 3, four rows need 4 lines in the single-line layout and 20 in the other.
    const int perRow = oneLine ? 1 : n + 2;
    InsertRows(block.SheetIndex, bottom + 1, count * perRow);
    TBookUpdate update(*this);
    sheet::TSheet& lines = SheetAt(block.SheetIndex);
    for (int k = 0; k < count; ++k) {
        const int base = bottom + 1 + k * perRow;
        const int number = firstRowNumber + k;
        lines.SetString(left, base, d.Header);
        for (int i = 0; i < n; ++i)
            if (oneLine)
                element(lines, left + 1 + i, base, i, number);
            else
                element(lines, left + 1, base + 1 + i, i, number);
        if (oneLine)
            lines.SetString(left + n + 1, base, FormatLine(d.Footer, caption, number));
        else
            lines.SetString(left, base + n + 1, d.Footer);
    }
    // In the single-line layout the right edge is set to the footer's column, so that the block
    // covers the complete line.
    SetRegionRect(block, {left, block.Rect.Top, oneLine ? left + n + 1 : block.Rect.Right,
                          bottom + count * perRow});
}

} // namespace vexa
