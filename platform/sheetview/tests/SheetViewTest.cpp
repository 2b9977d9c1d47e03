// The grid view as its owner and the user drive it: editing through the model, the events and
// their vetoes, keyboard and mouse, pages and tabs, scrolling, zoom, frozen panes, paint hooks,
// and the screens a reviewer looks at.
#include "platform/sheetview/SheetView.h"
#include "platform/sheetview/tests/SampleForms.h"
#include "testsupport/Screens.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexa::sheet;
using vexa::testsupport::SaveScreen;

namespace {

// E5 (4, 4) is the first input cell of the prepayment return; E7 (4, 6) computes E5 - E6.
constexpr TCellPos kIncome{4, 4};
constexpr TCellPos kProfit{4, 6};
constexpr TCellPos kCheckBox{4, 14};

class SheetViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        samples::BuildPrepaymentReturn(book);
        view.resize(960, 560);
        view.SetWorkbook(&book);
        view.show();
        QApplication::processEvents();
    }
    TSheet& Main() { return book.GetSheet(0); }
    // Text from an input method, as a Chinese input method delivers it.
    static void Commit(QWidget* target, const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(target, &event);
    }
    QPoint Center(TCellPos cell) const { return view.CellRect(cell.Col, cell.Row).center(); }

    TWorkbook book;
    TSheetView view;
};

TEST_F(SheetViewTest, ACommittedEditGoesThroughTheModelAndRecalculatesDependants) {
    std::vector<std::string> told;
    view.OnEndEdit = [&](int sheet, int col, int row) {
        told.push_back("end " + std::to_string(sheet) + CellName(col, row));
    };
    view.OnCellValueChanged = [&](int sheet, int col, int row) {
        told.push_back("changed " + std::to_string(sheet) + CellName(col, row));
    };
    ASSERT_TRUE(view.SetActiveCell(kIncome.Col, kIncome.Row));
    ASSERT_TRUE(view.StartEdit(QStringLiteral("1000")));
    QTest::keyClick(view.EditorWidget(), Qt::Key_Return);

    EXPECT_FALSE(view.Editing());
    EXPECT_EQ(Main().GetValue(kIncome.Col, kIncome.Row).Number, 1000);
    EXPECT_NEAR(Main().GetValue(kProfit.Col, kProfit.Row).Number, 1000 - 834567.12, 1e-6);
    EXPECT_EQ(told, (std::vector<std::string>{"end 0E5", "changed 0E5"}));
    EXPECT_EQ(view.ActiveCell(), (TCellPos{4, 5})); // Enter moves down

    // Opening and storing without a change ends the edit without a change.
    told.clear();
    ASSERT_TRUE(view.StartEdit());
    QTest::keyClick(view.EditorWidget(), Qt::Key_Return);
    EXPECT_EQ(told, (std::vector<std::string>{"end 0E6"}));
}

TEST_F(SheetViewTest, EscapeLeavesTheCellAsItWas) {
    bool ended = false;
    view.OnEndEdit = [&](int, int, int) { ended = true; };
    view.SetActiveCell(kIncome.Col, kIncome.Row);
    ASSERT_TRUE(view.StartEdit(QStringLiteral("999")));
    QTest::keyClick(view.EditorWidget(), Qt::Key_Escape);
    EXPECT_FALSE(view.Editing());
    EXPECT_FALSE(ended);
    EXPECT_EQ(Main().GetValue(kIncome.Col, kIncome.Row).Number, 1234567.89);
    EXPECT_EQ(view.ActiveCell(), kIncome);
}

TEST_F(SheetViewTest, EditorsOpenOnlyWhereTheModelAndTheOwnerAllow) {
    struct Case {
        const char* what;
        TCellPos cell;
        std::function<void()> setUp;
        bool opens;
        bool asked; // OnEditing was consulted
    };
    bool veto = false;
    const Case cases[] = {
        {"an input cell", kIncome, [] {}, true, true},
        {"the owner refuses", kIncome, [&] { veto = true; }, false, true},
        {"a locked cell of a protected page", {1, 4}, [] {}, false, false},
        {"a read-only input cell", kIncome, [&] { Main().SetReadOnly(4, 4, true); }, false, false},
        {"a read-only workbook", kIncome, [&] { book.SetReadOnly(true); }, false, false},
        {"a locked cell once the page is open",
         {1, 4},
         [&] { Main().SetProtected(false); },
         true,
         true},
    };
    for (const Case& c : cases) {
        veto = false;
        Main().SetProtected(true);
        Main().SetReadOnly(4, 4, false);
        book.SetReadOnly(false);
        c.setUp();
        bool asked = false;
        view.OnEditing = [&](int, int, int, bool& canEdit) {
            asked = true;
            canEdit = !veto;
        };
        view.SetActiveCell(c.cell.Col, c.cell.Row);
        EXPECT_EQ(view.StartEdit(), c.opens) << c.what;
        EXPECT_EQ(view.EditorWidget() != nullptr, c.opens) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        view.FinishEdit(false);
    }
    // Typing into a refused cell types nothing.
    view.SetActiveCell(1, 4);
    Main().SetProtected(true);
    QTest::keyClick(&view, Qt::Key_7);
    EXPECT_FALSE(view.Editing());
}

TEST_F(SheetViewTest, ChineseTextFromAnInputMethodIsTypedIntoTheCell) {
    view.SetActiveCell(5, 4); // F5, an input cell
    // The first text of the input method opens the editor, as typing does.
    Commit(&view, QStringLiteral("营业"));
    ASSERT_TRUE(view.Editing());
    EXPECT_EQ(view.EditText(), QStringLiteral("营业"));
    // The user goes on composing in the editor.
    QInputMethodEvent preedit(QStringLiteral("shouru"), {});
    QApplication::sendEvent(view.EditorWidget(), &preedit);
    Commit(view.EditorWidget(), QStringLiteral("外收入"));
    QTest::keyClick(view.EditorWidget(), Qt::Key_Tab);
    EXPECT_EQ(Main().DisplayText(5, 4), "营业外收入");
    EXPECT_FALSE(view.Editing());
}

TEST_F(SheetViewTest, AFormulaThatDoesNotParseKeepsTheEditorOpen) {
    TSheet& schedule = book.GetSheet(1);
    view.SetActiveSheet(1);
    view.SetActiveCell(2, 8);
    ASSERT_TRUE(view.StartEdit(QStringLiteral("=SUM(C3:C6")));
    QTest::keyClick(view.EditorWidget(), Qt::Key_Return);
    EXPECT_TRUE(view.Editing());
    EXPECT_TRUE(schedule.IsEmpty(2, 8));
    EXPECT_FALSE(view.FinishEdit(true));
    // Mended, it stores and computes.
    static_cast<QLineEdit*>(view.EditorWidget())->setText(QStringLiteral("=SUM(C3:C6)"));
    EXPECT_TRUE(view.FinishEdit(true));
    EXPECT_EQ(schedule.GetValue(2, 8).Number, 30000);
    // F2 opens the formula as it was written.
    ASSERT_TRUE(view.StartEdit());
    EXPECT_EQ(view.EditText(), QStringLiteral("=SUM(C3:C6)"));
}

TEST_F(SheetViewTest, KeysMoveTheActiveCellAndTabGoesFromInputToInput) {
    view.SetActiveCell(kIncome.Col, kIncome.Row);
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{5, 4}));
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{4, 5}));
    QTest::keyClick(&view, Qt::Key_Backtab);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{5, 4}));
    // Typing and Tab store and go on to the next input.
    QTest::keyClick(&view, Qt::Key_5);
    ASSERT_TRUE(view.Editing());
    QTest::keyClick(view.EditorWidget(), Qt::Key_Tab);
    EXPECT_EQ(Main().GetValue(5, 4).Number, 5);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{4, 5}));
    // Arrows go anywhere; down passes the hidden row 9.
    view.SetActiveCell(0, 7);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{0, 9}));
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{1, 9})); // the merged item cell
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{4, 9}));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{0, 0}));
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.Selection(), (TRect{0, 0, 5, 2})); // grown over the merges it touches
}

TEST_F(SheetViewTest, TheOwnerSeesKeysFirstAndMayVetoMoves) {
    std::vector<TCellPos> changed;
    bool refuse = false;
    view.OnActiveCellChanging = [&](int, TCellPos, bool& allow) { allow = !refuse; };
    view.OnActiveCellChanged = [&](int, TCellPos cell) { changed.push_back(cell); };
    view.SetActiveCell(2, 9); // inside the merge B10:D10
    EXPECT_EQ(view.ActiveCell(), (TCellPos{1, 9}));
    refuse = true;
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{1, 9}));
    refuse = false;
    bool swallow = true;
    view.OnKeyDown = [&](QKeyEvent& event, bool& handled) {
        handled = swallow && event.key() == Qt::Key_Down;
    };
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{1, 9}));
    swallow = false;
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(changed, (std::vector<TCellPos>{{1, 9}, {1, 10}}));
}

TEST_F(SheetViewTest, TabsListTheShownPagesAndSwitchPages) {
    auto* tabs = view.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2); // the hidden control page has no tab
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("附表一"));

    std::vector<int> shown;
    bool refuse = true;
    view.OnActiveSheetChanging = [&](int, bool& allow) { allow = !refuse; };
    view.OnActiveSheetChanged = [&](int sheet) { shown.push_back(sheet); };
    tabs->setCurrentIndex(1);
    EXPECT_EQ(view.ActiveSheet(), 0);
    EXPECT_EQ(tabs->currentIndex(), 0); // refused: back on the shown page's tab
    refuse = false;
    tabs->setCurrentIndex(1);
    EXPECT_EQ(view.ActiveSheet(), 1);
    EXPECT_EQ(book.ActiveSheet(), 1);
    // The owner moves the workbook: the view and its tabs follow.
    book.SetActiveSheet(0);
    EXPECT_EQ(view.ActiveSheet(), 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(shown, (std::vector<int>{1, 0}));
    // A page made visible gets its tab; tabs can go for an owner that lists pages itself.
    book.GetSheet(2).SetVisible(true);
    EXPECT_EQ(tabs->count(), 3);
    view.SetTabsVisible(false);
    EXPECT_FALSE(tabs->isVisible());
}

TEST(SheetViewPages, PagesGivenLaterShowUnlessTheOwnerChoseNone) {
    TWorkbook book;
    TSheetView view;
    view.SetWorkbook(&book);
    EXPECT_EQ(view.ActiveSheet(), -1);
    EXPECT_TRUE(view.CellRect(0, 0).isEmpty());
    samples::BuildPrepaymentReturn(book); // a workbook filled after it was shown
    EXPECT_EQ(view.ActiveSheet(), 0);
    EXPECT_TRUE(view.SetActiveSheet(-1)); // no visible page: the owner shows none
    book.AddSheet("附表二");
    EXPECT_EQ(view.ActiveSheet(), -1);
    EXPECT_FALSE(view.StartEdit());
    EXPECT_FALSE(view.SetActiveSheet(9));
}

TEST(SheetViewPages, AWorkbookReplacedUnderTheViewLeavesItEmptyNotDangling) {
    // An editor loads another file into its workbook component: the old workbook is freed
    // before the view is given the new one.
    auto book = std::make_unique<TWorkbook>();
    samples::BuildPrepaymentReturn(*book);
    TSheetView view;
    view.resize(600, 400);
    view.SetWorkbook(book.get());
    view.SetActiveCell(4, 4);
    ASSERT_TRUE(view.StartEdit(QStringLiteral("12")));
    book = std::make_unique<TWorkbook>();
    EXPECT_EQ(view.Book(), nullptr);
    EXPECT_FALSE(view.Editing());
    EXPECT_FALSE(view.grab().isNull()); // paints nothing, safely
    samples::BuildPrepaymentReturn(*book);
    view.SetWorkbook(book.get());
    EXPECT_EQ(view.ActiveSheet(), 0);
}

TEST_F(SheetViewTest, BulkWorkLaysOutOnceAtTheEnd) {
    auto* tabs = view.findChild<QTabBar*>();
    view.BeginUpdate();
    book.AddSheet("附表二");
    EXPECT_EQ(tabs->count(), 2);
    view.EndUpdate();
    EXPECT_EQ(tabs->count(), 3);
}

TEST_F(SheetViewTest, MouseClicksDoubleClicksAndHover) {
    std::vector<std::string> told;
    auto record = [&](const char* what) {
        return [&, what](int, int col, int row) { told.push_back(what + CellName(col, row)); };
    };
    view.OnClick = record("click ");
    view.OnDblClick = record("double ");
    view.OnCellMove = record("over ");
    QTest::mouseMove(view.viewport(), Center(kProfit));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, Center(kProfit));
    EXPECT_EQ(view.ActiveCell(), kProfit);
    // A double click arrives as a click and a double-click event.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, Center(kIncome));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, Center(kIncome));
    EXPECT_TRUE(view.Editing()); // an input cell opens on a double click
    EXPECT_EQ(told, (std::vector<std::string>{"over E7", "click E7", "click E5", "double E5"}));

    // A right click outside the selection moves there first, then asks for the menu.
    view.FinishEdit(false);
    std::optional<TCellPos> menuAt;
    view.OnContextMenu = [&](int, int col, int row, const QPoint&) { menuAt = TCellPos{col, row}; };
    QContextMenuEvent menu(QContextMenuEvent::Mouse, Center(kProfit),
                           view.viewport()->mapToGlobal(Center(kProfit)));
    QApplication::sendEvent(view.viewport(), &menu);
    EXPECT_EQ(menuAt, kProfit);
    EXPECT_EQ(view.ActiveCell(), kProfit);
}

TEST_F(SheetViewTest, DraggingAHeaderEdgeResizesThroughTheModel) {
    int resized = -1;
    view.OnResizeCol = [&](int, int col) { resized = col; };
    const QRect e = view.CellRect(4, 4); // E5: 16 characters, 112 pixels
    const int headerY = view.CellRect(0, 0).top() - 5;
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(e.right() + 1, headerY));
    QTest::mouseMove(view.viewport(), QPoint(e.right() + 41, headerY));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(e.right() + 41, headerY));
    EXPECT_EQ(resized, 4);
    EXPECT_EQ(view.CellRect(4, 4).width(), e.width() + 40);
    EXPECT_EQ(Main().ColumnWidth(4), 5559); // 152 pixels in 1/256 of a 7-pixel character
}

TEST_F(SheetViewTest, ScrollingZoomAndFrozenPanes) {
    TSheet& ledger = samples::BuildLongSheet(book, "明细", 10000);
    view.SetActiveSheet(ledger.Index());
    view.FreezePanes(0, 1);
    view.SetActiveCell(0, 5000);
    EXPECT_GT(view.TopLeft().Row, 4900);
    const QRect frozen = view.CellRect(0, 0);
    const QRect target = view.CellRect(0, 5000);
    EXPECT_TRUE(view.viewport()->rect().contains(target));
    EXPECT_LT(frozen.top(), target.top()); // row 1 stays above
    const int before = view.ActiveCell().Row;
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_GT(view.ActiveCell().Row, before + 10);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{2, 9999}));
    EXPECT_TRUE(view.viewport()->rect().contains(view.CellRect(2, 9999)));
    // Each page keeps its own place and panes.
    view.SetActiveSheet(0);
    EXPECT_EQ(view.FrozenRows(), 0);
    view.SetActiveSheet(ledger.Index());
    EXPECT_EQ(view.FrozenRows(), 1);

    const QRect normal = view.CellRect(1, 2);
    view.SetZoom(200);
    EXPECT_NEAR(view.CellRect(1, 2).width(), 2 * normal.width(), 1);
    EXPECT_NEAR(view.CellRect(1, 2).height(), 2 * normal.height(), 1);
}

TEST_F(SheetViewTest, FindMovesToTheNextMatchAcrossPages) {
    TFindOptions options;
    options.AllSheets = true;
    view.SetActiveCell(0, 0);
    ASSERT_TRUE(view.FindNext("免税", options));
    EXPECT_EQ(view.ActiveCell(), (TCellPos{1, 9}));
    ASSERT_TRUE(view.FindNext("免税", options));
    EXPECT_EQ(view.ActiveSheet(), 1);
    EXPECT_EQ(view.ActiveCell(), (TCellPos{0, 0}));
    ASSERT_TRUE(view.FindNext("国债", options));
    EXPECT_EQ(view.ActiveCell(), (TCellPos{1, 2}));
    EXPECT_FALSE(view.FindNext("不存在的项目", options));
    EXPECT_EQ(view.ActiveCell(), (TCellPos{1, 2}));
}

// The check-box hook of the form editor: the cell shows a ticked box instead of its "1".
void CheckBoxHook(TCellPaint& cell) {
    if (cell.Sheet == 0 && cell.Col == kCheckBox.Col && cell.Row == kCheckBox.Row) {
        cell.Painter->fillRect(cell.Rect, QColor(235, 240, 249));
        DrawCheckBox(*cell.Painter, cell.Rect, cell.Text == QStringLiteral("1"));
        cell.Handled = true;
    }
}

TEST_F(SheetViewTest, PaintHooksDrawCellsAndOverlays) {
    int cells = 0;
    int overlays = 0;
    view.OnBeforePaintCell = [&](TCellPaint& cell) {
        ++cells;
        CheckBoxHook(cell);
    };
    QRect marked = view.CellRect(kProfit.Col, kProfit.Row);
    view.OnAfterPaint = [&](QPainter& painter) {
        ++overlays;
        painter.fillRect(QRect(marked.topRight() - QPoint(3, 0), QSize(4, 4)), Qt::green);
    };
    const QImage image = view.viewport()->grab().toImage();
    EXPECT_GT(cells, 60);
    EXPECT_EQ(overlays, 1);
    const QRect box = view.CellRect(kCheckBox.Col, kCheckBox.Row);
    EXPECT_EQ(image.pixelColor(box.center() + QPoint(-3, -3)), QColor(Qt::white)); // inside the box
    EXPECT_EQ(image.pixelColor(box.left() + 3, box.center().y()), QColor(235, 240, 249));
    EXPECT_EQ(image.pixelColor(marked.right() - 1, marked.top() + 1), QColor(Qt::green));
    SaveScreen(view, QStringLiteral("SheetView-checkbox-hook"));
}

TEST_F(SheetViewTest, RepaintsLeaveWhatTheFirstPaintLeft) {
    // Repaints copy the texts earlier paints drew. The whole view is rendered (the cells at
    // an offset in the image), into both formats a window's pixels come in; another format
    // starts with no texts kept, so that its first paint draws every glyph.
    TSheet& busy = samples::BuildBusyForm(book, "大表", 200, 20);
    auto render = [&](QImage::Format format) {
        QImage image(view.size(), format);
        view.render(&image);
        return image.convertToFormat(QImage::Format_RGB32);
    };
    auto check = [&](const char* what) {
        const QImage drawn = render(QImage::Format_ARGB32_Premultiplied);
        EXPECT_TRUE(render(QImage::Format_ARGB32_Premultiplied) == drawn) << what;
        EXPECT_TRUE(render(QImage::Format_RGB32) == drawn) << what;
        if (HasFailure())
            drawn.save(vexa::testsupport::ScreensDir() + QStringLiteral("/SheetView-drawn.png"));
    };
    view.SetSelection({3, 3, 5, 8});
    check("a form page with a selection");
    view.SetActiveSheet(busy.Index());
    view.FreezePanes(1, 1);
    view.SetTopLeft(4, 30);
    check("frozen panes, scrolled");
    view.SetTopLeft(5, 33);
    check("scrolled on");
    view.SetGridlinesVisible(false);
    view.SetCellBackground(QColor(235, 240, 249));
    view.SetZoom(125);
    check("tinted, no gridlines, zoomed");
}

TEST_F(SheetViewTest, ScreensOfTypicalForms) {
    view.OnBeforePaintCell = CheckBoxHook;
    view.SetActiveCell(kIncome.Col, kIncome.Row);
    SaveScreen(view, QStringLiteral("SheetView"));

    view.SetActiveSheet(1);
    view.SetSelection({1, 2, 2, 4});
    SaveScreen(view, QStringLiteral("SheetView-schedule"));

    // The form editor's look: no gridlines, a tinted background, its header colours.
    view.SetActiveSheet(0);
    view.SetGridlinesVisible(false);
    view.SetCellBackground(QColor(235, 240, 249));
    view.SetHeaderColor(QColor(205, 223, 246));
    view.SetRowHeaderWidth(35);
    view.SetZoom(125);
    view.SetActiveCell(kIncome.Col, kIncome.Row);
    view.StartEdit(QStringLiteral("1,500,000.00"));
    SaveScreen(view, QStringLiteral("SheetView-editor-look"));
    view.FinishEdit(false);

    TSheet& busy = samples::BuildBusyForm(book, "大表", 200, 20);
    view.SetActiveSheet(busy.Index());
    view.SetZoom(100);
    view.FreezePanes(1, 1);
    view.SetTopLeft(4, 30);
    SaveScreen(view, QStringLiteral("SheetView-frozen"));
}

} // namespace
