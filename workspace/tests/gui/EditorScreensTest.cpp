// The editor as an accountant sees it, rendered into build/screens/ in the client's skin: a
// filled quarterly return on its protected main sheet with a failed cell and the hint marks,
// the same return read-only after submission, the code-table picker open over it, and the
// question when a modified form is closed.
#include "EditorFixture.h"

#include "core/database/dmMisc.h"
#include "engine/formToolValueList.h"
#include "testsupport/Screens.h"
#include "workspace/formVexaEdit.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::editortest;
using testsupport::SaveScreen;

namespace {

// The sample as a real template marks it: input cells in palette colour 57, and a filled
// return (the income total negative, which its rule refuses).
void FilledReturn(sheet::TWorkbook& book) {
    // Cells are written in place on the first sheet. NewForm recalculates the workbook after this
    // runs, so computed cells follow from the values below.
    sheet::TSheet& main = book.GetSheet(0);
    // Colour 57 is what the file stores for an input cell. Once the form is open, the first test
    // reads colour 1 at E7 instead.
    for (const char* range : {"E7:E12", "E14:E16", "B21:C21", "B25"})
        main.ChangeStyle(CellTextToRect(range), [](sheet::TStyle& s) { s.BackgroundColor = 57; });
    // E13 is missing on purpose: it is the total that fails its rule, so the workbook has to work
    // it out from the other cells.
    const std::pair<const char*, const char*> values[] = {{"E7", "-2286450.38"},
                                                          {"E8", "963200.15"},
                                                          {"E9", "323250.23"},
                                                          {"E10", "0"},
                                                          {"E11", "15000"},
                                                          {"E12", "8000"},
                                                          {"E14", "86"},
                                                          {"E15", "0.25"},
                                                          {"B21", "软件和信息技术服务业"},
                                                          {"C21", "I65"},
                                                          {"B25", "110105198506150012"}};
    for (const auto& [a1, value] : values) {
        const TPoint p = At(a1);
        // Columns B and C go in as strings and column E as entered numbers. The 18 digits of B25
        // must not become a double, which would round them to 110105198506150016.
        a1[0] == 'B' || a1[0] == 'C' ? main.SetString(p.X, p.Y, value)
                                     : main.SetText(p.X, p.Y, value);
    }
}

// The editor window here carries its own frame, and frame_ of the base fixture stays null. The
// base helpers that go through frame_ (Page, Text, Raw, Type) therefore can't be used; the tests
// reach the grid through window.Frame.
class EditorScreens : public EditorFixture {
protected:
    // The style sheet belongs to the whole application, so it is taken off again after the suite;
    // otherwise later suites in the same process would run with it.
    static void SetUpTestSuite() { UseClientSkin(); }
    static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }

    // The window goes first, because the base teardown clears the current account and takes down
    // the database fixture that its form came from.
    void TearDown() override {
        window_.reset();
        EditorFixture::TearDown();
    }

    // Makes a quarterly form changed by edit and shows it in a new editor window. The frame,
    // FormID and IsNew must be set before ShowForm, which works from them. Events are processed at
    // the end so that pending layout and painting are done before a caller takes its picture.
    TVexaEditForm& Show(const Edit& edit) {
        window_ = std::make_unique<TVexaEditForm>();
        // Clears a maximized or similar state, so that the fixed size on the next line decides the
        // size of the picture.
        window_->setWindowState(Qt::WindowNoState);
        window_->resize(1180, 760);
        window_->SetFrame(new TVexaEditFrame());
        window_->FormID = NewQuarterForm(edit);
        window_->IsNew = true; // its period and taxpayer come in as for a form just made
        window_->ShowForm();
        window_->Frame->ssMain->SetActiveCell(4, 6); // E7: a hint, and the failed total below
        QApplication::processEvents();
        return *window_;
    }

    std::unique_ptr<TVexaEditForm> window_;
};

// Validation entries are keyed sheet_column_row, counted from zero: "0_4_12" is the first sheet,
// column E, row 13. IndexOf gives a negative number for a key that is not there.
TEST_F(EditorScreens, TheFilledReturnWithAFailedCell) {
    TVexaEditForm& window = Show(FilledReturn);
    TVexaEditFrame& frame = *window.Frame;
    ASSERT_TRUE(frame.Validations);
    EXPECT_GE(frame.Validations->IndexOf("0_4_12"), 0) << "the negative total fails its rule";
    EXPECT_EQ(frame.ssMainBook.Book().GetSheet(0).BackgroundColor(4, 6), 1)
        << "input cells show white";
    // Moves from E7 to the failed cell E13, so that the picture shows it as the active cell.
    frame.ssMain->SetActiveCell(4, 12);
    SaveScreen(window, "TVexaEditForm");
}

// The form data is the same as in the first test except for one control value, so the lost
// Editable comes from that value alone.
TEST_F(EditorScreens, ASubmittedReturnIsReadOnly) {
    TVexaEditForm& window = Show([](sheet::TWorkbook& book) {
        FilledReturn(book);
        // Column 2 is the Value column, as in AddControlRow, and row 13 is the sheet's row 14. The
        // row is addressed by position, so a control row inserted above it would make this write
        // hit another property.
        book.FindSheet("控制")->SetString(2, 13, "0");
    });
    EXPECT_FALSE(window.Frame->Editable);
    SaveScreen(window, "TVexaEditForm_readonly");
}

TEST_F(EditorScreens, TheCodePickerOverTheForm) {
    // Dropped before the rows go in, so that code tables held from earlier can't stand in for this
    // database's rows.
    VexaCodeTables.reset();
    for (const auto& [code, name] :
         std::vector<std::pair<std::string, std::string>>{{"I63", "电信、广播电视和卫星传输服务"},
                                                          {"I64", "互联网和相关服务"},
                                                          {"I65", "软件和信息技术服务业"},
                                                          {"L72", "商务服务业"},
                                                          {"M74", "专业技术服务业"}}) {
        dataset::TParams params;
        params.CreateParam("c").SetAsString(code);
        params.CreateParam("n").SetAsString(name);
        dm_->Execute("INSERT INTO CodeTable (Name, Code, Description) VALUES ('HY', :c, :n)",
                     &params);
    }
    TVexaEditForm& window = Show(FilledReturn);
    TVexaEditFrame& frame = *window.Frame;
    // Column 1, row 20 is B21, which FilledReturn fills with the name of code I65.
    frame.ssMain->SetActiveCell(1, 20);
    // Queued before ssMainClick, because the picker is modal and that call does not return until
    // it closes. The lambda runs inside the picker's event loop, where the picker is the active
    // modal widget.
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<TToolValueListForm*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        // grab() takes a single widget and its children, so the picker, a window of its own, has
        // to be painted over the editor's picture by hand.
        QPixmap screen = window.grab();
        QPainter painter(&screen);
        const QPixmap shown = picker->grab();
        // The cell's corner is relative to the grid's viewport and is mapped to window
        // coordinates, the ones the picture uses.
        const QPoint cell = frame.ssMain->viewport()->mapTo(
            &window, frame.ssMain->CellRect(1, 20).bottomLeft() + QPoint(40, 8));
        // Keeps the picker inside the picture: in a picture 1180 wide, a picker 400 wide starts at
        // 780 at the latest.
        painter.drawPixmap(std::min(cell.x(), screen.width() - shown.width()),
                           std::min(cell.y(), screen.height() - shown.height()), shown);
        painter.end();
        EXPECT_TRUE(screen.save(testsupport::ScreensDir() + "/TVexaEditForm_picker.png"));
        // Ends the modal loop, which lets ssMainClick return.
        picker->reject();
    });
    frame.ssMainClick();
    // The inserted codes vanish with this test's database, so the shared tables must not carry
    // them into the next test.
    VexaCodeTables.reset();
}

TEST_F(EditorScreens, TheCloseQuestionOfAModifiedForm) {
    TVexaEditForm& window = Show(FilledReturn);
    TVexaEditFrame& frame = *window.Frame;
    frame.SetIsModified(true);
    // With no presenter set, the question comes up as a real QMessageBox that can be pictured. The
    // call returns the fixture's recorder, which is put back below.
    TMessageBoxPresenter* recorder = SetMessageBoxPresenter(nullptr);
    // Has to be queued before FormCloseQuery, which blocks in the box until a button is clicked.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("报表已修改，是否需要保存？"));
        SaveScreen(*box, "TVexaEditForm_close");
        // Cancel answers the question with neither saving nor closing, so FormCloseQuery returns
        // false and the window stays visible.
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_FALSE(window.FormCloseQuery());
    SetMessageBoxPresenter(recorder);
    EXPECT_TRUE(window.isVisible());
}

} // namespace
