// The edit window's printing: the shown sheet, all or picked sheets as a queue that prints one
// sheet after the other, each on A4 as its sheet control row says, the validation list as a
// table under the form's heading, and the print formats and names of the form's properties.
#include "workspace/formVexaEdit.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/utils/unitSystem_Text.h"
#include "core/windows/unitVexaCommon.h"
#include "engine/unitVexaTemplate.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheetview/SheetPrinter.h"
#include "platform/sheetview/SheetView.h"
#include "workspace/dlgFormExportAndPrint.h"
#include "workspace/formPrintContainer.h"
#include "workspace/formVexaEdit_Commands.h"
#include "workspace/frameEdit.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace vexa {

namespace {

constexpr const char* PrintFormatError = "打印初始化数据出错！";

// The default destination: the system's default printer without a dialog, or the preview.
bool PrintOnPrinter(const sheet::TSheetPrinter& printer, bool preview, QWidget* owner) {
    // Preview answers true although nothing was printed, so a caller that acts on a finished job
    // has to look at its preview flag as well, as DoPrint does.
    if (preview) {
        printer.Preview(owner);
        return true;
    }
    // Without a default printer the job counts as failed: DoPrint gets false and queues no further
    // sheet.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        ShowError("没有可用的打印机，请先安装并设置默认打印机。", owner);
        return false;
    }
    QPrinter device(QPrinter::HighResolution);
    return printer.Print(device);
}

} // namespace

// Creates the print commands, hangs them in the menu and ties them to their handlers. PrintOutput
// is set here too, and both DoPrint and DoPrintValidations call it, so this has to run before
// anything is printed.
void TVexaEditForm::BuildPrint() {
    actFormPrint = editform::Command(this, "actFormPrint", "打印", "打印报表");
    actPrintCurrentForm =
        editform::Command(this, "actPrintCurrentForm", "当前表单", "打印当前编辑的表单",
                          QKeySequence(Qt::CTRL | Qt::Key_P));
    actFormPrintPreview = editform::Command(this, "actFormPrintPreview", "预览当前表单", "",
                                            QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_P));
    actPrintMultiForms = editform::Command(this, "actPrintMultiForms", "多张表单", "打印多个表单");
    actPrintAllForms = editform::Command(this, "actPrintAllForms", "全部表单", "打印全部表单");
    actPrintValidations = editform::Command(this, "actPrintValidations", "打印审核疑点", "");
    actPrintValidations->setEnabled(false);

    dxBarSubItemPrint = editform::SubMenu(dxbarMainBar, "dxBarSubItemPrint", "打印",
                                          QStyle::SP_FileIcon, dxBarSubItemOperate);
    dxBarSubItemPrint->menu()->addActions(
        {actPrintCurrentForm, actFormPrintPreview, actPrintMultiForms, actPrintAllForms});
    dxBarSubItemPrint->menu()->addSeparator();
    dxBarSubItemPrint->menu()->addAction(actPrintValidations);

    auto run = [this](QAction* action, std::function<void()> handler) {
        editform::OnTriggered(this, action, std::move(handler));
    };
    // Yields -1 while there is no frame. DoPrint turns down a negative index, so the commands that
    // use this then do nothing.
    auto shown = [this] { return Frame ? Frame->ssMain->ActiveSheet() : -1; };
    run(actFormPrint, [this, shown] { DoPrint(shown(), false); });
    run(actPrintCurrentForm, [this, shown] { DoPrint(shown(), false); });
    run(actFormPrintPreview, [this, shown] { DoPrint(shown(), true); });
    run(actPrintAllForms, [this] { actPrintAllFormsExecute(); });
    run(actPrintMultiForms, [this] { actPrintMultiFormsExecute(); });
    run(actPrintValidations, [this] { DoPrintValidations(false); });
    PrintOutput = [this](const sheet::TSheetPrinter& printer, bool preview) {
        return PrintOnPrinter(printer, preview, this);
    };
}

// ---- One sheet ----

int TVexaEditForm::CellIsCheckBoxCell(int Sheet, int Row, int Col) {
    // Answers 2 for a cell without a check box, 0 for a checked box and 1 for an unchecked one.
    // The template is asked with column before row, the reverse of this method's own parameters.
    std::shared_ptr<TVTCheckbox> box;
    if (!Frame || !Frame->Template || !Frame->Template->IsCheckboxCell(Sheet, Col, Row, box) ||
        !box)
        return 2;
    // The state comes from the shown text: with a CheckedText of "Y", a cell showing "Y" gives 0
    // and a cell showing anything else gives 1.
    const std::string text = Frame->ssMainBook.Book().GetSheet(Sheet).DisplayText(Col, Row);
    return text == box->CheckedText ? 0 : 1;
}

// Makes the sheet the active one, builds its settings and hands a job of this one sheet to
// PrintOutput. An index outside the workbook is ignored, and then no DoNextPrint is queued either.
void TVexaEditForm::DoPrint(int PageIndex, bool Preview) {
    if (!Frame || !Frame->Template || PageIndex < 0 ||
        PageIndex >= Frame->ssMainBook.Book().SheetCount())
        return;
    Frame->ssMain->SetActiveSheet(PageIndex);
    // These settings hold as they are for a sheet without a control row: A4, landscape and full
    // size.
    sheet::TPrintSettings settings;
    settings.PageSize = QPageSize(QPageSize::A4);
    settings.Orientation = QPageLayout::Landscape;
    settings.ScalePercent = 100;
    const TVTSheetControls& controls = Frame->Template->SheetControls();
    // There can be fewer control rows than sheets, and a row can be null, so both are checked
    // before the row is read.
    if (PageIndex < static_cast<int>(controls.size()) && controls[PageIndex]) {
        const TVTSheetControl& row = *controls[PageIndex];
        settings.PageTitle = qtui::QText(
            row.PrintCaption.empty() ? Frame->ssMainBook.Book().GetSheet(PageIndex).Caption()
                                     : row.PrintCaption);
        settings.Orientation =
            row.Orientation == 0 ? QPageLayout::Portrait : QPageLayout::Landscape;
        // A scale of zero or less means full size: 0 becomes 100, while 80 stays 80.
        settings.ScalePercent = row.PrintScale > 0 ? row.PrintScale : 100;
    }
    // Draws check box cells as boxes instead of their stored text. Other cells return early with
    // Handled untouched.
    settings.BeforePaintCell = [this](sheet::TCellPaint& cell) {
        const int answer = CellIsCheckBoxCell(cell.Sheet, cell.Row, cell.Col);
        if (answer == 2)
            return;
        cell.Painter->fillRect(cell.Rect, cell.Background);
        sheet::DrawCheckBox(*cell.Painter, cell.Rect, answer == 0);
        cell.Handled = true;
    };
    sheet::TSheetPrinter printer(Frame->ssMainBook.Book());
    printer.Add(PageIndex, settings);
    // Neither a failed job nor a preview moves the queue on. When a sheet started by DoNextPrint
    // fails, its entry stays in state printing, and CheckPrint asks about it before the next queue
    // is built.
    if (!PrintOutput(printer, Preview) || Preview)
        return;
    // The printer's end of the job drives the queue, once this command has returned.
    QMetaObject::invokeMethod(
        this, [this] { DoNextPrint(); }, Qt::QueuedConnection);
}

// ---- The queue ----

void TVexaEditForm::FreePrintSheets() {
    // CurrentPrintSheet points into an entry that PrintSheets owns, so it is reset together with
    // the list and cannot dangle.
    CurrentPrintSheet = nullptr;
    PrintSheets.clear();
}

// Finds the first entry still in state printNo, so sheets print in list order and finished ones
// are skipped. Null means that nothing is left.
TPrintSheet* TVexaEditForm::GetPrintSheet() {
    for (const auto& entry : PrintSheets)
        if (entry->State == printNo)
            return entry.get();
    return nullptr;
}

// Replaces the queue with one entry for each line of the forms list. Line i of the combo box
// belongs to Frame->SheetIndexes[i], and the loop stops at the shorter of the two.
void TVexaEditForm::GetPrintSheetsByFormsList() {
    FreePrintSheets();
    if (!Frame)
        return;
    for (int i = 0; i < cbbFormsList->count() && i < static_cast<int>(Frame->SheetIndexes.size());
         ++i) {
        auto entry = std::make_unique<TPrintSheet>();
        entry->SheetIndex = Frame->SheetIndexes[i];
        PrintSheets.push_back(std::move(entry));
    }
}

// Replaces the queue with the sheets whose line text equals a given caption. The order follows
// Captions, not the combo box, and a caption that matches no line adds nothing.
void TVexaEditForm::GetPrintSheetsByCaptions(const TStringList& Captions) {
    FreePrintSheets();
    if (!Frame)
        return;
    for (const auto& caption : Captions.Entries())
        for (int i = 0;
             i < cbbFormsList->count() && i < static_cast<int>(Frame->SheetIndexes.size()); ++i)
            if (cbbFormsList->itemText(i).toStdString() == caption.Key) {
                auto entry = std::make_unique<TPrintSheet>();
                entry->SheetIndex = Frame->SheetIndexes[i];
                PrintSheets.push_back(std::move(entry));
            }
}

// Closes the sheet just printed and starts the next. For sheets 0, 2 and 5, StartPrintQueue prints
// 0, the first call here marks it printOk and prints 2, the second prints 5, and the third finds
// nothing and leaves CurrentPrintSheet null.
void TVexaEditForm::DoNextPrint() {
    if (CurrentPrintSheet)
        CurrentPrintSheet->State = printOk;
    TPrintSheet* next = GetPrintSheet();
    CurrentPrintSheet = next;
    if (!next)
        return;
    // The state has to change before DoPrint: GetPrintSheet would otherwise pick this entry again,
    // and CheckPrint could not tell that a queue is running.
    next->State = printing;
    DoPrint(next->SheetIndex, false);
}

// True means that the caller may build a new queue: either no entry is in state printing, or the
// user agreed to start over.
bool TVexaEditForm::CheckPrint() {
    if (!CurrentPrintSheet || CurrentPrintSheet->State != printing)
        return true;
    return Message("正在打印多张表单,要重新打印吗", "打印", MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

// Prints the front entry directly. The DoNextPrint that DoPrint queues marks it printOk before
// looking for the next one, so the front sheet is not printed twice.
void TVexaEditForm::StartPrintQueue() {
    if (PrintSheets.empty())
        return;
    CurrentPrintSheet = PrintSheets.front().get();
    DoPrint(CurrentPrintSheet->SheetIndex, false);
}

void TVexaEditForm::actPrintAllFormsExecute() {
    if (!CheckPrint())
        return;
    if (Message("确定打印全部申报表吗？", "表单打印", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The old queue is dropped only here, after both questions were answered with yes; a refusal
    // leaves it as it was.
    GetPrintSheetsByFormsList();
    StartPrintQueue();
}

void TVexaEditForm::actPrintMultiFormsExecute() {
    if (!CheckPrint())
        return;
    TStringList captions;
    for (int i = 0; i < cbbFormsList->count(); ++i)
        captions.Add(cbbFormsList->itemText(i).toStdString());
    // The list goes in with all captions and is read back as the user's choice, so an empty list
    // afterwards counts like a cancelled dialog.
    if (!TFormExportAndPrintDialog::ShowExportAndPrintDialog(1, captions) || captions.Count() == 0)
        return;
    GetPrintSheetsByCaptions(captions);
    StartPrintQueue();
}

// ---- The validation list ----

void TVexaEditForm::DoPrintValidations(bool Preview) {
    SharedApplicationWindow(PrintContainerForm);
    TPrintContainerForm& container = *PrintContainerForm;
    container.ClearPnlContainer();
    container.SetIspoLandscape(true);
    const int columns = lvValidations->columnCount() - 1; // without the hidden entry index
    const int rows = lvValidations->topLevelItemCount();
    container.SetStringGridSize(rows, columns);
    for (int c = 0; c < columns; ++c) {
        container.ColumnCaptions[c] = lvValidations->headerItem()->text(c).toStdString();
        // The last column gets a fixed 550; the others take their width on screen, at least 30,
        // plus 5. A column of 20 becomes 35 and one of 120 becomes 125.
        container.Style.ColumnWidths[c] =
            c == columns - 1 ? 550 : std::max(lvValidations->columnWidth(c), 30) + 5;
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            container.Cells[r][c] = lvValidations->topLevelItem(r)->text(c).toStdString();
    container.FillSpreadsheet();

    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(11);
    const int account = GetCurrentAccountId();
    const std::string description =
        Frame && Frame->FormType ? Frame->FormType->Description : std::string();
    container.AddPrintString(description, oalMid, 0, 2, font);
    container.AddPrintString("纳税人名称：" + VexaAccountHelper->QueryAccountFullName(account),
                             oalLeft, 20, 20, font);
    container.AddPrintString("纳税人识别号：" + VexaAccountHelper->QueryAccountTaxPayerID(account),
                             oalLeft, 20, 40, font);
    // Without form data there is no period to show, and the heading simply lacks this line.
    if (FormMD)
        container.AddPrintString("所属时期：" + rtl::DateToStr(FormMD->BizDateBegin) + " 至 " +
                                     rtl::DateToStr(FormMD->BizDateEnd),
                                 oalLeft, 20, 60, font);
    // The heading lines stand at 2, 20, 40 and 60, so the table has to start beyond them; another
    // heading line needs a larger value here.
    container.SetSpreadSheetPos(oalMid, -1, 90);
    const std::unique_ptr<sheet::TSheetPrinter> printer = container.PreparePrint();
    PrintOutput(*printer, Preview);
}

// ---- Print formats and names ----

void TVexaEditForm::ParsePrintFormat() {
    // A filled PrintFormats means the property was already read; call ClearPrintFormats first to
    // have it read again.
    if (!Frame || !Frame->Template || !PrintFormats.empty())
        return;
    const std::string text = Frame->Template->GetFPValue("FORM.PRINT.FORMAT");
    if (text.empty())
        return;
    for (const std::string& entry : SplitString(text, '*')) {
        // An entry reads pages, orientation, print option and scale, with dots between them.
        // "1~3.P.0.80" gives sheets 1 to 3 portrait, PrintOption false and a scale of 80.
        const std::vector<std::string> parts = SplitString(entry, '.');
        const std::string range = parts.empty() ? "" : parts[0];
        const std::size_t tilde = range.find('~');
        int first = 0;
        int last = 0;
        // Without a tilde the same number serves as both ends, so "4" means 4 to 4. A range that
        // runs backwards, such as "5~2", is an error like text that is no number.
        if (!rtl::TryStrToInt(range.substr(0, tilde), first) ||
            !rtl::TryStrToInt(tilde == std::string::npos ? range : range.substr(tilde + 1), last) ||
            last < first) {
            // Entries read before the bad one are thrown away, since a partly filled map would
            // pass for a finished one on the next call.
            ClearPrintFormats();
            throw TVexaException(PrintFormatError);
        }
        TFormPrintFormat format;
        // Missing parts have defaults: anything but "P", in either case, is landscape, and
        // PrintOption is off only for exactly "0".
        format.Orientation = parts.size() > 1 && rtl::SameText(parts[1], "P") ? 0 : 1;
        format.PrintOption = !(parts.size() > 2 && parts[2] == "0");
        // A scale that is no number replaces the whole format, orientation and option included,
        // not just the scale.
        if (parts.size() > 3 && !rtl::TryStrToInt(parts[3], format.Scale)) {
            format = TFormPrintFormat{1, false, 100};
        }
        // Each page owns its copy, and a later entry replaces an earlier one for the same page.
        for (int page = first; page <= last; ++page)
            PrintFormats[page] = std::make_unique<TFormPrintFormat>(format);
    }
}

// Null when the active sheet has no entry. The pointer belongs to PrintFormats and is invalid
// after ClearPrintFormats.
TFormPrintFormat* TVexaEditForm::GetPrintFormat() {
    if (!Frame)
        return nullptr;
    const auto found = PrintFormats.find(Frame->ssMain->ActiveSheet());
    return found == PrintFormats.end() ? nullptr : found->second.get();
}

void TVexaEditForm::ClearPrintFormats() {
    PrintFormats.clear();
}

// Reads one cell reference per sheet, in sheet order, and keeps the text that cell shows. With
// "A1*B2" and three sheets, the third name stays empty.
void TVexaEditForm::ParsePrintSaveFileName() {
    if (!Frame || !Frame->Template || !PrintNames.empty())
        return;
    const std::string text = Frame->Template->GetFPValue("FORM.PRINT.SAVENAME");
    if (text.empty())
        return;
    try {
        const sheet::TWorkbook& book = Frame->ssMainBook.Book();
        const std::vector<std::string> cells = SplitString(text, '*');
        // Sizing the list to the sheet count gives sheets without a reference an empty name, and a
        // filled list stops a second reading.
        PrintNames.assign(static_cast<std::size_t>(book.SheetCount()), {});
        for (int page = 0; page < book.SheetCount() && page < static_cast<int>(cells.size());
             ++page) {
            const TPoint cell = CellTextToPoint(cells[static_cast<std::size_t>(page)]);
            PrintNames[static_cast<std::size_t>(page)] =
                book.GetSheet(page).DisplayText(cell.X, cell.Y);
        }
    } catch (const std::exception& e) {
        // A half-filled list would count as already read, so it is emptied before the error goes
        // on as a TVexaException.
        PrintNames.clear();
        throw TVexaException(e.what());
    }
}

// Gives the name read for the active sheet, or an empty string without a frame or before
// ParsePrintSaveFileName has filled the list.
std::string TVexaEditForm::GetPrinSaveFileName() {
    const int page = Frame ? Frame->ssMain->ActiveSheet() : -1;
    return page >= 0 && page < static_cast<int>(PrintNames.size())
               ? PrintNames[static_cast<std::size_t>(page)]
               : std::string();
}

} // namespace vexa
