// Import of form data from XML: the items of a data document, the import map (element paths to
// cells and to columns of row blocks), the import of the items, and the description
// of a cross-sheet formula that turns an export into a map.
#include "engine/TemplateEdit.h"
#include "engine/unitVexaTemplate.h"

#include "core/xml/XUtils.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/SysUtils.h"

#include <filesystem>
#include <functional>

namespace vexa {

namespace {

// The text of an element: its first child's value when that is a text node.
std::string ElementText(const TXmlDNode& element) {
    const TXmlDNode* first = element.FirstChild();
    // An element that is empty or begins with a child element gives an empty string, which
    // ImportItems does not write to a single cell.
    return first && first->NodeType == XMLDNODE_TEXT ? first->GetNodeValue() : std::string();
}

// A value of a date element: yyyymmdd becomes yyyy-mm-dd.
std::string ImportedValue(const TVTExport& item) {
    const std::string& path = item.ObjName;
    // The path endings are case-sensitive, and only the length of the value is checked, not that
    // it holds digits. Values of another length pass unchanged.
    if ((path.ends_with("rqQ") || path.ends_with("rqZ") || path.ends_with("tbrq") ||
         path.ends_with("sbrq")) &&
        item.Value.size() == 8)
        return item.Value.substr(0, 4) + "-" + item.Value.substr(4, 2) + "-" +
               item.Value.substr(6, 2);
    return item.Value;
}

// Text with every "<...>" removed.
std::string WithoutTags(const std::string& text) {
    std::string out;
    bool inTag = false;
    for (char c : text) {
        // A closing bracket outside a tag is kept as text, while an opening one that is never
        // closed drops everything after it.
        if (c == '<')
            inTag = true;
        else if (c == '>' && inTag)
            inTag = false;
        else if (!inTag)
            out += c;
    }
    return out;
}

// Only the first element of this path is imported; later ones go with their subtrees.
constexpr const char* SingleInvestmentPath = "\\sbbGlywwlbgb\\body\\sbbDwtzqkb";

} // namespace

// Flattens the document into items, parents before their children. The root yields no item and its
// name is absent from the paths; LoadImportConfig builds its paths the same way, which is what
// makes the keys match.
std::unique_ptr<TStringList> BuildImportItems(const TXmlDDocument& doc) {
    auto items = std::make_unique<TStringList>();
    bool singleSeen = false;
    // A std::function lets the lambda call itself for the children.
    std::function<void(const TXmlDNode&, const std::string&, const std::string&)> visit =
        [&](const TXmlDNode& node, const std::string& path, const std::string& position) {
            // The index counts every child node, text and comments included, because the loop
            // header advances it even after a continue. The third child of the root gets position
            // 0.2 and that node's first child 0.2.0.
            int index = 0;
            for (const TXmlDNode* child = node.FirstChild(); child;
                 child = child->NextSibling, ++index) {
                if (child->NodeType != XMLDNODE_ELEMENT)
                    continue;
                auto item = std::make_shared<TVTExport>();
                item->ObjName = path + "\\" + std::string(child->NodeName);
                if (item->ObjName == SingleInvestmentPath) {
                    // Skipping before the recursive call leaves out the whole subtree of a
                    // repeated element.
                    if (singleSeen)
                        continue;
                    singleSeen = true;
                }
                item->ObjPath = position + "." + std::to_string(index);
                item->Value = ElementText(*child);
                items->AddObject(item->ObjName, item);
                visit(*child, item->ObjName, item->ObjPath);
            }
        };
    if (const TXmlDElement* root = doc.DocumentElement())
        visit(*root, "", "0");
    return items;
}

// Fills importTable_ from a document whose elements hold target addresses as text. A missing file
// leaves the former map in place, while a document without a root leaves the map empty.
bool TVexaTemplate::LoadImportConfig(const std::string& fileName, bool multiTarget) {
    if (!std::filesystem::exists(fileName))
        return false;
    importTable_.clear();
    auto doc = MakeRef<TXmlDDocument>();
    doc->Load(fileName);
    TXmlDElement* root = doc->DocumentElement();
    if (!root)
        return false;
    std::function<void(TXmlDNode&, const std::string&)> visit = [&](TXmlDNode& node,
                                                                    const std::string& prefix) {
        for (TXmlDNode* next = node.FirstChild(); next; next = next->NextSibling) {
            TXmlDNode& child = *next;
            if (child.NodeType != XMLDNODE_ELEMENT)
                continue;
            const std::string path = prefix + "\\" + std::string(child.NodeName);
            const auto parts = rtl::SplitDelimitedText(ElementText(child), '!');
            // Two parts are sheet and cell, three are block, sheet and column letters: 2!C5 means
            // cell C5 of sheet 2, and B1!2!C means column C of block B1. Other texts map nothing,
            // but the children are still visited.
            if (parts.size() == 2 || parts.size() == 3) {
                auto target = std::make_shared<TVTExport>();
                target->ObjName = path;
                target->DRAreaName = parts.size() == 3 ? parts[0] : "";
                target->SheetIndex = CellTextToInt(parts[parts.size() - 2]);
                target->CellText = parts.back();
                if (!GetSheetVisible(target->SheetIndex))
                    continue; // neither the element nor anything below it is imported
                TImportEntry& entry = importTable_[path];
                // With multiTarget, a path repeated for plain cells collects its targets in
                // document order. In the other cases a later target replaces the earlier entry.
                if (multiTarget && parts.size() == 2 && !entry.Targets.empty() &&
                    entry.Targets.front()->DRAreaName.empty()) {
                    entry.IsList = true;
                    entry.Targets.push_back(target);
                } else {
                    entry = {{target}, false};
                }
            }
            visit(child, path);
        }
    };
    visit(*root, "");
    return true;
}

// Wraps ImportItems so that the refresh runs on success and on failure alike. The items are
// emptied either way.
void TVexaTemplate::ImportXmlData(TStringList& items, bool consume) {
    try {
        ImportItems(items, consume);
    } catch (...) {
        // Whatever failed, the form shows and refreshes what was written before the error.
        items.Clear();
        try {
            RefreshAfterImport();
        } catch (const std::exception&) {
            // the import's own error is the one reported
        }
        // The inner handler has finished by now, so this rethrows the import's exception and not
        // one from the refresh.
        throw;
    }
    RefreshAfterImport();
}

// Runs once ImportItems has returned or unwound, so the book update opened there is already closed
// when the workbook recalculates.
void TVexaTemplate::RefreshAfterImport() {
    Book().Recalculate();
    UpdateRegion("CR_FORM_PROPERTY");
    UpdateRegion("CR_BIZ_PROPERTY");
    if (CheckAreaIsChange("CR_CELL_CONTROL", 3))
        UpdateRegion("CR_CELL_CONTROL");
    SetIsModified(true);
}

// Writes single cells at once but gathers block values by block, and fills the blocks last.
// Filling can insert rows, which would shift cells whose addresses in the map are fixed.
void TVexaTemplate::ImportItems(TStringList& items, bool consume) {
    std::vector<std::unique_ptr<TVTDyRegionManager>> collectors;
    auto collector = [&](const std::string& name) -> TVTDyRegionManager& {
        for (auto& c : collectors)
            if (c->DRName == name)
                return *c;
        // The collectors are held by pointer, so a reference handed out earlier stays valid when
        // the vector grows.
        collectors.push_back(std::make_unique<TVTDyRegionManager>(name));
        return *collectors.back();
    };
    TBookUpdate update(*this, TBookUpdate::Structural);
    for (const TStringList::TEntry& line : items.Entries()) {
        auto* item = dynamic_cast<TVTExport*>(line.Object.get());
        const auto found = importTable_.find(line.Key);
        if (!item || found == importTable_.end())
            continue;
        TImportEntry& entry = found->second;
        std::shared_ptr<TVTExport> target;
        // When consuming, each repeat of a listed path takes the next target: with cells C5, C6
        // and C7 a fourth item finds none and is skipped. This uses up importTable_, so the map
        // must be loaded again before another such import. Without consume, every repeat goes to
        // the first target.
        if (!consume || !entry.IsList) {
            target = entry.Targets.empty() ? nullptr : entry.Targets.front();
        } else if (!entry.Targets.empty()) {
            target = entry.Targets.front();
            entry.Targets.erase(entry.Targets.begin());
        }
        if (!target)
            continue;
        item->DRAreaName = target->DRAreaName;
        item->SheetIndex = target->SheetIndex;
        item->CellText = target->CellText;
        if (!item->DRAreaName.empty()) {
            collector(item->DRAreaName).AddData(item->CellText, item->ObjPath, item->Value);
            continue;
        }
        TPoint cell;
        // A bad address costs only this item: the user sees a message and the import goes on.
        try {
            cell = CellTextToGridPoint(item->CellText);
        } catch (const std::exception&) {
            ShowTemplateMessage(Dialogs, item->ObjToString(), "导入错误", TVTButtons::Ok,
                                TVTIcon::Error);
            continue;
        }
        if (!ValidSheet(item->SheetIndex))
            continue;
        sheet::TSheet& sheet = SheetAt(item->SheetIndex);
        // Cells with formulas keep them, and an empty value does not wipe what the cell already
        // shows.
        if (!sheet.HasFormula(cell.X, cell.Y) && !item->Value.empty())
            WriteData(sheet, cell.X, cell.Y, ImportedValue(*item));
    }
    items.Clear();
    for (const auto& c : collectors)
        FillBlock(*c);
}

// Fits the block to the gathered rows, copies the model row over all of them, then writes the
// values. Surplus rows are not deleted; they are reset from the model.
void TVexaTemplate::FillBlock(const TVTDyRegionManager& rows) {
    const auto it = dynaRegions_.find(rows.DRName);
    if (it == dynaRegions_.end())
        return;
    TVTDynaRegion& block = *it->second;
    const int page = block.SheetIndex;
    sheet::TSheet& sheet = SheetAt(page);
    const int present = block.Rect.Height(), wanted = rows.GetRowCount();
    // Read before rows are inserted or pasted, since the model copied below may be a hidden row
    // with a height of its own.
    const int height = sheet.RowHeight(block.Rect.Bottom);
    if (present > 1)
        sheet.ClearRange(block.Rect);
    if (wanted > present)
        InsertRows(page, block.Rect.Bottom + 1, wanted - present);
    // With Top 10, two rows present and five wanted, three rows go in at 12, extent is 5 and below
    // is 15, where the row that stood at 12 has moved.
    const int extent = std::max(wanted, present);
    const int below = block.Rect.Top + extent;
    const int model = sheet.RowHidden(below) ? below : block.Rect.Top;
    const sheet::TRangeClip clip =
        Book().CopyRange(page, {block.Rect.Left, model, block.Rect.Right, model});
    for (int k = 0; k < extent; ++k) {
        Book().Paste(clip, page, block.Rect.Left, block.Rect.Top + k);
        sheet.SetRowHeight(block.Rect.Top + k, height);
    }
    if (wanted > present) {
        // Kept because SetRegionRect changes block.Rect, while the XML lines need the index of the
        // first added row.
        const int oldBottom = block.Rect.Bottom;
        SetRegionRect(block, {block.Rect.Left, block.Rect.Top, block.Rect.Right,
                              oldBottom + wanted - present});
        UpdateDRInActiveSheet(page);
        // DRXMLAddRowsOf finds its definition through ActiveDR, so this has to come before the
        // call.
        ActiveDR = block.Name;
        const auto def = drxmlDefs_.find(block.Name);
        for (const auto& record : DRXMLAddRowsOf(block, oldBottom + 1, wanted - present))
            if (def != drxmlDefs_.end() && def->second->Type == dtRelateXML_Save)
                dynaRows_[RowKeyStr(block.Name, record->RowOffset)] = record;
    }
    for (int c = 0; c < rows.GetColCount(); ++c) {
        const std::string letters = rows.GetFieldName(c);
        for (int k = 0; k < wanted; ++k) {
            TPoint cell;
            try {
                // Column letters are joined with a row number counted from 1: with Top 10 the
                // first value of column C goes to C11.
                cell = CellTextToGridPoint(letters + std::to_string(block.Rect.Top + k + 1));
            } catch (const std::exception&) {
                ShowTemplateMessage(Dialogs, rows.ObjToString(c), "导入错误", TVTButtons::Ok,
                                    TVTIcon::Error);
                // Bad column letters would fail for every row, so one message ends the filling;
                // columns written before stay.
                return;
            }
            if (!sheet.HasFormula(cell.X, cell.Y))
                WriteData(sheet, cell.X, cell.Y, rows.GetFieldValue(c, k));
        }
    }
}

// Undoes what ElementFormula builds: the displayed text without tags is the value, and the raw
// formula without tags is the reference. A cell without a sheet reference gives an empty string.
std::string TVexaTemplate::AnalyseCellText(int sheet, int col, int row) const {
    const sheet::TSheet& page = SheetAt(sheet);
    const std::string value = WithoutTags(page.DisplayText(col, row));
    std::string reference = page.RawText(col, row);
    // Dropping quotes, equals signs and ampersands leaves the tags and the reference side by side;
    // once the tags are removed, S1!C5 remains and splits into caption S1 and cell C5.
    std::erase_if(reference, [](char c) { return c == '"' || c == '=' || c == '&'; });
    reference = WithoutTags(reference);
    const auto bang = reference.find('!');
    if (bang == std::string::npos)
        return {};
    const std::string caption = reference.substr(0, bang);
    const TPoint cell = CellTextToPoint(reference.substr(bang + 1));
    // The description is XML itself: its texts are escaped.
    return "<item><SheetName>" + EncodeHtmlString(caption) + "</SheetName><cellrow>" +
           std::to_string(cell.Y) + "</cellrow><cellcol>" + std::to_string(cell.X) +
           "</cellcol><cellvalue>" + EncodeHtmlString(value) + "</cellvalue></item>";
}

} // namespace vexa
