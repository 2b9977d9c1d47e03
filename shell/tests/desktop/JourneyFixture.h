// The journey's roads through the regional client, shared by the journey test and the journey's
// benchmark: the points of the client's windows (the fonts and sizes the installation ships) and
// the steps a user takes through them (logging in, accounts, the new-form wizard, the editor's
// cells and commands, message boxes and file dialogs), each waiting for what the screen shows.
#pragma once

#include "DesktopFixture.h"
#include "testsupport/TestFiles.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace vexa::desktoptest {

// Points of the windows' client areas (the fonts and sizes the installation ships).
// The simple main window: the workspace's link on the category page.
inline const QPoint WorkspaceLink(66, 157);
// The workspace's tool bar.
inline const QPoint NewAccountButton(84, 61);
// The account manager: the value cells of the taxpayer ID and the name, "保存", "关闭"; with
// the grid at its end, the box "有[高新技术企业减免]" and the amount "已预缴所得税额".
inline const QPoint AccountTaxpayerID(413, 97);
inline const QPoint AccountName(413, 169);
inline const QPoint AccountSave(468, 616);
inline const QPoint AccountClose(524, 616);
inline const QPoint AccountHighTechBox(317, 98);
inline const QPoint AccountPrepaidTax(412, 434);
inline const QPoint NewFormButton(280, 61);
inline const QPoint DeleteAccountButton(211, 61);
inline const QPoint DeleteFormButton(407, 61);
// The drop-down "数据备份\恢复" and its entries.
inline const QPoint BackupMenu(490, 61);
inline const QPoint BackupEntry(497, 83);
inline const QPoint RestoreEntry(497, 105);
// The new-form wizard: the type list, "完成", "取消".
inline const QPoint WizardType(407, 100);
inline const QPoint WizardFinish(457, 366);
inline const QPoint WizardCancel(544, 366);
// The workspace's form list: the annual report's row (its group comes first) and the
// quarterly return's.
inline const QPoint AnnualFormRow(500, 139);
inline const QPoint QuarterlyFormRow(500, 185);
// The editor page over the annual related-party report: the menu "操作" and its entry that adds
// a row to the related parties, "保存", the name cell of the added row.
inline const QPoint AnnualOperations(580, 66);
inline const QPoint AnnualAddParty(628, 92);
inline const QPoint AnnualSave(715, 66);
inline const QPoint CellSecondParty(548, 220); // B7
// The editor page over the quarterly return: the tool bar's "保存" and "审核"; the first row of
// the validation list and an empty one below it; cells of the main sheet.
inline const QPoint EditorSave(648, 66);
inline const QPoint EditorValidate(710, 66);
inline const QPoint FirstProblem(500, 692);
inline const QPoint EmptyProblemRow(500, 709);
inline const QPoint CellIncome(786, 219);      // E7
inline const QPoint CellTotal(786, 327);       // E13, a formula: locked
inline const QPoint CellSmallProfit(643, 418); // C18, a check box
inline const QPoint CellTitle(489, 112);       // A1, with the sheet list beside the sheet
inline const QPoint CellLegalID(630, 544);     // B25, with the sheet list beside the sheet
inline const QPoint CellIndustry(476, 471);    // B21, picked from the code table HY
// The code-table picker: the entry "软件和信息技术服务业" and "确认".
inline const QPoint PickerSoftware(69, 122);
inline const QPoint PickerConfirm(191, 389);
inline const QPoint RowHeader24(442, 526);
inline const QPoint RowHeader25(442, 544);
// The bottom pane's tab of the validation list (the pane stands folded to its tabs).
inline const QPoint ValidationTab(614, 747);
// The screen part of the main sheet that shows the typed amounts and the check boxes.
inline const QRect FilledCells(676, 205, 196, 225);
inline const std::string LegalPersonID = "11010519491231002X";
// The main window's page header: its close button, so many pixels left of the window's edge.
inline constexpr int PageCloseFromRight = 13;
inline constexpr int PageCloseY = 32;
// The page header's caption ("编辑报表", "企业所得税申报").
inline const QRect PageCaption(50, 25, 300, 14);

class TJourneyTest : public TDesktopTest {
protected:
    // Clicks the point (X, Y) of Window's client area, the window at the front.
    void ClickIn(const TDesktopWindow& Window, int X, int Y) {
        const TDesktopWindow now = Display().Refresh(Window.Id);
        Display().Activate(now.Id);
        Display().Click(now.X + X, now.Y + Y);
    }

    // Clicks (X, Y) of Window and waits until the screen around the point shows a change (a
    // selected row, an editor that opened, a box that was ticked), as a user waits to see a
    // click take effect before typing. False when nothing changed.
    bool ClickAndSee(const TDesktopWindow& Window, int X, int Y) {
        const TDesktopWindow now = Display().Refresh(Window.Id);
        const QRect around(now.X + X - 60, now.Y + Y - 10, 120, 20);
        const QImage before = Display().Grab(around);
        ClickIn(now, X, Y);
        return WaitFor([&] { return Display().Grab(around) != before; });
    }

    // Waits until the screen stayed the same for Still (a scroll or a repaint ended).
    void WaitUntilStill() {
        QImage before = Display().Grab();
        auto changed = std::chrono::steady_clock::now();
        const auto end = changed + DesktopTimeout;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(Poll);
            QImage now = Display().Grab();
            if (now != before) {
                before = std::move(now);
                changed = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - changed >= Still) {
                return;
            }
        }
    }

    // True once Ready holds (checked every Poll); false after Timeout.
    bool WaitFor(const std::function<bool()>& Ready,
                 std::chrono::milliseconds Timeout = DesktopTimeout) {
        const auto end = std::chrono::steady_clock::now() + Timeout;
        while (!Ready()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(Poll);
        }
        return true;
    }

    // A window of the client whose title is exactly Title, other than the window Besides.
    TDesktopWindow WaitForClientWindow(const std::string& Title, unsigned long Besides = 0) {
        const auto window = WaitForBox(Title, 0, Besides);
        EXPECT_TRUE(window) << "no window " << Title;
        return window.value_or(TDesktopWindow{});
    }

    // Dismisses the message box of that title (over the window Besides of the same title) with
    // its default button.
    void Dismiss(const std::string& Title, unsigned long Besides = 0) {
        const TDesktopWindow box = WaitForClientWindow(Title, Besides);
        ASSERT_NE(box.Id, 0u);
        Display().Activate(box.Id);
        Display().Key("Return");
        EXPECT_TRUE(Display().WaitUntilHidden(box.Id)) << Title;
    }

    // From the simple main window after login: the workspace's link opens it in the full style.
    void OpenWorkspace(const TDesktopWindow& Main) {
        ClickIn(Main, WorkspaceLink.x(), WorkspaceLink.y());
    }

    TDesktopWindow OpenAccountManager(const TDesktopWindow& Main) {
        ClickIn(Main, NewAccountButton.x(), NewAccountButton.y());
        return WaitForClientWindow("企业帐号信息");
    }

    // The property grid shows the selection before its editor has the keyboard: the text goes
    // in once the cell settled, or its first keys are lost on a busy machine.
    void FillAccountNames(const TDesktopWindow& Manager, const std::string& TaxpayerID,
                          const std::string& Name) {
        ASSERT_TRUE(ClickAndSee(Manager, AccountTaxpayerID.x(), AccountTaxpayerID.y()));
        WaitUntilStill();
        Display().Type(TaxpayerID);
        ASSERT_TRUE(ClickAndSee(Manager, AccountName.x(), AccountName.y()));
        WaitUntilStill();
        ASSERT_TRUE(Display().Paste(Name));
        Display().Key("Tab");
    }

    // "保存", its confirmation, "关闭".
    void SaveAccount(const TDesktopWindow& Manager) {
        ClickIn(Manager, AccountSave.x(), AccountSave.y());
        Dismiss("帐号管理");
        ClickIn(Manager, AccountClose.x(), AccountClose.y());
        EXPECT_TRUE(Display().WaitUntilHidden(Manager.Id)) << "the account manager closes";
    }

    // "新建报表": the wizard (titled after its category, "企业所得税").
    TDesktopWindow OpenWizard(const TDesktopWindow& Main) {
        ClickIn(Main, NewFormButton.x(), NewFormButton.y());
        const auto wizard = Display().WaitForWindow([&](const TDesktopWindow& window) {
            return window.Pid == Client().Pid() && window.Id != Main.Id &&
                   window.Title.find("企业所得税") != std::string::npos;
        });
        EXPECT_TRUE(wizard) << "no new-form wizard";
        return wizard.value_or(TDesktopWindow{});
    }

    // Picks the Down-th entry after the first of the wizard's type list.
    void PickFormType(const TDesktopWindow& Wizard, int Down) {
        ClickIn(Wizard, WizardType.x(), WizardType.y());
        ASSERT_TRUE(Display().WaitForPopup()) << "the type list opens";
        for (int i = 0; i < Down; ++i)
            Display().Key("Down");
        Display().Key("Return");
    }

    // Finishes the wizard and waits for the new form's record and its editor page.
    void FinishWizard(const TDesktopWindow& Wizard, int FormsAfter) {
        WaitUntilStill(); // the picked type fills in its periods first
        ClickIn(Wizard, WizardFinish.x(), WizardFinish.y());
        ASSERT_TRUE(Display().WaitUntilHidden(Wizard.Id)) << "the wizard closes";
        EXPECT_TRUE(WaitFor([&] {
            return Client().Query("SELECT COUNT(*) FROM Form") == std::to_string(FormsAfter);
        })) << "the form is stored";
        WaitUntilStill();
    }

    // Closes the page in front (an editor page goes back to the workspace). Waits for the page
    // header to name another page: on a busy machine the screen can stand still before the
    // client even took the click, and the next click would reach the closing page.
    void ClosePage(const TDesktopWindow& Main) {
        const TDesktopWindow now = Display().Refresh(Main.Id);
        const QImage caption = PictureIn(now, PageCaption);
        ClickIn(now, now.Width - PageCloseFromRight, PageCloseY);
        EXPECT_TRUE(WaitFor([&] { return PictureIn(now, PageCaption) != caption; }))
            << "the page closes";
        WaitUntilStill();
    }

    // How many forms of that type the account holds.
    std::string FormsOfType(const std::string& Type) {
        return Client().Query("SELECT COUNT(*) FROM Form f JOIN FormType t ON t.ID = f.FormType "
                              "WHERE t.Name = '" +
                              Type + "'");
    }

    // The colour of the screen at Point of Window's client area.
    QRgb PixelIn(const TDesktopWindow& Window, const QPoint& Point) {
        const TDesktopWindow now = Display().Refresh(Window.Id);
        return Display().Grab(QRect(now.X + Point.x(), now.Y + Point.y(), 1, 1)).pixel(0, 0);
    }

    // The screen's picture of Window's client-area rectangle Area.
    QImage PictureIn(const TDesktopWindow& Window, const QRect& Area) {
        const TDesktopWindow now = Display().Refresh(Window.Id);
        return Display().Grab(Area.translated(now.X, now.Y));
    }

    // A double click on a row of the form list opens its editor page: the page header names it.
    void OpenForm(const TDesktopWindow& Main, const QPoint& Row) {
        const TDesktopWindow now = Display().Refresh(Main.Id);
        const QImage workspace = PictureIn(now, PageCaption);
        Display().Activate(now.Id);
        Display().DoubleClick(now.X + Row.x(), now.Y + Row.y());
        EXPECT_TRUE(WaitFor([&] { return PictureIn(now, PageCaption) != workspace; }))
            << "the editor page opens";
        WaitUntilStill();
    }

    // Clicks a cell and, once the sheet settled with the keyboard, types Text into it, ended by
    // Enter.
    void TypeIntoCell(const TDesktopWindow& Main, const QPoint& Cell, const std::string& Text) {
        ClickIn(Main, Cell.x(), Cell.y());
        WaitUntilStill();
        Display().Type(Text);
        Display().Key("Return");
    }

    // The data file of the account's form of that type, as the database names it.
    std::filesystem::path FormFile(const std::string& Type) {
        const std::string row = "SELECT f.AccountID || '/' || f.URL FROM Form f JOIN FormType t "
                                "ON t.ID = f.FormType WHERE t.Name = '" +
                                Type + "'";
        return Client().Root() / "data" / Client().Query(row);
    }

    // The bytes of a file; "" when it is not one.
    static std::string FileBytes(const std::filesystem::path& File) {
        return std::filesystem::is_regular_file(File) ? test::ReadFile(File) : std::string();
    }
    // Pastes a file name into the file dialog of that title (it opens in the documents folder
    // with the keyboard in the name box), over any name it proposes, and accepts it: typed key by
    // key, the dialog would look up the folders of every prefix of the name.
    void ChooseFile(const std::string& Title, const std::string& Name) {
        const TDesktopWindow dialog = WaitForClientWindow(Title);
        ASSERT_NE(dialog.Id, 0u);
        Display().Activate(dialog.Id);
        Display().Key("ctrl+a");
        ASSERT_TRUE(Display().Paste(Name));
        Display().Key("Return");
        EXPECT_TRUE(Display().WaitUntilHidden(dialog.Id)) << Title;
    }

    // How often the waits look at the screen, and how long it must stay the same to be still.
    std::chrono::milliseconds Poll{50};
    std::chrono::milliseconds Still{100};
};

} // namespace vexa::desktoptest
