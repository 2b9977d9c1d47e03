// Sheet pages: a new page made from a template sheet, with its own row blocks, its part of the
// XML template, its sheet control and the control rows that make its check boxes, dates and
// pickers work; and the authoring aid that turns a form's inputs into their own addresses.
//
// References to the template sheet are re-pointed through the parsed formulas, never by
// replacing its caption in texts: a template sheet captioned "A" leaves "A1" and "<AMOUNT>"
// as they are. Plain texts only have "caption!" (a written cell reference) replaced.
#include "engine/TemplateEdit.h"
#include "engine/unitVexaTemplate.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xls/Xls.h"

#include <algorithm>

namespace vexa {

// How copied cells are re-pointed: references to one sheet onto another, and a written
// "caption!" onto the new caption.
struct TVTRepoint {
    int FromSheet = -1, ToSheet = -1;
    std::string FromText, ToText;
};

namespace {

// Columns of the control rows copied for a new page (A to O).
constexpr int ControlColumns = 15;
// A cell control's colour of input cells left with the default fill, and what they get.
constexpr uint8_t DefaultFill = sheet::AutomaticColor, InputFill = 1;

// Moves every reference of a formula to sheet From onto sheet To; true when one moved.
bool Repoint(sheet::TFormula& formula, int from, int to) {
    bool moved = false;
    for (sheet::TToken& token : formula.Tokens)
        if ((token.Kind == sheet::TTokenKind::Ref || token.Kind == sheet::TTokenKind::Area) &&
            token.Sheet == from) {
            token.Sheet = to;
            moved = true;
        }
    return moved;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty())
        return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "DR_1.C" of the template sheet becomes "DR_1_7.C" on page 7.
std::string PageColumnRef(std::string text, int page) {
    ReplaceAll(text, ".", "_" + std::to_string(page) + ".");
    return text;
}

// Copies Rows rows of cells (values, formulas, styles) without moving their references.
void CopyCells(const sheet::TSheet& from, int fromRow, sheet::TSheet& to, int toRow, int rows,
               int columns, const TVTRepoint& repoint) {
    for (int r = 0; r < rows && fromRow + r < from.RowCount(); ++r) {
        const int width =
            std::min<int>(columns, static_cast<int>(from.RowList()[fromRow + r].Cells.size()));
        for (int c = 0; c < width; ++c) {
            to.SetStyleIndex(c, toRow + r, from.StyleIndex(c, fromRow + r));
            const sheet::TCellValue value = from.GetValue(c, fromRow + r);
            if (const sheet::TFormula* f = from.GetFormula(c, fromRow + r)) {
                sheet::TFormula formula = *f;
                Repoint(formula, repoint.FromSheet, repoint.ToSheet);
                to.SetFormula(c, toRow + r, std::move(formula), value);
            } else if (value.IsString()) {
                std::string text = value.Text;
                ReplaceAll(text, repoint.FromText, repoint.ToText);
                to.SetString(c, toRow + r, text);
            } else {
                to.SetValue(c, toRow + r, value);
            }
        }
    }
}

} // namespace

int TVexaTemplate::AppendControlRows(const std::string& range, int count) {
    TVTControlRegion& region = *controlRegions_.at(range);
    const int first = region.Rect.Bottom + 1;
    InsertRows(region.SheetIndex, first, count);
    SetRegionRect(region,
                  {region.Rect.Left, region.Rect.Top, region.Rect.Right, first + count - 1});
    return first;
}

int TVexaTemplate::AddSheetPage(int templateSheet) {
    sheet::TWorkbook& book = Book();
    const std::string templateCaption = SheetAt(templateSheet).Caption();
    std::string caption;
    for (int k = 1; caption.empty() || book.FindSheet(caption); ++k)
        caption = templateCaption + "-" + std::to_string(k);
    int page = -1;
    {
        TBookUpdate update(*this, TBookUpdate::Structural);
        sheet::TSheet& copy = book.CopySheet(templateSheet, caption);
        page = copy.Index();
        copy.SetVisible(true);
        for (int r = 0; r < copy.RowCount(); ++r)
            for (int c = 0; c < static_cast<int>(copy.RowList()[r].Cells.size()); ++c)
                if (const sheet::TFormula* f = copy.GetFormula(c, r)) {
                    sheet::TFormula formula = *f;
                    if (Repoint(formula, templateSheet, page))
                        copy.SetFormula(c, r, std::move(formula), copy.GetValue(c, r));
                }
        book.SetActiveSheet(page);
        const TVTRepoint repoint{templateSheet, page, templateCaption + "!", caption + "!"};
        AddPageBlocks(templateSheet, page);
        AddPageXmlPart(templateSheet, page, repoint);
        AddPageSheetControl(templateSheet, page, caption);
        AddPageControlRows("CR_LISTVALUE", templateSheet, page, repoint);
        AddPageControlRows("CR_CHECKBOX", templateSheet, page, repoint);
        AddPageControlRows("CR_DATE", templateSheet, page, repoint);
        sheet::TSheet& added = book.GetSheet(page);
        for (int r = 0; r < added.RowCount(); ++r)
            for (int c = 0; c < static_cast<int>(added.RowList()[r].Cells.size()); ++c)
                if (!added.Locked(c, r) && added.BackgroundColor(c, r) == DefaultFill)
                    added.SetBackgroundColor(c, r, InputFill);
    }
    UpdateDRInActiveSheet(page);
    SetIsModified(true);
    return page;
}

void TVexaTemplate::AddPageBlocks(int templateSheet, int page) {
    const TVTControlRegion* drxml = ControlRegion("CR_DRXML");
    if (!drxml)
        return;
    // The template sheet's row blocks with an XML definition, from the last name to the first.
    std::vector<std::string> blocks;
    for (const sheet::TDefinedName& name : Book().DefinedNames()) {
        const auto block = dynaRegions_.find(name.Name);
        if (block != dynaRegions_.end() && block->second->SheetIndex == templateSheet &&
            drxmlDefs_.count(name.Name))
            blocks.insert(blocks.begin(), name.Name);
    }
    const std::string suffix = "_" + std::to_string(page);
    for (const std::string& name : blocks) {
        const TVTDynaRegion& source = *dynaRegions_.at(name);
        auto block = std::make_shared<TVTDynaRegion>();
        block->Name = name + suffix;
        block->SheetIndex = page;
        block->Rect = source.Rect;
        block->DefIndex = Book().AddDefinedName(block->Name, page, source.Rect);
        dynaRegions_[block->Name] = block;

        auto def = std::make_shared<TVTDRXMLDef>(*drxmlDefs_.at(name));
        def->DRName = block->Name;
        def->XmlBlockName += suffix;
        const int row = AppendControlRows("CR_DRXML", 1);
        sheet::TSheet& ctl = SheetAt(ControlRegion("CR_DRXML")->SheetIndex);
        CopyCells(ctl, drxmlDefs_.at(name)->ControlRow, ctl, row, 1, ControlColumns, {});
        ctl.SetString(0, row, def->DisplayName);
        ctl.SetString(1, row, def->DRName);
        ctl.SetString(2, row, def->XmlBlockName);
        def->ControlRow = row;
        if (def->Type != dtNone)
            movingXmlBlocks_.push_back(def->XmlBlockName);
        drxmlDefs_[def->DRName] = def;
    }
}

void TVexaTemplate::AddPageXmlPart(int templateSheet, int page, const TVTRepoint& repoint) {
    std::string part;
    for (const auto& control : sheetControls_)
        if (control && control->SheetIndex == templateSheet) {
            part = control->XmlBlockName;
            break;
        }
    int xmlSheet = -1;
    TRect range;
    GetDefinitionRect(part, xmlSheet, range);
    if (part.empty() || xmlSheet < 0)
        return;
    const int rows = range.Height();
    // The names inside the part (its own included) get copies on the new lines.
    std::vector<sheet::TDefinedName> inside;
    for (const sheet::TDefinedName& name : Book().DefinedNames())
        if (!name.Deleted && name.Sheet == xmlSheet && name.Range.Top >= range.Top &&
            name.Range.Bottom <= range.Bottom)
            inside.push_back(name);
    InsertRows(xmlSheet, range.Bottom + 1, rows);
    sheet::TSheet& lines = SheetAt(xmlSheet);
    CopyCells(lines, range.Top, lines, range.Bottom + 1, rows, sheet::MaxColumns, repoint);
    const std::string suffix = "_" + std::to_string(page);
    for (const sheet::TDefinedName& name : inside) {
        auto region = std::make_shared<TVTRegion>();
        region->Name = name.Name + suffix;
        region->SheetIndex = xmlSheet;
        region->Rect = {name.Range.Left, name.Range.Top + rows, name.Range.Right,
                        name.Range.Bottom + rows};
        region->DefIndex = Book().AddDefinedName(region->Name, xmlSheet, region->Rect);
        xmlRegions_[region->Name] = region;
    }
}

void TVexaTemplate::AddPageSheetControl(int templateSheet, int page, const std::string& caption) {
    const TVTControlRegion* region = ControlRegion("CR_SHEET_CONTROL");
    if (!region)
        return;
    sheet::TSheet& ctl = SheetAt(region->SheetIndex);
    int source = -1;
    for (int row = region->Rect.Top; row <= region->Rect.Bottom && source < 0; ++row)
        if (CellTextToIntDef(ctl.DisplayText(1, row), -1) == templateSheet)
            source = row;
    if (source < 0)
        return;
    std::shared_ptr<TVTSheetControl> parsed;
    for (const auto& control : sheetControls_)
        if (control && control->SheetIndex == templateSheet && !parsed)
            parsed = control;
    const int row = AppendControlRows("CR_SHEET_CONTROL", 1);
    CopyCells(ctl, source, ctl, row, 1, 9, {}); // columns A to I
    ctl.SetString(0, row, caption);
    ctl.SetNumber(1, row, page);
    ctl.SetText(2, row, "1");
    auto control =
        parsed ? std::make_shared<TVTSheetControl>(*parsed) : std::make_shared<TVTSheetControl>();
    control->SheetIndex = page;
    control->Visible = true;
    control->Caption.clear();
    control->ExportFileName.clear();
    control->ReloadKey.clear();
    control->Export = false;
    sheetControls_.push_back(control);
}

void TVexaTemplate::AddPageControlRows(const std::string& range, int templateSheet, int page,
                                       const TVTRepoint& repoint) {
    const TVTControlRegion* region = ControlRegion(range);
    if (!region)
        return;
    sheet::TSheet& ctl = SheetAt(region->SheetIndex);
    std::vector<int> sources;
    for (int row = region->Rect.Top; row <= region->Rect.Bottom; ++row)
        if (CellTextToIntDef(ctl.DisplayText(1, row), -1) == templateSheet)
            sources.push_back(row);
    if (sources.empty())
        return;
    const bool list = range == "CR_LISTVALUE";
    const int first = AppendControlRows(range, static_cast<int>(sources.size()));
    for (size_t j = 0; j < sources.size(); ++j) {
        const int row = first + static_cast<int>(j);
        CopyCells(ctl, sources[j], ctl, row, 1, ControlColumns, {});
        ctl.SetNumber(1, row, page);
        for (int col : list ? std::vector<int>{2, 3} : std::vector<int>{2}) {
            std::string cell = ctl.DisplayText(col, row);
            if (!list)
                ReplaceAll(cell, repoint.FromText, repoint.ToText);
            ctl.SetString(col, row, PageColumnRef(cell, page));
        }
        TRegionHandler handler = list                     ? &TVexaTemplate::LVDRangeHandler
                                 : range == "CR_CHECKBOX" ? &TVexaTemplate::CBRangeHandler
                                                          : &TVexaTemplate::DateRangeHandler;
        (this->*handler)(ctl, first, static_cast<int>(j));
    }
}

std::string TVexaTemplate::MappingFormulaToTemp(int rows, int cols) {
    // The mapping overwrites every input: it works on a copy of the workbook, so the open form
    // keeps its data.
    std::unique_ptr<sheet::TWorkbook> scratch = xls::LoadXls(xls::SaveXls(Book()));
    for (int s = 0; s + 4 < scratch->SheetCount(); ++s) {
        sheet::TSheet& page = scratch->GetSheet(s);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const std::string raw = page.RawText(c, r);
                const bool input =
                    (!page.IsMerged(c, r) || page.MainCell(c, r) == std::pair{c, r}) &&
                    !page.HasFormula(c, r) && raw.rfind("*", 0) != 0 && raw.rfind("—", 0) != 0;
                page.SetString(c, r,
                               input ? std::to_string(s) + "!" + PointToCellText({c, r}) : "0.00");
            }
    }
    scratch->Recalculate();
    std::string stream;
    for (const std::string& line : XmlLines(*scratch, -1))
        stream += rtl::Utf8ToGbk(line) + "\r\n";
    return stream;
}

void TVexaTemplate::UpdateCellData(int sheet, int row, int delta) {
    // The hint table keys every cell of a hint: a moved hint is entered under its new cells.
    std::vector<std::shared_ptr<TVTCellHint>> moved;
    for (auto it = hints_.begin(); it != hints_.end();) {
        const auto& hint = it->second;
        if (hint->SheetIndex != sheet || hint->IsDRColumn || hint->Rect.Top <= row) {
            ++it;
            continue;
        }
        if (std::find(moved.begin(), moved.end(), hint) == moved.end())
            moved.push_back(hint);
        it = hints_.erase(it);
    }
    for (const auto& hint : moved) {
        hint->Rect.Top += delta;
        hint->Rect.Bottom += delta;
        for (int col = hint->Rect.Left; col <= hint->Rect.Right; ++col)
            for (int y = hint->Rect.Top; y <= hint->Rect.Bottom; ++y)
                hints_[CellKeyStr(sheet, col, y)] = hint;
    }
    for (const auto& rule : cellRules_)
        if (rule->SheetIndex == sheet && rule->Row > row)
            rule->Row += delta;
    // A hint names a range ("B7:B7"); a validation rule names one cell, which stays a single
    // cell so that the rule row still parses.
    for (const bool hintRows : {true, false}) {
        const TVTControlRegion* region =
            ControlRegion(hintRows ? "CR_CELL_HINT" : "CR_VALIDATION_RULE");
        if (!region)
            continue;
        sheet::TSheet& ctl = SheetAt(region->SheetIndex);
        for (int r = region->Rect.Top; r <= region->Rect.Bottom; ++r) {
            const std::string cells = rtl::Trim(ctl.DisplayText(2, r));
            if (CellTextToIntDef(ctl.DisplayText(1, r), -1) != sheet || cells.empty() ||
                cells.find('.') != std::string::npos)
                continue;
            TRect rect = CellTextToRect(cells);
            if (rect.Top <= row)
                continue;
            rect.Top += delta;
            rect.Bottom += delta;
            ctl.SetString(2, r,
                          hintRows ? RectToCellText(rect) : PointToCellText({rect.Left, rect.Top}));
        }
    }
}

} // namespace vexa
