/*
 * Carries chosen cell texts from one saved form to later ones. The template's list is parsed anew
 * for both directions: a save writes the workbook first and then stores what the listed cells
 * display, and a load runs the inherited step first and then writes the stored texts over the
 * cells. Both directions build the row key in one function, so a text is found again only when
 * account, type name, sheet caption, cell reference and period all match.
 */
#include "edition_early/frameEditKV.h"

#include "core/domain/unitVexaFormData.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/DelimitedText.h"

#include <algorithm>

namespace vexa {

std::vector<TKeptCell> KeptCells(const TVexaTemplate& Template) {
    std::vector<TKeptCell> cells;
    const std::string list = Template.GetFPValue("FORM.SAVETOLOCAL");
    const sheet::TWorkbook& book = const_cast<TVexaTemplate&>(Template).Book();
    std::size_t begin = 0;
    while (begin < list.size()) {
        // Without a further ";" find returns npos, so min ends the last entry at the list's end;
        // begin then becomes size + 1 and the loop stops.
        const std::size_t end = std::min(list.find(';', begin), list.size());
        const std::vector<std::string> items =
            rtl::SplitDelimitedText(std::string_view(list).substr(begin, end - begin), ',');
        begin = end + 1;
        if (items.size() < 2)
            continue;
        for (int sheet = 0; sheet < book.SheetCount(); ++sheet) {
            if (book.GetSheet(sheet).Caption() != items[0])
                continue;
            for (std::size_t item = 1; item < items.size(); ++item)
                cells.push_back({sheet, items[0], items[item]});
            break;
        }
    }
    return cells;
}

std::string KeptCellPeriod(rtl::TDateTime Begin, rtl::TDateTime End) {
    return rtl::FormatDateTime("yyyy-mm-dd", Begin) + rtl::FormatDateTime("yyyy-mm-dd", End);
}

TEditKVFrame::TEditKVFrame(QWidget* Owner) : TVexaEditFrame(Owner) {}

bool TEditKVFrame::DoSave(const std::string& FileName) {
    if (!TVexaEditFrame::DoSave(FileName))
        return false;
    SaveDataToDB();
    return true;
}

bool TEditKVFrame::AfterLoad() {
    const bool result = TVexaEditFrame::AfterLoad();
    LoadDataFromDB();
    return result;
}

// Dereferences FormMD, so the caller must have checked it first; a missing FormType merely gives
// an empty type name.
TFormDataListKey TEditKVFrame::KeyOf(const TKeptCell& Cell) const {
    // The cells belong to the form's own account, whichever account is current meanwhile.
    return {GetCurrentAccountId(), FormType ? FormType->Name : std::string(), Cell.SheetCaption,
            Cell.CellName, KeptCellPeriod(FormMD->BizDateBegin, FormMD->BizDateEnd)};
}

void TEditKVFrame::SaveDataToDB() {
    if (!Template || FormMD == nullptr)
        return;
    for (const TKeptCell& cell : KeptCells(*Template)) {
        const TPoint point = CellTextToGridPoint(cell.CellName);
        KVDM->SaveCellValue(KeyOf(cell),
                            Template->Book().GetSheet(cell.Sheet).DisplayText(point.X, point.Y));
    }
}

void TEditKVFrame::LoadDataFromDB() {
    if (!Template || FormMD == nullptr)
        return;
    for (const TKeptCell& cell : KeptCells(*Template)) {
        CellTextToGridPoint(cell.CellName); // a reference that names no cell is an error here
        // A stored empty text still overwrites the cell; a cell without a row is left as it is.
        if (const std::optional<std::string> value = KVDM->QueryCellValue(KeyOf(cell)))
            Template->SetCellText(cell.Sheet, cell.CellName, *value);
    }
}

} // namespace vexa
