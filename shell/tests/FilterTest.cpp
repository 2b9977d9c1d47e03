// The pure rules of the main window: filter strings, icon file numbers, the about box's
// figures, the notice's slide and the registration wizard's region list.
#include "shell/dlgAbout.h"
#include "shell/formMain.h"
#include "shell/formMessage.h"
#include "shell/formSystemConfig.h"
#include "shell/formVexaUserRegisterWizrd.h"
#include "shell/formZorlaMain.h"

#include <gtest/gtest.h>

using namespace vexa;

// The two strings are compared place by place, and one place where both hold a 1 is enough. Only
// the places both have count: "1" against "1000000" matches on the first, an empty string never
// matches, and "0100000" against "1011111" fails because their ones never share a place.
TEST(MainWindowRules, FilterTextsMatchWhereBothHoldOne) {
    struct TCase {
        const char* window;
        const char* item;
        bool match;
    };
    const TCase cases[] = {
        {"0000001", "0000001", true},
        {"0000000", "0000001", false},
        {"0000001", "000000", false},
        {"1", "1000000", true},
        {"", "1111111", false},
        {"0100000", "1011111", false},
        {"0000000000001", "0000000000001", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FilterMatches(c.window, c.item), c.match) << c.window << " / " << c.item;
}

// The whole stem must be digits: "1a" is refused like "abc" and does not count as 1. An empty stem
// gives -1 too, because 0 is a real number here.
TEST(MainWindowRules, IconFilesAreNumberedByTheirNames) {
    EXPECT_EQ(GetIconIndex("12.ico"), 12);
    EXPECT_EQ(GetIconIndex("0.bmp"), 0);
    EXPECT_EQ(GetIconIndex("abc.ico"), -1);
    EXPECT_EQ(GetIconIndex("1a.bmp"), -1);
    EXPECT_EQ(GetIconIndex(".ico"), -1);
    // Putting number 12 into an empty list makes 13 entries, 0 to 12, so the file number can serve
    // directly as the index.
    TImageList list{16, {}};
    list.Put(12, QIcon());
    EXPECT_EQ(list.Icons.size(), 13u) << "padded with empty icons up to the index";
}

TEST(AboutBox, MemoryAndSystemTexts) {
    const std::uint64_t mib = 1048576;
    EXPECT_EQ(AboutMemoryText(1536 * mib, 2048 * mib), "1536 MB / 2048 MB");
    // Bytes are divided down to whole MB, so the 5 extra bytes vanish. Held in 32 bits, 6144 MB
    // would come out as 2048 MB.
    EXPECT_EQ(AboutMemoryText(6144 * mib + 5, 16384 * mib), "6144 MB / 16384 MB")
        << "figures above 4 GiB are not cut to 32 bits";
    EXPECT_EQ(AboutOSText("Linux", 6, 1, 0), "Linux(v6.1.0)");
}

TEST(Notices, ARisingNoticeStopsAboveThePanel) {
    const QRect screen(0, 0, 1024, 768);
    // The panel is what the work area leaves of the screen: 768 - 728 gives a strip 40 high at the
    // bottom.
    const QRect panel = DesktopPanelRect(screen, QRect(0, 0, 1024, 728));
    EXPECT_EQ(panel, QRect(0, 728, 1024, 40));
    const QSize size(200, 120);
    TToastPlacement placement = ToastStartPlacement(screen, panel, size);
    EXPECT_EQ(placement.Edge, 3);
    // The notice starts just below the screen and 2 pixels from its right edge: 1024 - 200 - 2 =
    // 822.
    EXPECT_EQ(placement.Start, QPoint(822, 768));
    QPoint at = placement.Start;
    int steps = 0;
    // Each call moves the point and returns true once the notice has arrived; a step that never
    // did so would hang the test.
    while (!ToastSlideStep(placement.Edge, at, panel, size))
        ++steps;
    // With a height of 120 and the panel at 728, both checks together allow a final y of 608 or
    // 609 only.
    EXPECT_LT(at.y() + size.height() - 2, panel.y());
    EXPECT_GE(at.y() + size.height() - 2, panel.y() - 2) << "it stops at once, not further up";
    EXPECT_GT(steps, 50);

    // The remaining edges follow from the side the work area leaves free: left is 0, right 1, top
    // 2 and bottom 3.
    const QRect left = DesktopPanelRect(screen, QRect(48, 0, 976, 768));
    placement = ToastStartPlacement(screen, left, size);
    EXPECT_EQ(placement.Edge, 0);
    const QRect top = DesktopPanelRect(screen, QRect(0, 30, 1024, 738));
    EXPECT_EQ(ToastStartPlacement(screen, top, size).Edge, 2);
    const QRect right = DesktopPanelRect(screen, QRect(0, 0, 980, 768));
    EXPECT_EQ(ToastStartPlacement(screen, right, size).Edge, 1);
}

TEST(SettingsDialog, RowNamesSplitAtTheFirstUnderscoreOnly) {
    struct TCase {
        const char* row;
        bool ok;
        const char* category;
        const char* name;
    };
    const TCase cases[] = {
        {"SYSTEM_VEXASERVICEURLTAX", true, "SYSTEM", "VEXASERVICEURLTAX"},
        {"TAX_CELL_DIGIT", true, "TAX", "CELL_DIGIT"},
        {"NOUNDERSCORE", false, "", ""},
        {"_NAME", false, "", ""},
        {"UI_", false, "", ""},
    };
    for (const TCase& c : cases) {
        // Fresh strings for each row keep an earlier split from passing for this one's result.
        std::string category, name;
        EXPECT_EQ(SplitRowName(c.row, category, name), c.ok) << c.row;
        if (c.ok) {
            EXPECT_EQ(category, c.category);
            EXPECT_EQ(name, c.name);
        }
    }
}

// Codes of up to three digits get no dash, longer ones a dash for each digit beyond three: 4 - 3 =
// 1 and 6 - 3 = 3.
TEST(RegistrationWizard, RegionsAreIndentedByTheirCodeLength) {
    EXPECT_EQ(RegionEntryText("11", "北京市"), "北京市");
    EXPECT_EQ(RegionEntryText("110", "北京市"), "北京市");
    EXPECT_EQ(RegionEntryText("1101", "东城区"), "-东城区");
    EXPECT_EQ(RegionEntryText("110101", "东华门街道"), "---东华门街道");
}

TEST(SecondMainWindow, PresenceCaptionsAndPanelPostData) {
    EXPECT_EQ(PresenceCaption("张三", "chat"), "张三 [联机]");
    EXPECT_EQ(PresenceCaption("张三", "away"), "张三 [离开]");
    EXPECT_EQ(PresenceCaption("张三", "xa"), "张三 [隐身]");
    EXPECT_EQ(PresenceCaption("张三", "dnd"), "张三 [忙碌]");
    EXPECT_EQ(PresenceCaption("张三", "offline"), "张三");
    // A state that is not known counts as online; only "offline" leaves the bare name.
    EXPECT_EQ(PresenceCaption("张三", "unknown"), "张三 [联机]");

    // Unescaped, the & in the password would end its field and start another one.
    EXPECT_EQ(PanelPostData("user 1", "A&B=C", "4400"),
              QByteArray("loginName=user%201&loginPassword=A%26B%3DC&regionId=4400"));
}
