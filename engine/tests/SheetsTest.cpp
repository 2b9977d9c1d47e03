// The form as a whole: export names, menus of template sheets and growable blocks, the reload
// decision over the sheet controls, the pop-up list and the request text.
#include "TemplateFixture.h"

#include "core/utils/unitSystem_Codec.h"
#include "platform/rtl/Encoding.h"

using namespace vexa;
using namespace vexa::testing;
using samples::MakeTemplateA;
using samples::MakeTemplateB;
using samples::MakeTemplateC;

namespace {

// The fixture holds one template at a time: a second Open in a test destroys the first, and a
// reference from the earlier call dangles from then on.
class Sheets : public ::testing::Test, public TemplateFiles {};

// Keeps the list's order and duplicates, so comparing the result with a vector also checks the
// number and order of the entries.
std::vector<std::string> Texts(const TStringList& list) {
    std::vector<std::string> texts;
    for (const auto& entry : list.Entries())
        texts.push_back(entry.Key);
    return texts;
}

// The cast is unchecked: use this only on lists whose entries carry a TVTIndexObject, as the
// export file lists do.
int IndexOf(const TStringList& list, int i) {
    return static_cast<const TVTIndexObject&>(*list.Objects(i)).Value;
}

} // namespace

TEST_F(Sheets, ExportNamesAndMenus) {
    TVexaTemplate& t = Open(MakeTemplateC());
    std::unique_ptr<TStringList> files;
    t.GetExportXMLFileList(files);
    ASSERT_TRUE(files);
    EXPECT_EQ(Texts(*files), (std::vector<std::string>{"C_A.xml", "C_B.xml"}));
    // The object is the zero-based sheet index, not the position in the list: the second file
    // belongs to sheet 3.
    EXPECT_EQ(IndexOf(*files, 1), 3);
    std::unique_ptr<TStringList> prefixed;
    t.GetExportXMLFileList("A", prefixed);
    // With a prefix, the names are built from it and the sheet index, so A_2 carries index 2.
    EXPECT_EQ(Texts(*prefixed), (std::vector<std::string>{"A_2", "A_3"}));
    EXPECT_EQ(IndexOf(*prefixed, 0), 2);
    EXPECT_EQ(t.GetExportFileNamePattern(), "C_%s_%s");
    EXPECT_TRUE(t.CheckCanHasNoExportFile());
    EXPECT_EQ(t.GetDataXmlSheetIndex(), 5); // no property: the last page

    TStringList templates;
    t.GetDrSheetTemplate(templates);
    EXPECT_EQ(Texts(templates), (std::vector<std::string>{"A=1"}));
    TStringList blocks;
    t.GetDrRegionListBySheetIndex(1, blocks);
    // An ASSERT, since Objects(0) is read next and must exist.
    ASSERT_EQ(Texts(blocks), (std::vector<std::string>{"分支机构明细"}));
    EXPECT_EQ(static_cast<const TVTDynaRegion&>(*blocks.Objects(0)).Name, "DR_5");
    EXPECT_EQ(t.GetDrRegionDisplayName("DR_9"), "");
}

// Of the texts tried, "1", "2" and "true" count as set; "yes" does not, so a text merely being
// present is not enough.
TEST_F(Sheets, ExportFlagsAsBooleans) {
    for (const auto& [value, expected] : std::vector<std::pair<std::string, bool>>{
             {"1", true}, {"2", true}, {"0", false}, {"true", true}, {"yes", false}, {"", false}}) {
        TVexaTemplate& t =
            Open(MakeTemplateC(), [&](sheet::TWorkbook& b) { PutString(b, "控制", "C5", value); });
        EXPECT_EQ(t.CheckCanHasNoExportFile(), expected) << value;
    }
}

TEST_F(Sheets, ReloadDecisionFollowsTheLiveVisibility) {
    TVexaTemplate& t = Open(MakeTemplateC());
    EXPECT_EQ(t.JudgeNeedReload(), nullptr);
    EXPECT_EQ(t.GetFirstBAViewPage(false), "附表A");
    // Empty while no page differs from the parse, although 附表A is visible; below, the same call
    // names 附表B once that page has appeared.
    EXPECT_EQ(t.GetFirstBAViewPage(true), "");
    sheet::TSheet& summary = t.Book().GetSheet(0);
    summary.SetNumber(1, 5, 1); // 附表B, hidden at the parse, turns visible
    t.Book().Recalculate();
    auto reload = t.JudgeNeedReload();
    ASSERT_TRUE(reload);
    // The first entry is the zero-based address of the page's state cell: sheet 4, column 13, row
    // 11 is N12 of 控制. The second is 1 for a page to show and -1 for one to hide.
    EXPECT_EQ(Texts(*reload), (std::vector<std::string>{"4,13,11", "1"}));
    EXPECT_EQ(t.GetFirstBAViewPage(true), "附表B");
    // 附表B goes back to its parsed state first, so that 附表A is the one page that differs and N11 is
    // reported.
    summary.SetNumber(1, 5, 0);
    summary.SetNumber(1, 4, 0); // 附表A, visible at the parse, turns hidden
    t.Book().Recalculate();
    reload = t.JudgeNeedReload();
    ASSERT_TRUE(reload);
    EXPECT_EQ(Texts(*reload), (std::vector<std::string>{"4,13,10", "-1"}));
}

TEST_F(Sheets, AReloadStateAsksForAHiddenSheet) {
    TVexaTemplate& t = Open(MakeTemplateC(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "N12", "1");
        PutString(b, "控制", "O12", "0");
        PutString(b, "控制", "M9", ""); // rows without a reload key never take part
        PutString(b, "控制", "N9", "1");
    });
    const auto reload = t.JudgeNeedReload();
    ASSERT_TRUE(reload);
    // No visibility has changed since the parse; the state 1 in N12 alone asks for the reload. Had
    // row 9 counted, its address would be 4,13,8.
    EXPECT_EQ(Texts(*reload), (std::vector<std::string>{"4,13,11", "-1"}));
}

TEST_F(Sheets, ReloadListsReadAndWriteTheStateColumn) {
    TVexaTemplate& t = Open(MakeTemplateC(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "M11", "1");
        PutString(b, "控制", "N11", "0");
        Put(b, "控制", "N10", "=1+0"); // no reload key, a state
    });
    const auto list = t.GetReloadList();
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"A", "附表A"}));
    const auto& pair = static_cast<const TStringList&>(*list->Objects(1));
    // The pair is the zero-based control row and the state: row 10 is N11, which holds "0".
    EXPECT_EQ(Texts(pair), (std::vector<std::string>{"10", "0"}));
    // The formula comes back as written, not its value 1.
    EXPECT_EQ(t.GetReloadListCell(), "=1+0");
    TStringList changed;
    auto states = std::make_shared<TStringList>();
    states->Add("10");
    states->Add("1");
    changed.AddObject("附表A", states);
    // The form has no such page; the call must get past this entry without raising.
    changed.AddObject("无此页", states);
    t.SetReloadList(changed);
    EXPECT_EQ(t.Book().GetSheet(4).DisplayText(13, 10), "1");
}

TEST_F(Sheets, PopupListReturnsTheFirstChangedEntryOnce) {
    TVexaTemplate& t = Open(MakeTemplateC());
    EXPECT_EQ(t.doPopLoadList(), nullptr);
    t.Book().GetSheet(0).SetNumber(1, 6, 1);
    t.Book().Recalculate();
    const auto changed = t.doPopLoadList();
    ASSERT_TRUE(changed);
    EXPECT_EQ(Texts(*changed), (std::vector<std::string>{"c", "d", "1"}));
    // The call itself uses up the change: with no new edit, the second one finds nothing.
    EXPECT_EQ(t.doPopLoadList(), nullptr);

    t.UpdateFProperty("FORM.FORPOPUPCELL", "a,b,1");
    // Writing the property makes an entry due again, and the answer is still c, d, 1, not the text
    // just written.
    const auto extra = t.doPopLoadList();
    ASSERT_TRUE(extra);
    EXPECT_EQ(Texts(*extra), (std::vector<std::string>{"c", "d", "1"}));
}

TEST_F(Sheets, RequestTexts) {
    TVexaTemplate& c = Open(MakeTemplateC());
    // The order matters: the text is turned into GBK first and those bytes are then encoded as
    // Base64.
    EXPECT_EQ(c.GetXMLRequestString("CR_REQ_XML_PRE_SUB"),
              OSBase64Encode(rtl::Utf8ToGbk("<req><a>1</a></req>")));
    EXPECT_EQ(c.GetXMLRequestString("CR_REQ_TWO_ROWS"), "<only/><only/>");
    EXPECT_EQ(c.GetXMLRequestString("CR_NONE"), "");
    TVexaTemplate& a =
        Open(MakeTemplateA(), [](sheet::TWorkbook& b) { PutString(b, "控制", "C3", "纳税人"); });
    // Here only the inner element is encoded; the request tags around it stay plain.
    EXPECT_EQ(a.GetXMLRequestString("CR_REQ_XML_PRE_SUB"),
              "<request>" + OSBase64Encode(rtl::Utf8ToGbk("<nsrsbh>纳税人</nsrsbh>")) +
                  "</request>");
}

TEST_F(Sheets, ReloadingSheetControls) {
    TVexaTemplate& t = Open(MakeTemplateC());
    t.Book().GetSheet(0).SetNumber(1, 5, 1);
    t.Book().Recalculate();
    // Recalculating changes the control's value but not the page; ReLoadSheet is what applies it.
    EXPECT_FALSE(t.Book().GetSheet(3).Visible());
    t.ReLoadSheet();
    EXPECT_TRUE(t.Book().GetSheet(3).Visible());
    // Parsing again replaces the controls instead of appending to them: six, not twelve.
    EXPECT_EQ(t.ParseSheetControls().size(), 6u);
}
