// The edit window's sheet lists and navigation, find, the dynamic sheet and row commands, the
// validation pane and the layouts of the panes.
#include "workspace/formVexaEdit.h"

#include "core/database/dmFormData.h"
#include "core/globals/unitConsts.h"
#include "core/utils/unitSystem_Files.h"
#include "core/windows/formVexaCustom.h"
#include "core/windows/unitVexaCommon.h"
#include "engine/formToolValidate.h"
#include "engine/unitTaxConsts.h"
#include "engine/unitVexaTemplate.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/RtfText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheetview/SheetView.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "workspace/FormVexaGuide.h"
#include "workspace/formValidateData.h"
#include "workspace/formVexaEdit_Commands.h"
#include "workspace/frameEdit.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace vexa {

using editform::Command;
using editform::SubMenu;

namespace {

// Size given to the lower pane when it is opened from its folded state and when the window returns
// to the layout with panes at the bottom.
constexpr int PaneHeight = 120;
constexpr int NavigationWidth = 150;
constexpr int PositionRole = Qt::UserRole; // a sheet's position in the visible-sheet list
const QColor ShownSheetColor(88, 138, 223);

// The failed rule of a validation entry; null for anything else.
TVTCellValidationRule* RuleOf(const TStringList& list, int index) {
    return dynamic_cast<TVTCellValidationRule*>(list.Objects(index).get());
}

// The value of a cell as text, upper-cased when letter case does not count.
std::string CellValueText(const sheet::TSheet& page, int col, int row, bool caseFold) {
    const std::string text = sheet::ValueToText(page.GetValue(col, row));
    return caseFold ? rtl::UpperCase(text) : text;
}

// Folds the cell's value but not the text sought, so with caseFold the caller must pass text that
// is already upper-cased: "ab" arrives as "AB" and is then found in a cell holding "xAby". An
// empty text matches empty cells when wholeCell is set and matches nothing in a partial search.
bool CellMatches(const sheet::TSheet& page, int col, int row, const std::string& text,
                 bool onlyUnlocked, bool wholeCell, bool caseFold) {
    if (onlyUnlocked && page.Locked(col, row))
        return false;
    const std::string value = CellValueText(page, col, row, caseFold);
    return wholeCell ? value == text : !text.empty() && value.find(text) != std::string::npos;
}

// Keeps the guide link at the bottom right of the hint memo, whatever the memo's size.
class TLinkPlacer : public QObject {
public:
    // The memo becomes the Qt parent, so this object is destroyed along with it. Memo and link
    // need the same parent widget, because Place() uses the memo's geometry directly as
    // coordinates for the link.
    TLinkPlacer(QWidget* memo, QLabel* link) : QObject(memo), memo_(memo), link_(link) {
        memo->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == memo_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            Place();
        // False lets the event travel on to the memo; true would swallow its resize and move
        // events.
        return false;
    }
    void Place() {
        link_->adjustSize();
        const QRect memo = memo_->geometry();
        // With a memo of 200 by 100 at the origin and a link 50 wide, right() is 199 and bottom()
        // is 99, which puts the link at (147, 82).
        link_->move(memo.right() - link_->width() - 2, memo.bottom() - 17);
        link_->raise();
    }

private:
    QWidget* memo_;
    QLabel* link_;
};

} // namespace

// Creates the actions first, then places them on the tool bar, then connects the handlers, because
// each stage uses the objects of the one before. The main bar, its submenu action, the sheet
// lists, the pane tabs and the validation list must exist before the call.
void TVexaEditForm::BuildNavigation() {
    QStyle* look = style();
    actFormValidate = Command(this, "actFormValidate", "审核", "",
                              QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_V));
    actFormValidate->setToolTip(QStringLiteral("对输入的报表数据进行审核"));
    actFormValidate->setIcon(look->standardIcon(QStyle::SP_DialogApplyButton));
    actFormSelect = Command(this, "actFormSelect", "选择表单", "");
    actFormSelect->setToolTip(
        QStringLiteral("按Ctrl+N切换到下一个表单，按Ctrl+M切换到第一个或最后一个表单"));
    actBackMainForm = Command(this, "actBackMainForm", "返回主表", "");
    actFormSelectNext =
        Command(this, "actFormSelectNext", "下一个表单", "", QKeySequence(Qt::CTRL | Qt::Key_N));
    actFormSelectPrev =
        Command(this, "actFormSelectPrev", "上一个表单", "", QKeySequence(Qt::CTRL | Qt::Key_B));
    actFormSelectFirst =
        Command(this, "actFormSelectFirst", "第一个表单", "", QKeySequence(Qt::CTRL | Qt::Key_M));
    actFindInForm = Command(this, "actFindInForm", "查找", "", QKeySequence(Qt::CTRL | Qt::Key_F));
    actFindInForm->setToolTip(QStringLiteral("查找报表内容"));
    actFindInForm->setIcon(look->standardIcon(QStyle::SP_FileDialogContentsView));

    dxBarSubItemOperate = SubMenu(dxbarMainBar, "dxBarSubItemOperate", "操作",
                                  QStyle::SP_FileDialogNewFolder, actFormReset);
    // Stays hidden until ShowDynamicOperations finds a command to put into the menu.
    dxBarSubItemOperate->setVisible(false);
    dxbarMainBar->insertAction(dxBarSubItem1, actFormValidate);

    btnChangeLayout = dxbarMainBar->addAction(look->standardIcon(QStyle::SP_TitleBarNormalButton),
                                              QStringLiteral("改变窗口布局"));
    btnChangeLayout->setObjectName(QStringLiteral("btnChangeLayout"));
    dxbarMainBar->addAction(actFindInForm);
    bliFormList = new QComboBox(dxbarMainBar);
    bliFormList->setObjectName(QStringLiteral("bliFormList"));
    bliFormList->setMinimumContentsLength(16);
    bliFormList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bliFormList->setToolTip(actFormSelect->toolTip());
    // Qt shows and hides a widget on a tool bar through the action that addWidget returns. That
    // action gets a name here so that InitFormList can look it up again and hide the box.
    dxbarMainBar->addWidget(bliFormList)->setObjectName(QStringLiteral("bliFormListItem"));
    bbBackMainForm = dxbarMainBar->addAction(actBackMainForm->text());
    bbBackMainForm->setObjectName(QStringLiteral("bbBackMainForm"));
    // The data holds the list position that the "back" command selects; InitFormList sets it to 0
    // again for each new list.
    bbBackMainForm->setData(0);

    auto run = [this](QAction* action, std::function<void()> handler) {
        editform::OnTriggered(this, action, std::move(handler));
    };
    run(actFormValidate, [this] { actFormValidateExecute(); });
    run(actFindInForm, [this] { actFindInFormExecute(); });
    run(btnChangeLayout, [this] { ChangeLayout(); });
    auto backMain = [this] {
        pgcForm->setCurrentIndex(0);
        if (Frame)
            Frame->FormSelect(bbBackMainForm->data().toInt());
        const QSignalBlocker hold(bliFormList);
        bliFormList->setCurrentIndex(bliFormList->count() > 0 ? 0 : -1);
    };
    run(actBackMainForm, backMain);
    run(bbBackMainForm, backMain);
    // Wraps round at the end: with three sheets and position 2 active, 2 + 1 is not below 3, so
    // the target is 0.
    run(actFormSelectNext, [this] {
        const int count = bliFormList->count();
        if (count > 0)
            actFormSelectExecute(Frame && Frame->GetActivePageIndex() + 1 < count
                                     ? Frame->GetActivePageIndex() + 1
                                     : 0);
    });
    // Jumps to the first sheet, or to the last one if the first is already active, so repeated use
    // swaps between the two ends.
    run(actFormSelectFirst, [this] {
        const int count = bliFormList->count();
        if (count > 0)
            actFormSelectExecute(Frame && Frame->GetActivePageIndex() == 0 ? count - 1 : 0);
    });
    // The activated signal reports a choice by the user and not an index set by code, so updating
    // the box elsewhere does not come back through this handler.
    connect(bliFormList, &QComboBox::activated, this, [this](int index) {
        RunUIHandler([this, index] { actFormSelectExecute(index); }, this);
    });
    // Unlike activated, currentIndexChanged also fires when code sets the index. Code that fills
    // or synchronises this box therefore blocks its signals, while the step buttons and the cell
    // search rely on the signal to switch the sheet. Index -1, which an emptied box reports, is
    // ignored.
    connect(cbbFormsList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && Frame)
            RunUIHandler(
                [this, index] {
                    Frame->FormSelect(index);
                    DoAfterFormSheetChange();
                },
                this);
    });
    connect(nbFormList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const int position = item ? item->data(0, PositionRole).toInt() : -1;
        if (position >= 0)
            RunUIHandler([this, position] { actFormSelectExecute(position); }, this);
    });
    // Connects a button that either jumps to an end, with the sign of delta choosing which, or
    // moves by delta. There is no wrapping: a target outside the list is dropped, which also
    // covers the empty list, where count - 1 is -1. Setting the index is enough, as the box's own
    // handler then selects the sheet.
    auto step = [this](QToolButton* button, int delta, bool toEnd) {
        connect(button, &QToolButton::clicked, this, [this, delta, toEnd] {
            const int count = cbbFormsList->count();
            const int current = cbbFormsList->currentIndex();
            const int target = toEnd ? (delta < 0 ? 0 : count - 1) : current + delta;
            if (target >= 0 && target < count && target != current)
                cbbFormsList->setCurrentIndex(target);
        });
    };
    step(btnFirst, -1, true);
    step(btnPrev, -1, false);
    step(btnNext, 1, false);
    step(btnLast, 1, true);
    connect(lvValidations, &QTreeWidget::itemClicked, this,
            [this] { RunUIHandler([this] { lvValidationsClick(); }, this); });
    connect(lvValidations, &QTreeWidget::itemDoubleClicked, this,
            [this] { RunUIHandler([this] { lvValidationsDblClick(); }, this); });
    new TLinkPlacer(mmFormHint, lblMoreGuide);
    connect(lblMoreGuide, &QLabel::linkActivated, this,
            [this] { RunUIHandler([this] { ShowMoreGuide(); }, this); });
    // Folds or opens the pane by clicks on its tabs. A second click on the tab last clicked folds
    // an open pane down to its tab bar, a click on another tab of an open pane leaves the height
    // alone, and a click on any tab of a folded pane opens it. With the panes at the right there
    // is no height to fold.
    connect(pgcForm->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        if (LayoutImage == 28)
            return;
        // With a tab bar 26 high the folded height is 30, so a pane of 120 counts as expanded and
        // one of 30 as folded.
        const int folded = pgcForm->tabBar()->sizeHint().height() + 4;
        const bool expanded = pgcForm->height() > folded;
        if (expanded && index == lastPaneTab_)
            SetPaneHeight(folded);
        else if (!expanded)
            SetPaneHeight(PaneHeight);
        lastPaneTab_ = index;
    });
}

// ---- The sheet lists ----

void TVexaEditForm::InitFormList(const TStringList* Captions) {
    // Sheet to show first, as a position in Captions; -1 leaves the frame on the page it has. The
    // template names it by workbook index, which can differ from the list position, so the sheet's
    // caption is used to translate one into the other.
    int target = -1;
    if (Frame && Frame->Template && Captions) {
        const int page =
            rtl::StrToIntDef(Frame->Template->GetFpCurrentValue("FORM.FIRSTPAGEINDEX"), 0);
        const sheet::TWorkbook& book = Frame->ssMainBook.Book();
        if (page >= 0 && page < book.SheetCount())
            target = Captions->IndexOf(book.GetSheet(page).Caption());
    }
    // Clearing and filling the boxes changes their current index. Without the blockers the handler
    // of cbbFormsList would select sheets while the lists are half built.
    const QSignalBlocker holdCombo(cbbFormsList);
    const QSignalBlocker holdList(bliFormList);
    cbbFormsList->clear();
    bliFormList->clear();
    nbFormList->clear();
    const int count = Captions ? Captions->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const QString caption = qtui::QText(Captions->Strings(i));
        cbbFormsList->addItem(caption, i + 1);
        bliFormList->addItem(caption);
        auto* item = new QTreeWidgetItem(nbFormList, {caption});
        item->setToolTip(0, caption);
        // Clicks and the marking of the shown sheet go by this stored position, not by the item's
        // row.
        item->setData(0, PositionRole, i);
    }
    const bool several = count > 1;
    // The box's action is not kept in a variable, so it is found by the name given in
    // BuildNavigation. With a single sheet there is nothing to choose and the box disappears.
    for (QAction* action : dxbarMainBar->actions())
        if (action->objectName() == QStringLiteral("bliFormListItem"))
            action->setVisible(several);
    bbBackMainForm->setVisible(several);
    bbBackMainForm->setData(0);
    bliFormList->setCurrentIndex(several ? 0 : -1);
    pnlFormList->setVisible(cbbFormsList->count() > 1);
    if (pnlFormList->isVisibleTo(this)) {
        // The lower bound of 400 covers a splitter that has no real width yet: it gives 150 and
        // 250, whereas a width of 1000 gives 150 and 850.
        const int total = std::max(splFormList->width(), 400);
        splFormList->setSizes({NavigationWidth, total - NavigationWidth});
    }
    cbbFormsList->setMaxVisibleItems(std::max(1, cbbFormsList->count()));
    // Signals are still blocked here, so setting the index does not switch the sheet; the explicit
    // FormSelect below does that.
    cbbFormsList->setCurrentIndex(target);
    if (target >= 0 && Frame)
        Frame->FormSelect(target);
    // Runs for an empty or null list too, so that the description and the dynamic menu do not keep
    // the content of the previous form.
    DoAfterFormSheetChange();
}

// Takes a sheet's index in the workbook, not its list position, and translates it through the
// frame. A sheet without a valid position, or a missing frame, yields the text for "unknown".
std::string TVexaEditForm::GetFormSheetCaption(int PageIndex) const {
    if (Frame && Frame->SheetCaptions) {
        const int position = Frame->GetPageIndexByActualSheetIndex(PageIndex);
        if (position >= 0 && position < Frame->SheetCaptions->Count())
            return Frame->SheetCaptions->Strings(position);
    }
    return "未知";
}

// Common path for choosing a sheet by list position; a position outside the list is ignored. The
// frame switches first, then both boxes follow, then the dependent parts are refreshed.
void TVexaEditForm::actFormSelectExecute(int Position) {
    if (!Frame || Position < 0 || Position >= bliFormList->count())
        return;
    Frame->FormSelect(Position);
    {
        // Without the blocker on cbbFormsList its handler would select the sheet again and run
        // DoAfterFormSheetChange a second time.
        const QSignalBlocker holdList(bliFormList);
        const QSignalBlocker holdCombo(cbbFormsList);
        bliFormList->setCurrentIndex(Position);
        cbbFormsList->setCurrentIndex(Position);
    }
    DoAfterFormSheetChange();
}

// Brings everything that depends on the active sheet up to date: the marking in the list, the
// description text and the dynamic commands. Listeners are told last, when the window already
// shows the new state. Without a frame the description falls back to its "none" text.
void TVexaEditForm::DoAfterFormSheetChange() {
    const int active = Frame ? Frame->GetActivePageIndex() : -1;
    if (active >= 0) {
        // The style builds an icon afresh on every request: two serve every sheet of the list.
        const QIcon shownIcon = style()->standardIcon(QStyle::SP_ArrowRight),
                    otherIcon = style()->standardIcon(QStyle::SP_FileIcon);
        for (int i = 0; i < nbFormList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = nbFormList->topLevelItem(i);
            const bool shown = item->data(0, PositionRole).toInt() == active;
            QFont font = item->font(0);
            font.setBold(shown);
            item->setFont(0, font);
            // An empty brush takes the colour override away, so the item returns to the default
            // text colour.
            item->setForeground(0, shown ? QBrush(ShownSheetColor) : QBrush());
            item->setIcon(0, shown ? shownIcon : otherIcon);
        }
    }
    const std::string caption = active >= 0 ? Frame->SheetCaptions->Strings(active) : "";
    const std::string description = VexaGlobals->RootPath + "template/docs/" + caption + ".rtf";
    std::error_code error;
    // The caption becomes part of a path, so it has to pass as a bare file name first. The error
    // argument makes a failed file lookup return false instead of throwing, and the "none" text is
    // shown.
    if (!caption.empty() && IsBareFileName(caption + ".rtf") &&
        std::filesystem::is_regular_file(description, error))
        edtFormDescription->setPlainText(
            qtui::QText(rtl::RtfToPlainText(rtl::ReadFileBytes(description))));
    else
        edtFormDescription->setPlainText(QStringLiteral("（无）"));
    ShowDynamicOperations();
    if (OnFormSheetChange)
        OnFormSheetChange(nullptr);
}

// ---- Find ----

bool TVexaEditForm::FindNextCell(const std::string& Text, bool AllSheets, bool OnlyUnlocked,
                                 bool WholeCell, bool CaseFold, bool FromStart) {
    // Walks the sheets row by row from the cell after the active one, or from the first cell of
    // the first sheet with FromStart, and activates the first match. It does not wrap: false means
    // that no match lies between the start and the end of the range, so a caller who wants the
    // earlier cells has to search again with FromStart.
    if (!Frame || Frame->SheetIndexes.empty())
        return false;
    // CellMatches folds the cell's side alone, so the text sought is folded once here.
    const std::string text = CaseFold ? rtl::UpperCase(Text) : Text;
    int position = FromStart ? 0 : std::max(0, cbbFormsList->currentIndex());
    const sheet::TCellPos active = Frame->ssMain->ActiveCell();
    int startRow = FromStart ? 0 : active.Row;
    // One column further on, otherwise a repeated search would find the active cell again. From
    // column 2 of row 5 the search goes on at column 3 of row 5 and then at column 0 of row 6.
    int startCol = FromStart ? 0 : active.Col + 1;
    const sheet::TWorkbook& book = Frame->ssMainBook.Book();
    for (; position < static_cast<int>(Frame->SheetIndexes.size()); ++position) {
        // Positions count the sheets of the list; SheetIndexes turns them into workbook indexes.
        const sheet::TSheet& page = book.GetSheet(Frame->SheetIndexes[position]);
        for (int row = startRow; row < page.RowCount(); ++row) {
            // The starting column applies to the starting row alone; later rows begin at column 0.
            for (int col = row == startRow ? startCol : 0; col < page.ColumnCount(); ++col) {
                if (!CellMatches(page, col, row, text, OnlyUnlocked, WholeCell, CaseFold))
                    continue;
                // If the position changes, the box's handler selects the sheet and refreshes what
                // depends on it. The sheet has to be in place before the cell is activated, since
                // SetActiveCell takes no sheet.
                cbbFormsList->setCurrentIndex(position);
                Frame->FormSelect(position);
                Frame->ssMain->SetActiveCell(col, row);
                activateWindow();
                Frame->FocusEditBook();
                return true;
            }
        }
        if (!AllSheets)
            break;
        // The offset belonged to the sheet where the search began; the next sheets are read from
        // their first cell.
        startRow = 0;
        startCol = 0;
    }
    return false;
}

bool TVexaEditForm::FindAllCell(const std::string& Text, bool AllSheets, bool OnlyUnlocked,
                                bool WholeCell, bool CaseFold, QTreeWidget& ResultList) {
    // Earlier results go first, so a call without a frame also leaves the list empty.
    ResultList.clear();
    if (!Frame)
        return false;
    const std::string text = CaseFold ? rtl::UpperCase(Text) : Text;
    const sheet::TWorkbook& book = Frame->ssMainBook.Book();
    const int sheets = AllSheets ? static_cast<int>(Frame->SheetIndexes.size())
                                 : std::min<int>(1, Frame->SheetIndexes.size());
    for (int position = 0; position < sheets; ++position) {
        const sheet::TSheet& page = book.GetSheet(Frame->SheetIndexes[position]);
        const QString caption = qtui::QText(Frame->SheetCaptions->Strings(position));
        for (int row = 0; row < page.RowCount(); ++row)
            for (int col = 0; col < page.ColumnCount(); ++col)
                if (CellMatches(page, col, row, text, OnlyUnlocked, WholeCell, CaseFold)) {
                    // The match is made on the cell's value, while the row lists the displayed
                    // text; with a number format the two can differ.
                    auto* item = new QTreeWidgetItem(
                        &ResultList, {caption, qtui::QText(PointToCellText({col, row})),
                                      qtui::QText(page.DisplayText(col, row))});
                    // Keeps the list position, the form in which GotoCell expects a sheet, because
                    // the caption alone is not an index.
                    item->setData(0, Qt::UserRole, position);
                }
    }
    return ResultList.topLevelItemCount() > 0;
}

void TVexaEditForm::GotoCell(int Position, const std::string& CellText) {
    GotoCell(Position, CellTextToPoint(CellText));
}

// Position is a place in the sheet list, not a workbook index; Cell holds column and row counted
// from 0. The sheet is selected before the cell because the cell calls act on whichever sheet is
// shown.
void TVexaEditForm::GotoCell(int Position, const TPoint& Cell) {
    if (!Frame)
        return;
    actFormSelectExecute(Position);
    Frame->ssMain->SetActiveCell(Cell.X, Cell.Y);
    Frame->ssMain->ScrollToCell(Cell.X, Cell.Y);
    activateWindow();
    Frame->FocusEditBook();
}

// Does nothing unless the open form has the given type. The caption must belong to a visible sheet
// of the workbook and also occur in the sheet list; that sheet is then shown at cell A1.
void TVexaEditForm::SetCurrentPage(const std::string& FormTypeName, const std::string& SheetCaption,
                                   const std::string&) {
    if (SheetCaption.empty() || !Frame || !Frame->FormType || !Frame->SheetCaptions ||
        Frame->FormType->Name != FormTypeName)
        return;
    const sheet::TWorkbook& book = Frame->ssMainBook.Book();
    for (int page = 0; page < book.SheetCount(); ++page) {
        if (book.GetSheet(page).Caption() != SheetCaption || !book.GetSheet(page).Visible())
            continue;
        const int position = Frame->SheetCaptions->IndexOf(SheetCaption);
        if (position >= 0)
            GotoCell(position, std::string("A1"));
    }
}

void TVexaEditForm::actFindInFormExecute() {
    SharedApplicationWindow(FormFindDialog);
    // Set on each opening, so the dialog searches the edit window from which it was last called.
    FormFindDialog->EditForm = this;
    FormFindDialog->show();
    FormFindDialog->raise();
    FormFindDialog->activateWindow();
}

// ---- Dynamic sheets and rows ----

void TVexaEditForm::ShowDynamicOperations() {
    // Rebuilds the menu from nothing on each sheet change, since the row commands depend on the
    // active sheet. The related-party command depends on the form type alone; the sheet and row
    // commands also need a template and an editable frame.
    QMenu* menu = dxBarSubItemOperate->menu();
    for (QAction* action : menu->actions())
        action->deleteLater();
    menu->clear();
    if (Frame && Frame->FormType && Frame->FormType->Name == "TAX_GLYWWLBGB") {
        QAction* foreign = menu->addAction(QStringLiteral("增加表“境外关联方信息表”"));
        foreign->setData(0);
        connect(foreign, &QAction::triggered, this,
                [this, foreign] { RunUIHandler([this, foreign] { AddJWGLFXXB(foreign); }, this); });
    }
    if (Frame && Frame->Template && Frame->Editable) {
        AddDrSheetMenu();
        AddDrRowMenu(Frame->ssMain->ActiveSheet());
    }
    // An empty menu is taken off the bar altogether.
    dxBarSubItemOperate->setVisible(!menu->actions().isEmpty());
}

// Adds a command for each template entry of the form "name=index". The last equals sign is the
// separator, so a name may contain one itself: "A=B=3" gives the name "A=B" and index 3. Entries
// without the sign are skipped, and an index that is not a number becomes -1, which
// AddDynamicSheet ignores.
void TVexaEditForm::AddDrSheetMenu() {
    TStringList templates;
    Frame->Template->GetDrSheetTemplate(templates);
    for (const auto& entry : templates.Entries()) {
        const std::size_t equals = entry.Key.rfind('=');
        if (equals == std::string::npos)
            continue;
        QAction* button = dxBarSubItemOperate->menu()->addAction(
            qtui::QText("增加表  " + entry.Key.substr(0, equals)));
        button->setData(rtl::StrToIntDef(entry.Key.substr(equals + 1), -1));
        connect(button, &QAction::triggered, this, [this, button] {
            RunUIHandler([this, button] { AddDynamicSheet(button); }, this);
        });
    }
}

// Adds a sheet from the template whose index is stored in the sending action, then extends all
// three sheet lists to match. A negative position from the frame means that no sheet was added,
// and the lists stay as they are.
void TVexaEditForm::AddDynamicSheet(QObject* Sender) {
    const auto* button = qobject_cast<QAction*>(Sender);
    const int templateSheet = button ? button->data().toInt() : -1;
    if (templateSheet < 0 || !Frame)
        return;
    const int position = Frame->AddSheetPage(templateSheet);
    if (position < 0)
        return;
    const QString caption = qtui::QText(Frame->SheetCaptions->Strings(position));
    {
        // Selection is left to the call at the end; an unblocked box would already switch the
        // sheet while the navigation list still lacks its item.
        const QSignalBlocker holdCombo(cbbFormsList);
        const QSignalBlocker holdList(bliFormList);
        bliFormList->addItem(caption);
        // Continues the numbering from 1 used by InitFormList: with three sheets in the box the
        // new one gets number 4.
        cbbFormsList->addItem(caption, cbbFormsList->count() + 1);
        cbbFormsList->setCurrentIndex(cbbFormsList->count() - 1);
    }
    auto* item = new QTreeWidgetItem(nbFormList, {caption});
    item->setToolTip(0, caption);
    item->setData(0, PositionRole, position);
    if (OnAddSheetPage)
        OnAddSheetPage(this, position, caption.toStdString());
    // Has to come after the box has grown, because positions are checked against the number of its
    // items.
    actFormSelectExecute(position);
}

// PageIndex is the workbook index of the shown sheet. The label shows the entry's key, but the
// action carries the block's Name, by which AddDrRow looks the block up; entries that hold no
// dynamic block are left out.
void TVexaEditForm::AddDrRowMenu(int PageIndex) {
    TStringList blocks;
    Frame->Template->GetDrRegionListBySheetIndex(PageIndex, blocks);
    for (const auto& entry : blocks.Entries()) {
        const auto* block = dynamic_cast<const TVTDynaRegion*>(entry.Object.get());
        if (!block)
            continue;
        QAction* button =
            dxBarSubItemOperate->menu()->addAction(qtui::QText("增加行  " + entry.Key));
        button->setData(qtui::QText(block->Name));
        connect(button, &QAction::triggered, this,
                [this, button] { RunUIHandler([this, button] { AddDrRow(button); }, this); });
    }
}

void TVexaEditForm::AddDrRow(QObject* Sender) {
    const auto* button = qobject_cast<QAction*>(Sender);
    if (!button || !Frame || !Frame->Template)
        return;
    const std::string name = button->data().toString().toStdString();
    // Stays -1 if the template does not report a sheet for the block, and then nothing is added.
    int page = -1;
    TRect rect;
    Frame->Template->GetDRInfo(name, page, rect);
    if (page < 0)
        return;
    // The add-row command is triggered without arguments, so the block and the active cell are set
    // beforehand to tell it where to work.
    Frame->Template->ActiveDR = name;
    Frame->ssMain->SetActiveCell(rect.Left, rect.Top);
    Frame->cmdFormAddRow->trigger();
}

// Reads a range of check cells from the template and ticks the first one that still shows "0", so
// each use switches on one more entry. The dependent regions are refreshed afterwards, whether or
// not a cell was found.
void TVexaEditForm::AddJWGLFXXB(QObject*) {
    if (!Frame || !Frame->Template || !Frame->Template->CheckFPExist("FORM.JWGLFXXBXZ"))
        return;
    TVexaTemplate& form = *Frame->Template;
    std::string text = form.GetFpCellText("FORM.JWGLFXXBXZ");
    // Turns a formula that joins two references with a colon into a comma list: B3&":"&B9 becomes
    // B3,B9. The joining part is five characters long, and the text gets shorter with each pass,
    // so the loop ends.
    for (std::size_t at = text.find("&\":\"&"); at != std::string::npos; at = text.find("&\":\"&"))
        text.replace(at, 5, ",");
    const std::vector<std::string> items = rtl::SplitDelimitedText(text, ',');
    if (items.size() == 2) {
        int firstSheet = -1;
        int lastSheet = -1;
        const TPoint first = form.ExplaintFormula(items[0], firstSheet);
        const TPoint last = form.ExplaintFormula(items[1], lastSheet);
        if (firstSheet >= 0)
            for (int row = first.Y; row <= last.Y; ++row)
                if (form.Book().GetSheet(firstSheet).DisplayText(first.X, row) == "0") {
                    form.SetCheckStatus(firstSheet, {first.X, row}, false, "1");
                    // Formulas that depend on the tick must be current before the regions are
                    // compared and updated below.
                    form.Book().Recalculate();
                    break;
                }
    }
    if (Frame->OnRefreshCtrlArea)
        Frame->OnRefreshCtrlArea(0);
    if (form.CheckAreaIsChange("CR_CELL_CONTROL", 3) ||
        form.CheckAreaIsChange("CR_CELL_CONTROL", 4)) {
        // The region is updated before the formats are applied, so that these follow its new
        // content.
        form.UpdateRegion("CR_CELL_CONTROL");
        form.ApplyCellFormatControls(-1);
    }
}

// ---- The validation pane ----

void TVexaEditForm::actFormValidateExecute() {
    if (!Frame)
        return;
    if (!Frame->FormValidate())
        Message("报表审核发生问题，可能存在数据错误！", "报表审核", MB_OK | MB_ICONINFORMATION);
    // Runs whatever the outcome, so a check without findings also removes the old rows and resets
    // the tab's title.
    ShowValidations(Frame->Validations.get());
}

// Fills the pane from the rule list and counts errors and doubts for the tab's title; a null list
// is treated as empty. Level 1 is an error and level 2 is left to DoImmediateValidation; any other
// level is a doubt.
void TVexaEditForm::ShowValidations(const TStringList* List) {
    lvValidations->clear();
    actPrintValidations->setEnabled(List && List->Count() > 0);
    int errors = 0;
    int doubts = 0;
    for (int k = 0; List && k < List->Count(); ++k) {
        const TVTCellValidationRule* rule = RuleOf(*List, k);
        if (!rule || rule->Level == 2)
            continue;
        (rule->Level == 1 ? errors : doubts) += 1;
        // The last column keeps the entry's index in the list, because skipped entries make row
        // numbers differ from it: levels 1, 2, 0 give two rows, with indexes 0 and 2.
        // lvValidationsClick reads it back.
        auto* row = new QTreeWidgetItem(lvValidations,
                                        {QString::fromUtf8(rule->Level == 1 ? "错误" : "疑点"),
                                         qtui::QText(GetFormSheetCaption(rule->SheetIndex)),
                                         qtui::QText(rule->Title), qtui::QText(rule->Message),
                                         QString::number(k)});
        // A text cut at its column's edge reads whole under the pointer.
        for (int column = 1; column <= 3; ++column)
            row->setToolTip(column, row->text(column));
    }
    // Two errors and one doubt give "报表审核(2个错误，1个疑点！)"; a kind with no findings is not mentioned.
    std::string caption = "报表审核(无问题)";
    if (errors > 0 && doubts > 0)
        caption = rtl::Format("报表审核(%d个错误，%d个疑点！)", {errors, doubts});
    else if (errors > 0)
        caption = rtl::Format("报表审核(%d个错误！)", {errors});
    else if (doubts > 0)
        caption = rtl::Format("报表审核(%d个疑点)", {doubts});
    const int tab = pgcForm->indexOf(tabFormValidations);
    pgcForm->setTabText(tab, qtui::QText(caption));
    pgcForm->setTabIcon(tab, lvValidations->topLevelItemCount() > 0
                                 ? style()->standardIcon(QStyle::SP_MessageBoxWarning)
                                 : QIcon());
}

void TVexaEditForm::DoImmediateValidation(const TStringList* List) {
    // Handles the level 2 rules that the pane leaves out: each is reported once in a message and,
    // if it carries an Extra text, that text is written into its cell first.
    if (!List || !Frame || !Frame->Template)
        return;
    for (int k = 0; k < List->Count(); ++k) {
        TVTCellValidationRule* rule = RuleOf(*List, k);
        if (!rule || rule->Level != 2 || rule->Passed)
            continue;
        // Set before the write, the recalculation and the message, so that the rule is skipped if
        // any of them leads back here. It also keeps later calls with the same list from repeating
        // the message.
        rule->Passed = true;
        if (!rule->Extra.empty()) {
            sheet::TWorkbook& book = Frame->ssMainBook.Book();
            // SheetIndex is a workbook index and needs no translation here, unlike in
            // lvValidationsClick, which works with list positions.
            book.GetSheet(rule->SheetIndex).SetString(rule->Col, rule->Row, rule->Extra);
            book.Recalculate();
        }
        Message(rule->Message, "表单校验", MB_OK | MB_ICONWARNING);
    }
}

void TVexaEditForm::lvValidationsClick() {
    QTreeWidgetItem* row = lvValidations->currentItem();
    if (!row || !Frame || !Frame->Validations)
        return;
    // Text that is not a number gives -1, which the range check rejects. The upper bound matters
    // because the frame's list may have changed since the rows were filled.
    const int index = rtl::StrToIntDef(row->text(4).toStdString(), -1);
    if (index >= 0 && index < Frame->Validations->Count()) {
        if (const TVTCellValidationRule* rule = RuleOf(*Frame->Validations, index)) {
            // A rule may belong to a sheet that is not in the list; its position is then negative
            // and no jump is made.
            const int position = Frame->GetPageIndexByActualSheetIndex(rule->SheetIndex);
            if (position >= 0)
                GotoCell(position, TPoint{rule->Col, rule->Row});
        }
    }
    // GotoCell moves the focus to the sheet, so it is brought back here and the clicked row stays
    // current for keyboard use.
    lvValidations->setFocus();
    lvValidations->setCurrentItem(row);
}

void TVexaEditForm::lvValidationsDblClick() {
    SharedApplicationWindow(ValidateDataForm);
    ValidateDataForm->Init(*lvValidations);
    ValidateDataForm->ShowModal();
}

// ---- Panes and layouts ----

void TVexaEditForm::ShowMoreGuide() {
    // Opens the guide for the form type with the shown sheet, its active cell and the workbook
    // indexes of the listed sheets, joined by commas: 0, 2 and 3 become "0,2,3". With no sheet
    // shown the cell text is empty.
    if (!Frame || !Frame->FormType)
        return;
    std::string pages;
    for (int page : Frame->SheetIndexes)
        pages += (pages.empty() ? "" : ",") + std::to_string(page);
    const sheet::TCellPos cell = Frame->ssMain->ActiveCell();
    const int shown = Frame->ssMain->ActiveSheet();
    TFrmVexaFormGuide::ShowVexaFormGuide(Frame->FormType->Name, shown,
                                         shown >= 0 ? PointToCellText({cell.Col, cell.Row}) : "",
                                         pages);
}

// Gives the second pane of the splitter the height asked for and leaves the rest to the first: a
// total of 600 and a height of 120 give 480 and 120. A total smaller than the height leaves the
// first pane 0 instead of a negative size. With fewer than two panes there is nothing to divide.
void TVexaEditForm::SetPaneHeight(int Height) {
    QList<int> sizes = splForm->sizes();
    if (sizes.size() < 2)
        return;
    const int total = sizes[0] + sizes[1];
    splForm->setSizes({std::max(0, total - Height), Height});
}

// With the panes at the right the splitter may close its pane. In the other layouts the close is
// refused, and the pane switches between its folded height and PaneHeight instead, so its tabs
// stay within reach.
void TVexaEditForm::splFormBeforeClose(QObject*, bool& AllowClose) {
    if (LayoutImage == 28) {
        AllowClose = true;
        return;
    }
    AllowClose = false;
    const int folded = pgcForm->tabBar()->sizeHint().height() + 4;
    SetPaneHeight(folded < pgcForm->height() ? folded : PaneHeight);
}

// Moves the one sheet panel between the data tab and the splitter. Adding it to its new place
// gives it a new parent, which also takes it out of the old one.
void TVexaEditForm::PlaceSheetArea(bool InTab) {
    if (InTab) {
        tabFormData->layout()->addWidget(pnlFormData);
    } else {
        // Index 0 puts the sheets ahead of the panes, the order on which SetPaneHeight relies when
        // it treats the first size as the sheet area.
        splForm->insertWidget(0, pnlFormData);
        splForm->setStretchFactor(0, 1);
    }
    // Qt hides a widget when its parent changes, so it has to be shown again.
    pnlFormData->show();
}

// Steps through the layouts in a cycle, with LayoutImage as the state: 27 has the panes at the
// bottom, 28 at the right, 26 puts the sheets into a tab. From 26, or any other value, it goes
// back to 27. Going from 27 to 28 just turns the splitter, as the sheets are already in it.
void TVexaEditForm::ChangeLayout() {
    const int dataTab = pgcForm->indexOf(tabFormData);
    if (LayoutImage == 27) { // to panes at the right
        LayoutImage = 28;
        splForm->setOrientation(Qt::Horizontal);
        splForm->setHandleWidth(8);
        const int width = splForm->width();
        // Subtracting the third keeps the sum exact under integer division: a width of 1000 gives
        // 667 and 333.
        splForm->setSizes({width - width / 3, width / 3});
    } else if (LayoutImage == 28) { // to tabs
        LayoutImage = 26;
        PlaceSheetArea(true);
        pgcForm->setTabVisible(dataTab, true);
        pgcForm->setCurrentIndex(dataTab);
        splForm->setHandleWidth(0);
        // Leaves early because the lines at the end hide the data tab, which in this layout holds
        // the sheets.
        return;
    } else { // back to panes at the bottom
        LayoutImage = 27;
        PlaceSheetArea(false);
        splForm->setOrientation(Qt::Vertical);
        splForm->setHandleWidth(8);
        // Comes after the change of orientation, since the splitter's sizes are heights only when
        // it is vertical.
        SetPaneHeight(PaneHeight);
    }
    // In both splitter layouts the sheet panel is outside the data tab, so that tab is hidden and
    // the guide is brought to the front.
    pgcForm->setTabVisible(dataTab, false);
    pgcForm->setCurrentWidget(tabFormGuide);
}

} // namespace vexa
