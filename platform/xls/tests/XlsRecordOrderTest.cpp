// Records in every order the peers write them: a text result's STRING record after the
// SHRFMLA or ARRAY record that its FORMULA starts.
#include "platform/xls/Xls.h"

#include "HandMadeFile.h"

#include <gtest/gtest.h>

using namespace vexa;
using namespace vexa::xls;
using namespace vexa::xls::handmade;

namespace {

// A FORMULA record at (row, col) whose result is a text (given by a STRING record) and whose
// tokens are the given bytes.
std::pair<std::uint16_t, std::string> TextFormula(std::uint16_t row, std::uint16_t col,
                                                  std::string_view tokens) {
    return {rt::Formula, Payload({row, col, 15, 0, 0, 0, 0xFFFF, 8, 0, 0,
                                  static_cast<std::uint16_t>(tokens.size())},
                                 tokens)};
}

std::pair<std::uint16_t, std::string> StringResult(std::string_view text) {
    TBiffBuffer out;
    out.U16(static_cast<std::uint16_t>(text.size()));
    out.U8(0);
    out.Bytes(text);
    return {rt::String, out.Data()};
}

} // namespace

TEST(XlsRecordOrder, TextResultsFollowTheSharedFormulaTheyStart) {
    // Rows 1-2 of column B share ="t"&A1 (relative): FORMULA, SHRFMLA, STRING, as LibreOffice
    // and Excel write them, then the second cell of the run.
    const std::string_view exp("\x01\x00\x00\x01\x00", 5);
    const std::string_view shared("\x17\x01\x00t\x2C\x00\x00\xFF\xC0\x08", 10); // "t" & RC[-1]
    auto number = [](std::uint16_t row, double value) {
        TBiffBuffer out;
        out.U16(row);
        out.U16(0);
        out.U16(15);
        out.F64(value);
        return std::make_pair(rt::Number, out.Data());
    };
    auto book = LoadXls(File({
        number(0, 1),
        number(1, 2),
        TextFormula(0, 1, exp),
        {rt::SharedFormula,
         Payload({0, 1}, std::string_view("\x01\x01\x00\x02\x0A\x00", 6)) + std::string(shared)},
        StringResult("t1"),
        TextFormula(1, 1, exp),
        StringResult("t2"),
    }));
    const sheet::TSheet& s = book->GetSheet(0);
    EXPECT_EQ(s.GetValue(1, 0), sheet::TCellValue::FromString("t1"));
    EXPECT_EQ(s.GetValue(1, 1), sheet::TCellValue::FromString("t2"));
    EXPECT_EQ(s.FormulaText(1, 0), "=\"t\"&A1");
    EXPECT_EQ(s.FormulaText(1, 1), "=\"t\"&A2");
}
