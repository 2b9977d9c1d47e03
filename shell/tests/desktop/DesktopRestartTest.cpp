// A whole-data restore restarts the client for real: the old process ends, the loader starts
// a new one, and the new one shows its login window on the restored data instead of handing
// over to the old one.
#include "DesktopFixture.h"

#include <filesystem>
#include <fstream>

namespace vexa::desktoptest {
namespace {

class DesktopRestartTest : public TDesktopTest {};

TEST_F(DesktopRestartTest, AfterAWholeDataRestoreTheClientStartsAgain) {
    StartDisplay();
    // The installation's initial data is a backup of a data folder like any other.
    const std::filesystem::path backup = Client().Home() / "Documents" / "backup.zip";
    std::filesystem::copy_file(Client().Root() / "init" / "data.zip", backup);
    std::ofstream(Client().Root() / "data" / "since-the-backup.txt") << "不在备份中";

    const TDesktopWindow main = LogInAsSa(StartToLogin());
    const pid_t old = Client().Pid();
    // 系统(&S) → 系统设置(&P) → 数据备份与恢复; the page opens with the keyboard on its first
    // button (数据备份), Tab goes on to 数据恢复.
    OpenSystemMenuEntry(main, "p", 2);
    ASSERT_TRUE(WaitForWidth(main.Id, Display().Width())) << "the page in the full style";
    Display().Key("Tab");
    Display().Key("space");
    const auto dialog = Display().WaitForTitle("从备份数据恢复", old);
    ASSERT_TRUE(dialog) << "the file dialog";
    Display().Screenshot("restore-file-dialog");
    // The dialog opens in the user's documents, not in the program's folder: the bare name
    // finds the file.
    Display().Activate(dialog->Id);
    Display().Type(backup.filename().string());
    // The first Return may only take the completer's proposal.
    Display().Key("Return");
    if (!Display().WaitUntilHidden(dialog->Id, 2s))
        Display().Key("Return");
    ASSERT_TRUE(Display().WaitUntilHidden(dialog->Id));
    ASSERT_TRUE(Answer("数据恢复", "y", old)) << "the question before the restore";
    const auto done = WaitForBox("数据恢复", old);
    ASSERT_TRUE(done) << "数据已恢复，现在为您重新启动系统。";
    Display().Screenshot("restore-done");
    Display().Activate(done->Id);
    Display().Key("Return");
    EXPECT_TRUE(Display().WaitUntilHidden(done->Id));
    Display().Screenshot("restore-after-ok");

    EXPECT_EQ(Client().WaitForExit(), 0) << "the old client ends";
    const auto login = Display().WaitForWindow([&](const TDesktopWindow& window) {
        return window.Title == LoginTitle && window.Pid != old;
    });
    ASSERT_TRUE(login) << "a new client shows its login window";
    EXPECT_FALSE(std::filesystem::exists(Client().Root() / "data" / "since-the-backup.txt"))
        << "the data folder is the restored one";
    Display().Screenshot("restore-restarted");
}

TEST_F(DesktopRestartTest, ASecondStartHandsOverBeforeItTouchesAnything) {
    StartDisplay();
    const TDesktopWindow login = StartToLogin();
    std::string output;
    EXPECT_EQ(Client().RunSecondStart(Display(), output), 0);
    EXPECT_NE(output.find("brought to the front"), std::string::npos) << output;
    EXPECT_EQ(output.find("local database open"), std::string::npos)
        << "no database, script or update work before the hand-over: " << output;
    EXPECT_TRUE(Client().Running()) << "the first client goes on";
    EXPECT_TRUE(Display().Refresh(login.Id).Viewable);
}

} // namespace
} // namespace vexa::desktoptest
