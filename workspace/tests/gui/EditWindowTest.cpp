// The edit window over its frame: showing a form, the save, reset and close commands with their
// questions and hooks, the module page that hosts the window, and a user's keys and clicks in
// the grid (typing into an open and a locked cell, ticking a check box, picking a code).
#include "EditorFixture.h"

#include "core/database/dmMisc.h"
#include "core/domain/unitVexaModule.h"
#include "core/windows/formWait.h"
#include "engine/formToolValueList.h"
#include "shell/formMain.h"
#include "testsupport/Screens.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameEditForm.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <utility>

using namespace vexa;
using namespace vexa::editortest;

namespace {

// Runs the edit window the way a user or the main window would and checks the data, the file and
// the message boxes that result. Show builds a window, gives it a frame, sets the form's ID and
// only then calls ShowForm, which loads the workbook into the frame. Edits go through the grid's
// own editor, so they mark the form modified and enable the save and reset commands. Answers to
// questions are lined up in boxes_ before the command that asks them. The two module page tests
// make their own windows, and the grid tests further down add real mouse and key events.
class EditWindow : public EditorFixture {
protected:
    // The window goes first, while the base fixture's set-up that it was opened on is still in
    // place.
    void TearDown() override {
        window_.reset();
        EditorFixture::TearDown();
    }

    // A window over a new frame for the form, shown.
    TVexaEditForm& Show(int formID) {
        // Assigning here destroys the window of an earlier call, so a reference returned by that
        // call must not be used any more.
        window_ = std::make_unique<TVexaEditForm>();
        // A plain window state lets the size below take effect, which keeps the layout the same
        // from run to run.
        window_->setWindowState(Qt::WindowNoState);
        window_->resize(1100, 720);
        window_->SetFrame(new TVexaEditFrame());
        window_->FormID = formID;
        window_->ShowForm();
        return *window_;
    }
    // Works only while the window is open: closing sets Frame to null, and this would dereference
    // it.
    TVexaEditFrame& FrameOf() { return *window_->Frame; }
    // Gives the stored text of a cell on the first sheet, without number formatting; DisplayText
    // is the formatted counterpart.
    std::string Cell(const std::string& a1) {
        const TPoint p = At(a1);
        return FrameOf().ssMainBook.Book().GetSheet(0).RawText(p.X, p.Y);
    }
    // Types through the view instead of writing to the book, because the edit is what sets the
    // modified state. A failed ASSERT leaves this helper but not the calling test.
    void TypeIn(const std::string& a1, const std::string& text) {
        const TPoint p = At(a1);
        FrameOf().ssMain->SetActiveCell(p.X, p.Y);
        ASSERT_TRUE(FrameOf().ssMain->StartEdit(QString::fromStdString(text)));
        ASSERT_TRUE(FrameOf().ssMain->FinishEdit(true));
    }
    // Reads one fixed file, so the test has to create its form under the name SAMPLE_A_1.vfd.
    std::string FileBytes() { return rtl::ReadFileBytes((DataDir() / "SAMPLE_A_1.vfd").string()); }

    std::unique_ptr<TVexaEditForm> window_;
};

TEST_F(EditWindow, SetFrameIgnoresNullAndTheFrameItHolds) {
    TVexaEditForm window;
    window.SetFrame(nullptr);
    EXPECT_EQ(window.Frame, nullptr);
    auto* frame = new TVexaEditFrame(&window);
    window.SetFrame(frame);
    EXPECT_EQ(window.Frame, frame);
    EXPECT_EQ(frame->ParentForm(), &window);
    // The hook is cleared by hand: if setting the same frame again hooked it anew, it would be
    // filled once more.
    frame->OnModifiedChanged = nullptr;
    window.SetFrame(frame);
    EXPECT_FALSE(frame->OnModifiedChanged) << "the frame already set is not hooked again";
}

TEST_F(EditWindow, ShowFormLoadsTheFormAndFollowsItsModifiedState) {
    TVexaEditForm& window = Show(NewQuarterForm());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("企业所得税月（季）度预缴纳税申报表（示例）"));
    ASSERT_NE(window.Frame, nullptr);
    EXPECT_TRUE(FrameOf().Loaded);
    EXPECT_EQ(FrameOf().ParentForm(), &window);
    // The frame works on the very record the window holds, not on a copy.
    EXPECT_EQ(FrameOf().FormMD, window.FormMD.get());
    // Saving is off until the first change, and the edit that follows turns it on without a
    // further call.
    EXPECT_FALSE(window.actFormSave->isEnabled());
    TypeIn("E7", "100");
    EXPECT_TRUE(window.actFormSave->isEnabled());
    EXPECT_TRUE(window.actFormReset->isEnabled());
    EXPECT_EQ(FormWaitDepth(), 0) << "the wait window is gone";
}

TEST_F(EditWindow, ShowingTheOpenFormAgainKeepsItsChangesAndItsRecord) {
    TVexaEditForm& window = Show(NewQuarterForm());
    const TVexaFormMD* record = window.FormMD.get();
    TypeIn("E7", "100");
    window.ShowForm(); // a page of the main window activated again
    // The template keeps a plain pointer to this record. Were ShowForm to create a new one for the
    // same form, that pointer would dangle, and the save at the end would go through it.
    EXPECT_EQ(window.FormMD.get(), record);
    EXPECT_EQ(FrameOf().Template->FormMD(), record) << "the template's record stays valid";
    EXPECT_TRUE(FrameOf().IsModified()) << "the open form is not loaded again";
    EXPECT_TRUE(window.SaveWorkbook(true));
}

TEST_F(EditWindow, TheCloseQuestionSavesDiscardsOrKeepsTheWindow) {
    struct Case {
        int answer;
        bool closed, saved;
    };
    // Cancel keeps the window and the file, No closes without writing, Yes writes and then closes.
    for (const Case& c :
         {Case{IDCANCEL, false, false}, Case{IDNO, true, false}, Case{IDYES, true, true}}) {
        Show(NewQuarterForm({}, "SAMPLE_A_1.vfd"));
        // The bytes are taken before the edit, so any difference after closing comes from the
        // save.
        const std::string before = FileBytes();
        TypeIn("E7", "321");
        boxes_.Shown.clear();
        boxes_.Answer(c.answer);
        window_->close();
        ASSERT_GE(boxes_.Shown.size(), 1u);
        // The first box is the close question; answering Yes adds the success message as a later
        // one, which is why that is looked up with back().
        EXPECT_EQ(boxes_.Shown[0].Text, "报表已修改，是否需要保存？");
        EXPECT_EQ(boxes_.Shown[0].Caption, "报表关闭");
        EXPECT_EQ(boxes_.Shown[0].Flags & MB_TYPEMASK, MB_YESNOCANCEL);
        EXPECT_EQ(window_->isVisible(), !c.closed) << c.answer;
        EXPECT_EQ(window_->Frame == nullptr, c.closed) << "a closed window frees its frame";
        EXPECT_EQ(FileBytes() != before, c.saved) << c.answer;
        if (c.saved)
            EXPECT_EQ(boxes_.Shown.back().Text, "报表数据保存成功！");
        window_.reset();
        // Each pass creates its form under the same name again, so the file of the last pass is
        // removed once its window is gone.
        std::filesystem::remove(DataDir() / "SAMPLE_A_1.vfd");
    }
}

TEST_F(EditWindow, AnUnmodifiedFormClosesWithoutAQuestion) {
    Show(NewQuarterForm());
    window_->close();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(boxes_.Shown.empty());
}

TEST_F(EditWindow, SavesFireTheExportHookSilentlyOrFromTheCommand) {
    TVexaEditForm& window = Show(NewQuarterForm());
    // OnExportAsXML is still empty here, and calling an empty std::function would throw, so the
    // command has to test it first.
    window.actExportAsXML->trigger(); // no hook: nothing happens
    std::vector<bool> exports;
    window.OnExportAsXML = [&](bool silence) { exports.push_back(silence); };
    TypeIn("E7", "5");
    ASSERT_TRUE(window.SaveWorkbook(true));
    EXPECT_TRUE(boxes_.Shown.empty()) << "a silent save says nothing";
    window.actExportAsXML->trigger();
    // The flag tells who asked: true came from the silent save, false from the export command.
    EXPECT_EQ(exports, (std::vector<bool>{true, false}));
    // Dates count in days, so this asks that ModifiedDate is later than one day before CreateDate.
    EXPECT_GT(VexaFormHelper->QueryForm(window.FormID)->ModifiedDate,
              VexaFormHelper->QueryForm(window.FormID)->CreateDate - 1);
}

TEST_F(EditWindow, TheSaveCommandAsksTheTemplatesQuestionFirst) {
    struct Case {
        const char *flag, *question;
        bool asked;
        int answer;
        bool saved;
    };
    int n = 0;
    // The question appears when the flag is "1" and the text is not empty. Its answer works the
    // other way round from what one expects: Yes stops the save and No lets it go on. Without a
    // question the form is saved at once.
    for (const Case& c :
         {Case{"1", "", false, 0, true}, Case{"1", "确认保存吗？", true, IDYES, false},
          Case{"1", "确认保存吗？", true, IDNO, true}, Case{"0", "确认保存吗？", false, 0, true}}) {
        // A separate file for each case keeps one case's properties out of the next.
        const std::string url = "Q" + std::to_string(++n) + ".vfd";
        Show(NewQuarterForm(
            [&](sheet::TWorkbook& book) {
                AddFormProperty(book, "FORM.SAVETSFLAGIF", c.flag);
                AddFormProperty(book, "FORM.SAVETSXXIFYES", c.question);
            },
            url));
        TypeIn("E7", "7");
        boxes_.Shown.clear();
        if (c.asked)
            boxes_.Answer(c.answer);
        window_->actFormSave->trigger();
        // Compares the text instead of counting boxes, because a save from the command may show
        // messages of its own.
        EXPECT_EQ(!boxes_.Shown.empty() && boxes_.Shown[0].Text == c.question, c.asked) << n;
        EXPECT_EQ(FrameOf().IsModified(), !c.saved) << n;
    }
}

TEST_F(EditWindow, AFailedSaveShowsTheErrorAndNothingElse) {
    TVexaEditForm& window = Show(NewQuarterForm());
    int exports = 0;
    window.OnExportAsXML = [&](bool) { ++exports; };
    // Taken before the failing save, to show afterwards that the record was not touched.
    const rtl::TDateTime modified = VexaFormHelper->QueryForm(window.FormID)->ModifiedDate;
    TypeIn("E7", "9");
    // Puts 70000 characters straight into B31 of the book, which makes writing the workbook fail.
    FrameOf().ssMainBook.Book().GetSheet(0).SetString(1, 30, std::string(70000, 'x'));
    window.actFormSave->trigger();
    // Exactly one box: the error is not followed by a success message.
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Caption, ErrorCaption);
    EXPECT_NE(boxes_.Shown[0].Text.find("Save workbook failed"), std::string::npos);
    EXPECT_EQ(exports, 0);
    EXPECT_EQ(VexaFormHelper->QueryForm(window.FormID)->ModifiedDate, modified);
    // The form stays modified, so the user's changes are still there to be saved again.
    EXPECT_TRUE(FrameOf().IsModified());
}

TEST_F(EditWindow, ResetReloadsTheFormWithoutItsChanges) {
    TVexaEditForm& window = Show(NewQuarterForm());
    int reloads = 0;
    window.OnFormReload = [&](QObject* sender) {
        EXPECT_EQ(sender, &window);
        ++reloads;
    };
    TypeIn("E7", "4444");
    // No comes first and must leave the typed value alone; the Yes that follows drops it and
    // reloads.
    boxes_.Answer(IDNO);
    window.actFormReset->trigger();
    EXPECT_NE(Cell("E7"), "");
    boxes_.Answer(IDYES);
    window.actFormReset->trigger();
    EXPECT_EQ(boxes_.Shown.back().Text, "确定放弃该报表未保存的修改吗？");
    EXPECT_EQ(Cell("E7"), "");
    // Two triggers but one reload: the refused reset does not fire the hook.
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(FrameOf().IsModified());
}

TEST_F(EditWindow, TheModulePageClosesTheWindowOnlyWhenItMay) {
    TVexaEditFormFrame page;
    TVexaEditForm* window = new TVexaEditForm();
    window->SetFrame(new TVexaEditFrame());
    window->FormID = NewQuarterForm();
    page.SetEditForm(window);
    EXPECT_EQ(window->parentWidget(), page.pnlClient);
    // Activating the page is what loads the form; nothing here calls ShowForm directly.
    page.SetActive(true);
    EXPECT_TRUE(window->Frame->Loaded);
    int closed = 0;
    page.OnAfterClose = [&] { ++closed; };
    // This reference is good until the second Close below, which frees the frame.
    TVexaEditFrame& frame = *window->Frame;
    // Edits E7 by hand, since TypeIn works on window_, which this test does not fill.
    frame.ssMain->SetActiveCell(4, 6);
    frame.ssMain->StartEdit(QStringLiteral("8"));
    frame.ssMain->FinishEdit(true);
    // Starts on a value that neither outcome gives, so a Close that left it alone would be
    // noticed.
    TModuleCloseAction action = mcaFree;
    boxes_.Answer(IDCANCEL);
    page.Close(&page, action, false);
    EXPECT_EQ(action, mcaNone);
    EXPECT_EQ(page.EditForm(), window);
    boxes_.Answer(IDNO);
    page.Close(&page, action, false);
    EXPECT_EQ(action, mcaClose) << "the shared page frame lives on";
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(page.EditForm(), nullptr);
    // The page lets go of the window without deleting it, so the test deletes it itself at the
    // end.
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(window->Frame, nullptr);
    delete window;
}

TEST_F(EditWindow, TheModulePageShowsTheWindowInAPageOfTheMainWindow) {
    TVexaModuleHelper modules;
    // The global helper is swapped for a local one and put back below. The inner block makes the
    // main form go away while the local helper is still installed.
    TVexaModuleHelper* const installed = std::exchange(VexaModuleHelper, &modules);
    {
        TVexaMainForm main;
        TVexaEditFormFrame& page = *GetVexaEditFormFrame();
        auto window = std::make_unique<TVexaEditForm>();
        window->SetFrame(new TVexaEditFrame());
        window->FormID = NewQuarterForm();
        page.SetEditForm(window.get());
        // The old page count is also the index of the page about to be added.
        const int pages = main.pagesMain->count();
        main.ActiveModule(&page, "编辑报表");
        ASSERT_EQ(main.pagesMain->count(), pages + 1);
        EXPECT_EQ(main.pagesMain->tabText(pages), QStringLiteral("编辑报表"));
        EXPECT_TRUE(main.pagesMain->widget(pages)->isAncestorOf(window.get()));
        EXPECT_TRUE(window->Frame->Loaded);
        // Closing the tab releases both the window from its page and the page frame from the main
        // form; neither is destroyed by it.
        EXPECT_TRUE(main.pagesMainClosePage(pages, true, false));
        EXPECT_EQ(page.EditForm(), nullptr);
        EXPECT_EQ(window->parentWidget(), nullptr) << "the window leaves the page";
        EXPECT_EQ(page.parentWidget(), nullptr) << "the shared page frame is kept, not freed";
    }
    VexaModuleHelper = installed;
}

// ---- A user at the grid ----

class EditWindowGrid : public EditWindow {
protected:
    void SetUp() override {
        EditWindow::SetUp();
        // Drops code tables cached by an earlier test, so that the rows inserted below are read
        // from the database.
        VexaCodeTables.reset();
        for (const auto& [code, name] :
             std::vector<std::pair<std::string, std::string>>{{"0111", "稻谷种植"},
                                                              {"0511", "农业专业及辅助性活动"},
                                                              {"6513", "应用软件开发"}}) {
            // The values are bound as parameters instead of being pasted into the SQL text.
            dataset::TParams params;
            params.CreateParam("c").SetAsString(code);
            params.CreateParam("n").SetAsString(name);
            dm_->Execute("INSERT INTO CodeTable (Name, Code, Description) VALUES ('HY', :c, :n)",
                         &params);
        }
    }
    void TearDown() override {
        // Cached tables are let go before the base fixture takes its set-up down.
        VexaCodeTables.reset();
        EditWindow::TearDown();
    }
    sheet::TSheetView& Grid() { return *FrameOf().ssMain; }
    // The point is in viewport coordinates, which is why Click sends its event to the viewport and
    // not to the view.
    QPoint Center(const std::string& a1) {
        const TPoint p = At(a1);
        return Grid().CellRect(p.X, p.Y).center();
    }
    void Click(const std::string& a1) {
        QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Center(a1));
        Grid().setFocus();
    }
    // Keys as a user types them: each to the widget that has the focus then.
    void Keys(const QString& text) {
        // toLatin1 gives a zero for characters outside Latin-1, so this suits digits and plain
        // letters; Chinese text has to arrive as an input method event.
        for (const QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    // focusWidget() gives null while no window of the application is active, and Keys would then
    // have no receiver.
    void Activate() {
        window_->activateWindow();
        QApplication::setActiveWindow(window_.get());
        Grid().setFocus();
        QApplication::processEvents();
    }
};

TEST_F(EditWindowGrid, TypesIntoOpenCellsAndNeverIntoLockedOnes) {
    Show(NewQuarterForm());
    Activate();
    Click("E7");
    // The first key goes to the grid and opens the editor; the following ones go to whichever
    // widget has the focus by then.
    Keys(QStringLiteral("1250.5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(FrameOf().ssMainBook.Book().GetSheet(0).DisplayText(4, 6), "1,250.50");
    // Rows count from 0: E7 is row 6, so row 7 is the cell E8 below it.
    EXPECT_EQ(Grid().ActiveCell().Row, 7) << "Enter moves down";
    Click("B25");
    // Delivers the three characters as one committed text, the way an input method does, and Tab
    // then ends the edit.
    QInputMethodEvent chinese;
    chinese.setCommitString(QStringLiteral("张三丰"));
    QApplication::sendEvent(&Grid(), &chinese);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Cell("B25"), "张三丰");
    Click("A7");
    Keys(QStringLiteral("9"));
    // On a locked cell the key does not even open an editor, so there is nothing to discard.
    EXPECT_FALSE(Grid().Editing());
    EXPECT_EQ(Cell("A7"), "营业收入") << "a locked cell keeps its text";
    EXPECT_TRUE(FrameOf().IsModified());
    EXPECT_TRUE(boxes_.Shown.empty());
}

TEST_F(EditWindowGrid, TicksACheckBoxAndPicksACodeWithTheMouse) {
    Show(NewQuarterForm());
    Activate();
    Click("C18");
    EXPECT_EQ(Cell("C18"), "√");
    // The picker is modal and blocks the click that opens it. The timer is set beforehand and
    // fires inside the picker's own event loop, where it chooses the row and presses OK.
    QTimer::singleShot(0, [] {
        auto* picker = qobject_cast<TToolValueListForm*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        const auto found =
            picker->cxListView->findItems(QStringLiteral("应用软件开发"), Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1);
        picker->cxListView->setCurrentItem(found.front());
        QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    });
    Click("B21");
    // One pick fills two cells: the name goes into B21, which was clicked, and its code into C21
    // beside it.
    EXPECT_EQ(Cell("B21"), "应用软件开发");
    EXPECT_EQ(Cell("C21"), "6513");
}

} // namespace
