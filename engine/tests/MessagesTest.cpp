// Form-property messages: which changes fire in which phase, the boxes and their answers, the
// companions of a message property, stops of a save or export, restored formulas, and values
// that are no numbers.
#include "TemplateFixture.h"

using namespace vexa;
using namespace vexa::testing;
using samples::MakeTemplateA;

namespace {

// The tests change a cell, recalculate and call ShowFpMsgText with a phase: 0 after a cell edit, 1
// before an export, 2 as a further phase that can stop as well. The call compares each message
// property's cell with the value stored in the template, and a difference may open a box. Dialogs
// stands in for the user: Answers supplies the replies and Shown records the boxes. A result of 0
// lets the action go on and 11 stops it. Since the stored value decides what counts as a change,
// the order of the calls is part of each test.
class Messages : public ::testing::Test, public TemplateFiles {
protected:
    // Sets the total of the main sheet above or below one million.
    void Total(TVexaTemplate& t, double value) {
        // Column 4, row 6 is E7, one of the cells that E13 adds up. Without the recalculation the
        // message property would still show its old result.
        t.Book().GetSheet(0).SetNumber(4, 6, value);
        t.Book().Recalculate();
    }
};

const std::string kSrMessage = "营业收入合计超过一百万元，请确认是否正确。\r请同时核对附表一。";

} // namespace

TEST_F(Messages, AQuestionFiresOncePerChangeAndItsAnswerLivesWhileControlsApply) {
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        // A control that writes a default while the answer is "No".
        sheet::TSheet& ctl = Page(b, "控制");
        ctl.SetString(1, 38, "0");
        ctl.SetString(2, 38, "A28");
        ctl.SetString(3, 38, "5");
        // C10 holds FORM.MSG.SR_RSLT, where the answer "No" is stored as 2. The control then
        // writes 否 to A28, which can only happen if the answer is in its cell while the controls
        // are applied.
        ctl.SetFormula(5, 38, "=IF(控制!C10=2,\"RelateDefaultValueEx=否\",\"\")");
        // The control range has to reach row index 38, or the new row would not be read.
        b.SetDefinedNameRange(b.FindDefinedName("CR_CELL_CONTROL"), {0, 29, 14, 38});
    });
    // The total has not moved since loading, so the cell equals the stored value and nothing
    // fires.
    EXPECT_EQ(t.ShowFpMsgText(0), 0);
    EXPECT_TRUE(Dialogs.Shown.empty());

    Total(t, 2000000);
    Dialogs.Answers = {mrNo};
    // Answering "No" does not stop anything by itself; the result stays 0.
    EXPECT_EQ(t.ShowFpMsgText(0), 0);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, kSrMessage);
    EXPECT_EQ(Dialogs.Shown[0].Caption, "提示");
    EXPECT_EQ(Dialogs.Shown[0].Buttons, TVTButtons::YesNo);
    EXPECT_EQ(Dialogs.Shown[0].Icon, TVTIcon::Question);
    EXPECT_EQ(t.Book().GetSheet(0).DisplayText(0, 27), "否"); // "2" while the controls applied
    EXPECT_EQ(t.GetBPValue("FORM.MSG.SR_RSLT"), "");          // and emptied afterwards
    EXPECT_EQ(t.GetFPValue("FORM.MSG.SR"), "1");

    EXPECT_EQ(t.ShowFpMsgText(0), 0); // no change, no message
    EXPECT_EQ(Dialogs.Shown.size(), 1u);
    // Falling below the million is what arms the message again: the property returns to "0", which
    // is stored silently, and the next rise to "1" is a change once more.
    Total(t, 0);
    EXPECT_EQ(t.ShowFpMsgText(2), 0); // back at "0": stored, nothing shown
    EXPECT_EQ(Dialogs.Shown.size(), 1u);
    Total(t, 3000000);
    EXPECT_EQ(t.ShowFpMsgText(2), 0);
    EXPECT_EQ(Dialogs.Shown.size(), 2u);
}

TEST_F(Messages, DialogKindsAndCompanions) {
    // Cell C9 selects the kind of box. Kind "5" opens none, but the companion text still appears,
    // so each case expects boxes + 1.
    struct Case {
        const char* kind;
        size_t boxes;
        TVTButtons buttons;
        const char* caption;
    } cases[] = {{"0", 1, TVTButtons::Ok, "提示"},
                 {"2", 1, TVTButtons::OkCancel, "确认"},
                 {"5", 0, TVTButtons::Ok, ""}};
    for (const Case& c : cases) {
        TVexaTemplate& t = Open(MakeTemplateA(), [&](sheet::TWorkbook& b) {
            PutString(b, "控制", "C9", c.kind);
            // Row 14 holds FORM.CANSUBMIT in the sample and is renamed here to serve as the
            // companion.
            PutString(b, "控制", "B14", "FORM.MSG.SR_INFO"); // shown after the dialog
            PutString(b, "控制", "C14", "另见附表一");
        });
        Total(t, 2000000);
        // Shown collects across the loop, so the boxes of the case before must be dropped before
        // counting.
        Dialogs.Shown.clear();
        Dialogs.Answers = {mrCancel};
        EXPECT_EQ(t.ShowFpMsgText(0), 0) << c.kind;
        ASSERT_EQ(Dialogs.Shown.size(), c.boxes + 1) << c.kind;
        if (c.boxes) {
            EXPECT_EQ(Dialogs.Shown[0].Buttons, c.buttons) << c.kind;
            EXPECT_EQ(Dialogs.Shown[0].Caption, c.caption) << c.kind;
        }
        EXPECT_EQ(Dialogs.Shown.back().Text, "另见附表一") << c.kind;
        EXPECT_EQ(t.GetBPValue("FORM.MSG.SR_RSLT"), "") << c.kind;
    }
}

TEST_F(Messages, AStopKeepsThePropertyArmed) {
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        // The constant replaces a formula that depends on the answer, so the stop is set whatever
        // the user replies.
        PutString(b, "控制", "C20", "1"); // FORM.MSG.SR_STOP
    });
    Total(t, 2000000);
    EXPECT_EQ(t.ShowFpMsgText(0), 0); // a cell edit never stops
    Total(t, 0);
    // This call stores the "0"; without it the next rise would look unchanged, because the edit
    // above has already stored "1".
    t.ShowFpMsgText(0);
    Total(t, 2000000);
    EXPECT_EQ(t.ShowFpMsgText(2), 11);
    // A stopped call does not store the new value. The cell shows "1" against a stored "0", so the
    // following call sees the same change and stops again.
    EXPECT_EQ(t.GetFPValue("FORM.MSG.SR"), "0");
    EXPECT_EQ(t.ShowFpMsgText(1), 11); // and it fires again
    // One box each for the edit, for phase 2 and for phase 1; the drop to 0 showed none.
    EXPECT_EQ(Dialogs.Shown.size(), 3u);
}

TEST_F(Messages, PhasesOfTheMessageTypes) {
    struct Case {
        const char* type;
        bool phase0, phase1, phase2;
    } cases[] = {{"10", true, true, true}, {"12", false, true, false}, {"11", true, true, true}};
    for (const Case& c : cases) {
        for (int phase = 0; phase <= 2; ++phase) {
            // A fresh template for every pair of type and phase, so that each call meets the first
            // change from "0" to "1".
            TVexaTemplate& t = Open(MakeTemplateA(), [&](sheet::TWorkbook& b) {
                PutString(b, "控制", "D19", c.type);
                PutString(b, "控制", "C9", "0");
            });
            Total(t, 2000000);
            Dialogs.Shown.clear();
            t.ShowFpMsgText(phase);
            const bool expected = phase == 0 ? c.phase0 : phase == 1 ? c.phase1 : c.phase2;
            EXPECT_EQ(Dialogs.Shown.size(), expected ? 1u : 0u) << c.type << " " << phase;
        }
    }
    // Type 11 fires before every export while its value is "1".
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "D19", "11");
        PutString(b, "控制", "C9", "0");
    });
    Total(t, 2000000);
    // The first call stores "1". After that phase 0 has no change to report, so the one box
    // counted below comes from phase 1.
    t.ShowFpMsgText(0);
    Dialogs.Shown.clear();
    t.ShowFpMsgText(0);
    t.ShowFpMsgText(1);
    EXPECT_EQ(Dialogs.Shown.size(), 1u);
}

TEST_F(Messages, NumberMessagesCompareNumbers) {
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "C23", "1,200.00");
        PutString(b, "控制", "B23", "FORM.MSG.AMOUNT_EXT");
        PutString(b, "控制", "B22", "FORM.EXTMESSAGE");
        PutString(b, "控制", "C22", "补充说明");
    });
    sheet::TSheet& ctl = t.Book().GetSheet(2);
    // "1,200" and the loaded "1,200.00" differ as text but are equal as numbers, so no box opens,
    // though the stored form becomes 1200.
    ctl.SetString(2, 22, "1,200");
    EXPECT_EQ(t.ShowFpMsgText(0), 0); // the same number
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(t.GetFPValue("FORM.MSG.AMOUNT_EXT"), "1200"); // stored without its commas
    ctl.SetString(2, 22, "1,300.00");
    t.ShowFpMsgText(0);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    // The text of FORM.EXTMESSAGE is appended to the property's own message, below a line of 53
    // asterisks.
    EXPECT_EQ(Dialogs.Shown[0].Text, "金额已变化。\r\r" + std::string(53, '*') + "\r补充说明");
    EXPECT_EQ(Dialogs.Shown[0].Buttons, TVTButtons::Ok);
    ctl.SetString(2, 22, "0");
    t.ShowFpMsgText(0);
    EXPECT_EQ(Dialogs.Shown.size(), 1u); // a change to 0 does not fire
    EXPECT_EQ(t.GetFPValue("FORM.MSG.AMOUNT_EXT"), "0");
}

TEST_F(Messages, AValueThatIsNoNumberNeitherShowsNorBlocks) {
    TVexaTemplate& t = Open(MakeTemplateA());
    const std::string token = "#VALUE!";
    t.Book().GetSheet(2).SetFormula(2, 22, "=1/\"a\"");
    t.Book().Recalculate();
    const std::string logged = "FORM.MSG.AMOUNT=" + token;
    // The log may already hold such lines, so only the increase is checked.
    const size_t before = ErrorLogLines(logged).size();
    EXPECT_EQ(t.ShowFpMsgText(2), 0);
    // The first call has stored the error token, so the second finds no change and logs nothing
    // more. Both return 0, so the phase is not held up.
    EXPECT_EQ(t.ShowFpMsgText(2), 0);
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(t.GetFPValue("FORM.MSG.AMOUNT"), token);
    EXPECT_EQ(ErrorLogLines(logged).size(), before + 1); // one line for the change
}

TEST_F(Messages, LostFormulasComeBack) {
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "B22", "FORM.MSG.SR_FORMULA");
        PutString(b, "控制", "C9", "0");
        // The condition reads E7 directly instead of the total in E13, because the test overwrites
        // E13 and the message must still fire then.
        Put(b, "控制", "C19", "=IF(主表!E7>1000000,\"1\",\"0\")");
    });
    sheet::TSheet& main = t.Book().GetSheet(0);
    main.SetText(4, 12, "5");
    // A formula typed over is restored in two ways: by this direct call, and further down by
    // ShowFpMsgText when FORM.MSG.SR fires and has a _FORMULA companion.
    t.ResLostFormula();
    EXPECT_EQ(main.RawText(4, 12), "=SUM(E7:E12)");
    main.SetText(4, 12, "7");
    Total(t, 2000000);
    t.ShowFpMsgText(0);
    EXPECT_EQ(main.RawText(4, 12), "=SUM(E7:E12)");
    EXPECT_EQ(t.GetFpCurrentValue("FORM.MSG.SR_FORMULA"), "");
    // GetFpCellText returns the formula itself, GetFpCurrentValue the result it shows. An unknown
    // name gives an empty string, just like an empty cell.
    EXPECT_EQ(t.GetFpCellText("FORM.MSG.SR"), "=IF(主表!E7>1000000,\"1\",\"0\")");
    EXPECT_EQ(t.GetFpCurrentValue("FORM.MSG.SR"), "1");
    EXPECT_EQ(t.GetFpCurrentValue("NO.SUCH"), "");
}
