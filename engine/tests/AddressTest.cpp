// Cell addressing: A1 references and positions, column letters, the codes of the control
// ranges, the dates of cells and the keys of the engine's tables.
#include "TemplateFixture.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace vexa;
using vexa::testing::Raised;

namespace {

// The tests compare whole messages, so a change of wording or of this prefix breaks them. Errors
// from the integer conversion come without it.
const std::string kPrefix = "[Vexa Template Parsing Error]";

} // namespace

// Columns and rows count from 0: AA10 gives 1*26 + 1 - 1 = 26 and 10 - 1 = 9. Row 0 is not refused
// but becomes -1, and small letters are accepted.
TEST(CellAddressing, ReferencesBecomePoints) {
    struct Case {
        const char* ref;
        int x, y;
    } cases[] = {
        {"b5", 1, 4}, {"AA10", 26, 9}, {"ZZ1", 701, 0}, {"A0", 0, -1}, {"iv65536", 255, 65535}};
    for (const Case& c : cases)
        EXPECT_EQ(CellTextToPoint(c.ref), (TPoint{c.x, c.y})) << c.ref;
}

TEST(CellAddressing, BadReferencesRaiseTheirMessages) {
    EXPECT_EQ(Raised([] { CellTextToPoint("A"); }), kPrefix + "Invalid cell point string: A");
    EXPECT_EQ(Raised([] { CellTextToPoint(""); }), kPrefix + "Invalid cell point string: ");
    // ABC1 takes AB as the column and fails on the row text C1.
    EXPECT_EQ(Raised([] { CellTextToPoint("ABC1"); }), "'C1' is not a valid integer value");
    EXPECT_EQ(Raised([] { AToC("ABC"); }), kPrefix + "Invalid cell point string: ABC");
    // One and two letters name 26 + 26*26 = 702 columns, so 701 (ZZ) is the last and 702 the first
    // to raise.
    EXPECT_EQ(Raised([] {
                  PointToCellText({702, 0});
              }),
              kPrefix + "Invalid cell column number: 702");
    EXPECT_EQ(Raised([] { PointToCellText({-1, 0}); }), kPrefix + "Invalid cell column number: -1");
}

// The letters are digits from 1 to 26 with no zero, which the step from AZ to BA checks: 1*26 + 26
// - 1 = 51, then 2*26 + 1 - 1 = 52.
TEST(CellAddressing, ColumnLettersBothWays) {
    struct Case {
        const char* letters;
        int col;
    } cases[] = {{"A", 0}, {"Z", 25}, {"AA", 26}, {"AZ", 51}, {"BA", 52}, {"IV", 255}, {"ZZ", 701}};
    for (const Case& c : cases) {
        EXPECT_EQ(AToC(c.letters), c.col) << c.letters;
        EXPECT_EQ(ColumnToLetters(c.col), c.letters) << c.col;
    }
    // The character code of "a" lies 32 above that of "A".
    EXPECT_EQ(AToC("a"), 32); // taken as written: callers pass capitals
}

TEST(CellAddressing, PointsAndRectanglesBecomeText) {
    EXPECT_EQ(PointToCellText({701, 0}), "ZZ1");
    EXPECT_EQ(PointToCellText({1, 4}), "B5");
    // Both corners are inclusive and always written, so a single cell read from "B5" goes back to
    // text as "B5:B5".
    EXPECT_EQ(RectToCellText({1, 4, 1, 4}), "B5:B5");
    EXPECT_EQ(RectToCellText({0, 0, 27, 9}), "A1:AB10");
    EXPECT_EQ(CellTextToRect("B5"), (TRect{1, 4, 1, 4}));
    EXPECT_EQ(CellTextToRect("B5:C6"), (TRect{1, 4, 2, 5}));
}

TEST(CellAddressing, FlagsAndCodes) {
    // Blanks around the flag are ignored, but the rest is compared as text: "1.0" is not a set
    // flag.
    EXPECT_TRUE(CellTextToBoolean(" 1 "));
    EXPECT_FALSE(CellTextToBoolean("1.0"));
    EXPECT_FALSE(CellTextToBoolean(""));

    EXPECT_EQ(CellTextToPT("1"), ptSystem);
    EXPECT_EQ(CellTextToPT("13"), ptMsgType_5);
    EXPECT_EQ(CellTextToPT("14"), ptNone);
    EXPECT_EQ(CellTextToPT("0"), ptNone);
    EXPECT_THROW(CellTextToPT(""), rtl::EConvertError);

    // An unknown number falls back to utInit; utNone has to be asked for with 4.
    const std::pair<const char*, TVTPropertyUpdateType> updates[] = {
        {"1", utSave}, {"2", utLoad}, {"3", utExtDate},
        {"4", utNone}, {"0", utInit}, {"9", utInit}};
    for (const auto& [text, type] : updates)
        EXPECT_EQ(CellTextToUT(text), type) << text;
    EXPECT_THROW(CellTextToUT("x"), rtl::EConvertError);

    // Unlike the two conversions above, this one takes empty text, as ptElement.
    EXPECT_EQ(CellTextToEDPT(""), ptElement);
    EXPECT_EQ(CellTextToEDPT("1"), ptAttribute);
    EXPECT_EQ(CellTextToEDPT("2"), ptElement);
    EXPECT_THROW(CellTextToEDPT("x"), rtl::EConvertError);
}

TEST(CellAddressing, DatesAndKeys) {
    // The single-digit month, hour, minute and second show that the texts are padded with zeros.
    const rtl::TDateTime when = rtl::EncodeDate(2024, 1, 31) + rtl::EncodeTime(9, 5, 7, 0);
    EXPECT_EQ(DateToCellText(when), "2024-01-31");
    EXPECT_EQ(DateTimeToCellText(when), "2024-01-31 09:05:07");
    // The dots keep neighbouring numbers apart: without them 3, 12 and 31, 2 would share a key.
    EXPECT_EQ(CellKeyStr(0, 3, 12), "0.3.12");
    EXPECT_EQ(DynaCellKeyStr(0, "DR_1.C"), "0.DR_1.C");
    EXPECT_EQ(RowKeyStr("DR_1", 2), "DR_1.2");
}
