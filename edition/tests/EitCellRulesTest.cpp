// The regional annual return's rules after edits and on double clicks, driven headless over
// the sample return with the filing properties in its form properties and a scripted prompter.
#include "RegionalFixture.h"

#include "edition/common/unitEitCellRules.h"
#include "engine/tests/TemplateFixture.h"

#include <deque>

using namespace vexa;
using namespace vexa::testing;

namespace {

// Answers from a queue (No when empty) and records what was shown.
class ScriptedPrompter : public TEitPrompter {
public:
    // The question is recorded before the queue is looked at, so a No from an empty queue still
    // leaves its trace. The leading ? tells questions from the notices, which Tell marks with !.
    bool Ask(const std::string& Text, const std::string& Caption) override {
        Shown.push_back("?" + Text);
        if (Answers.empty())
            return false;
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void Tell(const std::string& Text, const std::string& Caption) override {
        Shown.push_back("!" + Text);
    }
    std::optional<TNamedStringList> PickReload(TNamedStringList Items) override {
        Shown.push_back("reload list");
        if (ReloadTicks.empty())
            return std::nullopt;
        // Ticks are given by position and stored in Strings[1]. Items beyond the end of
        // ReloadTicks keep the tick they came with.
        for (std::size_t i = 0; i < Items.size() && i < ReloadTicks.size(); ++i)
            Items[i].Strings[1] = ReloadTicks[i];
        return Items;
    }
    std::optional<TNamedStringList> PickOptions(const std::string& Mode,
                                                TNamedStringList Items) override {
        // The copy is taken before the ticks are changed, so a test can check which choice the
        // rules had marked as current.
        Offered = Items;
        // Strings[0] is the option's code. The item whose code equals Pick gets the tick and the
        // others lose theirs; this picker never cancels.
        for (auto& item : Items)
            item.Strings[1] = item.Strings[0] == Pick ? "1" : "0";
        return Items;
    }
    std::deque<bool> Answers;
    std::vector<std::string> Shown;
    TNamedStringList Offered;
    std::string Pick;
    std::vector<std::string> ReloadTicks; // the reload list's ticks on OK; empty: cancelled
};

constexpr const char* AssetLossNotice =
    "!营业外支出项目涉及的资产损失如果属于自行扣除项目, 则企业在年度申报时需要提供相关资料; \r"
    "如果属于需要税务机关审批项目, 则需要输入批复文号";

class EitCellRules : public RegionalFixture {
protected:
    // The sample return with form properties in the rows of its message properties.
    TVexaTemplate& Open(const std::vector<std::pair<std::string, std::string>>& Properties) {
        auto book = samples::MakeTemplateA();
        // Rows 19 to 23 give room for five properties. The value goes in through Put, as a text
        // beginning with = has to work as a formula, while names are plain strings.
        int row = 19;
        for (const auto& [name, value] : Properties) {
            PutString(*book, "控制", "B" + std::to_string(row), name);
            Put(*book, "控制", "C" + std::to_string(row), value);
            PutString(*book, "控制", "F" + std::to_string(row), "");
            ++row;
        }
        // Rows not needed are renamed, so that the sample's own properties there have no effect on
        // the test.
        for (; row <= 23; ++row)
            PutString(*book, "控制", "B" + std::to_string(row),
                      "FORM.UNUSED" + std::to_string(row));
        TVexaTemplate& form = files_.Open(std::move(book));
        // The rules belong to one form, so they are made anew with each Open. The reload count is
        // not reset here; a test that opens several forms does that itself.
        rules_ = std::make_unique<TEitCellRules>(form, prompter_, "TAX_QYSDSND_JMA");
        rules_->OnReloadPage = [this](int, int, int) { ++reloads_; };
        return form;
    }
    // Follows the editor's order: store the text on page 0, recalculate, then run the rules.
    // Without the recalculation a form property written as a formula would still show its value
    // from before the edit.
    void Edit(const char* Ref, const std::string& Text) {
        const TPoint p = CellTextToPoint(Ref);
        files_.Template->SetCellText(0, Ref, Text);
        files_.Template->Book().Recalculate();
        rules_->AfterCellEdited(0, p.X, p.Y);
    }
    std::string Cell(int Sheet, const char* Ref) {
        const TPoint p = CellTextToPoint(Ref);
        return files_.Template->Book().GetSheet(Sheet).RawText(p.X, p.Y);
    }

    // The rules use both the form and the prompter, so these two are declared first and destroyed
    // last.
    TemplateFiles files_;
    ScriptedPrompter prompter_;
    std::unique_ptr<TEitCellRules> rules_;
    int reloads_ = 0;
};

TEST_F(EitCellRules, WithoutFilingCellsAnEditRunsNoRule) {
    // The notice's own property is already 1, yet the empty FORM.TSSFBA keeps it from showing.
    Open({{"FORM.TSSFBA", ""}, {"FORM.CONFIRMPRO", "1"}});
    Edit("E7", "100");
    EXPECT_TRUE(prompter_.Shown.empty());
}

TEST_F(EitCellRules, TheAssetLossNoticeShowsOncePerChange) {
    Open({{"FORM.TSSFBA", "主表,E7"}, {"FORM.CONFIRMPRO", "=IF(主表!E8>0,\"1\",\"0\")"}});
    // The property goes to 1 with the 5 and stays 1 with the 6, so the second edit is silent. The
    // 0 takes it back, and the 3 raises it again for the second notice.
    Edit("E8", "5");
    Edit("E8", "6");
    EXPECT_EQ(prompter_.Shown, std::vector<std::string>{AssetLossNotice});
    Edit("E8", "0");
    Edit("E8", "3");
    EXPECT_EQ(prompter_.Shown.size(), 2u);
}

TEST_F(EitCellRules, AReloadEntryAnsweredYesUnticksAllWithoutTheList) {
    // Rows 8 to 10 of the main page are the entry's items, their ticks in column B.
    Open({{"FORM.TSSFBA", "主表,E7"},
          {"FORM.FORPOPUPCELL", "=\"主表,E7,\"&IF(主表!E7>0,\"1\",\"0\")&\",A8,A10,B8\""}});
    // B10 is left unticked on purpose: it must read 0 afterwards too, which shows that the whole
    // range is written and not just the ticked rows.
    files_.Template->SetCellText(0, "B8", "1");
    files_.Template->SetCellText(0, "B9", "1");
    prompter_.Answers = {true};
    Edit("E7", "500");
    EXPECT_EQ(prompter_.Shown, std::vector<std::string>{"?是否已到税务机关进行减免税备案？"});
    EXPECT_EQ(Cell(0, "B8"), "0");
    EXPECT_EQ(Cell(0, "B9"), "0");
    EXPECT_EQ(Cell(0, "B10"), "0");
}

// Each case starts with B8 and B9 ticked and B10 blank. Yes writes 0 to all three without a list,
// No writes the list's ticks, and a cancelled list leaves the cells as they were and asks for no
// page reload.
TEST_F(EitCellRules, ADoubleClickOnAReloadCellOffersItsItems) {
    struct TCase {
        const char* What;
        std::deque<bool> Answers;
        std::vector<std::string> Ticks;
        std::vector<std::string> Shown;
        std::vector<std::string> Expected; // B8:B10 afterwards
        int Reloads;
    };
    const std::string question = "?是否已到税务机关进行减免税备案？";
    const std::vector<TCase> cases = {
        {"Yes unticks all", {true}, {}, {question}, {"0", "0", "0"}, 1},
        {"No and the list's ticks",
         {false},
         {"0", "1", "1"},
         {question, "reload list"},
         {"0", "1", "1"},
         1},
        {"No and the list cancelled", {false}, {}, {question, "reload list"}, {"1", "1", ""}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Open({{"FORM.TSSFBA", "主表,E7"}, {"FORM.FORPOPUPCELL", "主表,E7,1,A8,A10,B8"}});
        files_.Template->SetCellText(0, "B8", "1");
        files_.Template->SetCellText(0, "B9", "1");
        // Open has already handed this object to the rules, so it is cleared in place to drop the
        // answers and records of the case before.
        prompter_ = ScriptedPrompter();
        prompter_.Answers = c.Answers;
        prompter_.ReloadTicks = c.Ticks;
        reloads_ = 0;
        // Column and row count from zero, so 4 and 6 mean E7, the entry's cell.
        EXPECT_TRUE(rules_->DoubleClick(0, 4, 6));
        EXPECT_EQ(prompter_.Shown, c.Shown);
        EXPECT_EQ((std::vector<std::string>{Cell(0, "B8"), Cell(0, "B9"), Cell(0, "B10")}),
                  c.Expected);
        EXPECT_EQ(reloads_, c.Reloads);
    }
    // An entry whose state is not "1", or another cell, offers nothing.
    Open({{"FORM.TSSFBA", "主表,E7"}, {"FORM.FORPOPUPCELL", "主表,E7,0,A8,A10,B8"}});
    prompter_ = ScriptedPrompter();
    // E7 has the state 0 here; the next click, on E8, is on a cell the entry does not name.
    EXPECT_FALSE(rules_->DoubleClick(0, 4, 6));
    EXPECT_FALSE(rules_->DoubleClick(0, 4, 7));
    EXPECT_TRUE(prompter_.Shown.empty());
}

TEST_F(EitCellRules, TheReloadItemsComeFromTheEntrysRows) {
    Open({{"FORM.TSSFBA", "主表,E7"}});
    files_.Template->SetCellText(0, "B8", "1");
    files_.Template->SetCellText(0, "C8", "1");
    // The fields are the sheet, the cell, the state, the first and last name cell and the first
    // tick cell, with one more cell at the end.
    const auto items = rules_->GetReLoadList({"主表", "E7", "1", "A8", "A9", "B8", "B8"});
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].Name, "营业成本");
    // The first string fits the range of ticks shared by both items: sheet 0, column 1, rows 7 to
    // 8 from zero, which is B8:B9. Row 9 has no tick set, and its tick reads 0 while its last two
    // strings stay blank.
    EXPECT_EQ((*items)[0].Strings, (std::vector<std::string>{"0,1,7,8", "1", "1", "1"}));
    EXPECT_EQ((*items)[1].Strings, (std::vector<std::string>{"0,1,7,8", "0", "", ""}));
    // An entry whose sheet does not exist gives no list at all.
    EXPECT_FALSE(rules_->GetReLoadList({"不存在", "E7", "1", "A8", "A9", "B8"}));
}

TEST_F(EitCellRules, PrepaymentFlagsGoToSheetZeroWithoutASystemSheet) {
    Open({{"FORM.TSSFBA", "主表,E7"}, {"FORM.TSYJBA", "主表,E7;B=H30|Q=H31"}});
    // For the entry's cell E7 the check answers to row 7 and not to 6, while doYjqBaBox below is
    // given 6. A row must not be passed from one to the other unchanged.
    EXPECT_FALSE(rules_->isYjqBaBox(0, 4, 6));
    EXPECT_TRUE(rules_->isYjqBaBox(0, 4, 7));
    rules_->doYjqBaBox(0, 4, true, 6);
    // With true the B cell of the entry gets 1 and the Q cell 0, so the two flags exclude each
    // other.
    EXPECT_EQ(Cell(0, "H30"), "1");
    EXPECT_EQ(Cell(0, "H31"), "0");
}

TEST_F(EitCellRules, APickListCellReceivesTheChosenCode) {
    // Each option is a cell with its code, and a third field of 0 takes it off the list. The last
    // part names B21, which holds the current code and receives the new one: GX before, RJ after.
    Open({{"FORM.EXACTIONNAME", "主表|E7,GX|E8,RJ|E9,JS,0|DoubleSelect,0,B21"}});
    files_.Template->SetCellText(0, "E7", "10");
    files_.Template->SetCellText(0, "B21", "GX");
    prompter_.Pick = "RJ";
    // The click is on E8, an option cell and not the receiving cell B21.
    EXPECT_TRUE(rules_->DoubleClick(0, 4, 7));
    ASSERT_EQ(prompter_.Offered.size(), 2u) << "an option flagged 0 is not offered";
    EXPECT_EQ(prompter_.Offered[0].Strings[1], "1") << "the current choice is ticked";
    EXPECT_EQ(Cell(0, "B21"), "RJ");
    EXPECT_FALSE(rules_->DoubleClick(0, 4, 12)) << "no option cell";
}

} // namespace
