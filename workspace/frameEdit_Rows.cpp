// The editor frame's row blocks and sheet pages: the context menu's row commands, adding and
// deleting rows of the blocks the template lets grow, and sheets copied from template sheets.
#include "workspace/frameEdit.h"

#include "core/windows/unitVexaCommon.h"
#include "platform/sheetview/SheetView.h"

#include <QAction>

namespace vexa {

void TVexaEditFrame::menuSSMainPopup() {
    if (!Editable || !Template)
        return;
    const TPoint cell = ActiveCell();
    bool canAdd = false;
    bool canDelete = false;
    Template->IsDynamicRow(ActiveSheet(), cell.X, cell.Y, canAdd, canDelete);
    cmdFormAddRow->setVisible(canAdd);
    cmdFormDeleteRow->setVisible(canDelete);
}

void TVexaEditFrame::AddDynaRow() {
    if (!Template)
        return;
    TBookEventsPause pause(*this);
    TRepaintSuspension hold(ssMainBook);
    Template->DRAddRow(ActiveSheet(), ActiveCell().Y);
}

void TVexaEditFrame::DeleteDynaRow() {
    if (!Template)
        return;
    bool deleted = false;
    {
        TRepaintSuspension hold(ssMainBook);
        deleted = Template->DRDeleteRow(ActiveSheet(), ActiveCell().Y);
    }
    if (!deleted)
        Message("删除失败：当前行不能被删除。", "删除行", MB_OK | MB_ICONERROR);
}

int TVexaEditFrame::AddSheetPage(int TemplateSheet) {
    if (!Template)
        return -1;
    const int page = Template->AddSheetPage(TemplateSheet);
    if (page < 0)
        return -1;
    SheetIndexes.push_back(page);
    SheetCaptions->Add(ssMainBook.Book().GetSheet(page).Caption());
    return static_cast<int>(SheetIndexes.size()) - 1;
}

void TVexaEditFrame::ReInitFormList() {
    if (!Template)
        return;
    Template->ReLoadSheet();
    InitFormList();
    if (Editable)
        SetEditableCellsBackgroundColor();
    else
        SetTemplateUnEdit();
}

} // namespace vexa
