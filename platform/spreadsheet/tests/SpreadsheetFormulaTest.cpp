// Formula results against the table of values LibreOffice (and, where it differs, Excel)
// gives, plus the engine's parse errors and recalculation behaviour.
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Workbook.h"

#include "ValuePrinter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

using namespace vexa::sheet;

namespace {

// The fixture of formula_results.tsv.
void BuildFixture(TWorkbook& book) {
    // Sheet indexes follow the order of these calls, and the names below refer to Main as 0. The
    // references remain in use while further sheets are added, so AddSheet must not move existing
    // ones.
    TSheet& main = book.AddSheet("Main");
    TSheet& two = book.AddSheet("表二");
    TSheet& year = book.AddSheet("2024");
    TSheet& dash = book.AddSheet("附表-1");
    const double numbers[] = {1, 2, 3};
    // Cells are addressed column first, then row, both from zero: this fills A1:A3 and C1:C3. A4
    // is left empty.
    for (int i = 0; i < 3; ++i) {
        main.SetNumber(0, i, numbers[i]);
        main.SetNumber(2, i, numbers[i]);
    }
    main.SetString(0, 4, "abc");
    // SetString stores the digit as text without interpreting it, giving the table a string that
    // looks like a number.
    main.SetString(0, 5, "5");
    main.SetValue(0, 6, TCellValue::FromBool(true));
    main.SetNumber(0, 7, 2.5);
    main.SetNumber(0, 8, -2.5);
    main.SetNumber(0, 9, 0.5);
    main.SetString(1, 0, "  a  b  ");
    main.SetNumber(1, 1, 0.125);
    main.SetString(1, 2, "Hello");
    main.SetString(1, 3, "hello");
    main.SetNumber(1, 4, 1e20);
    // SetText parses its argument, so B6 holds a formula whose result is an error.
    main.SetText(1, 5, "=1/0");
    main.SetString(3, 0, "one");
    main.SetString(3, 1, "two");
    main.SetString(3, 2, "three");
    const char* fruits[] = {"apple", "banana", "cherry", "date", "elder"};
    // The two threes are a tie for functions that order or search values.
    const double ranks[] = {5, 3, 3, 1, 8};
    for (int i = 0; i < 5; ++i) {
        main.SetString(6, i, fruits[i]);
        main.SetNumber(7, i, (i + 1) * 10);
        main.SetNumber(9, i, ranks[i]);
    }
    // The serial is 5 March 2024 and the fraction below it is 13:30; I3 repeats the same date as
    // text.
    main.SetNumber(8, 0, 45356);
    main.SetNumber(8, 1, 0.5625);
    main.SetString(8, 2, "2024-3-5");
    main.SetString(8, 3, "中文abc");
    main.SetString(8, 4, "x");
    book.AddDefinedFormula("limit", "=60000");
    // A rectangle is first column, first row, last column, last row, so this is H1 and the next
    // name H1:H5. The final 0 ties this name to Main, which is what lets a formula write
    // Main!local.
    book.AddDefinedName("local", 0, {7, 0, 7, 0}, 0);
    book.AddDefinedName("block", 0, {7, 0, 7, 4});
    two.SetNumber(0, 0, 10);
    two.SetNumber(1, 0, 20);
    two.SetString(0, 1, "x");
    year.SetNumber(0, 0, 100);
    dash.SetNumber(0, 0, 7);
    dash.SetNumber(0, 1, 8);
}

// Takes a kind letter, one separator and the value: "n:2.5" becomes the number 2.5. The text needs
// at least two characters, or substr throws. Any letter other than n, s or b is read as an error,
// whose text ErrorFromText must know because the result is dereferenced unchecked.
TCellValue ExpectedValue(const std::string& typed) {
    std::string body = typed.substr(2);
    switch (typed[0]) {
    case 'n':
        return TCellValue::FromNumber(std::stod(body));
    case 's':
        return TCellValue::FromString(body);
    case 'b':
        return TCellValue::FromBool(body == "TRUE");
    default:
        return TCellValue::FromError(*ErrorFromText(body));
    }
}

// Writes values in the notation ExpectedValue reads, so the kind is compared along with the
// content: the number 5 and the string "5" differ. An empty cell has no prefix and therefore
// matches no expected value.
std::string Describe(const TCellValue& v) {
    switch (v.Kind) {
    case TValueKind::Number:
        return "n:" + NumberToText(v.Number);
    case TValueKind::String:
        return "s:" + v.Text;
    case TValueKind::Boolean:
        return v.Bool() ? "b:TRUE" : "b:FALSE";
    case TValueKind::Error:
        return "e:" + std::string(ErrorText(v.Error));
    default:
        return "empty";
    }
}

// Each table line holds formula, expected value and source, separated by tabs. The formula is
// entered on Main, evaluated by the workbook and compared with the parsed expectation; the source
// only helps to read a failure.
TEST(SpreadsheetFormula, ResultsMatchTheReferenceTable) {
    std::ifstream in(VEXA_TEST_DATA_DIR "/formula_results.tsv");
    ASSERT_TRUE(in) << "missing formula_results.tsv";
    TWorkbook book;
    BuildFixture(book);
    TSheet& main = book.GetSheet(0);
    std::string line;
    int row = 0, checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string formula, expected, source;
        std::getline(fields, formula, '\t');
        std::getline(fields, expected, '\t');
        std::getline(fields, source, '\t');
        // Formulas go down column F, one to a row, so each has its own cell. The row has already
        // advanced when the value is read, hence the row - 1 below.
        main.SetText(5, row++, formula);
        TCellValue actual = main.GetValue(5, row - 1);
        TCellValue want = ExpectedValue(expected);
        // Numbers may differ by a relative 1e-14, for instance 2e-12 at 200. An expected zero
        // leaves no tolerance at all. Every other pairing, including a number against another
        // kind, is compared as text.
        if (want.IsNumber() && actual.IsNumber())
            EXPECT_NEAR(actual.Number, want.Number, 1e-14 * std::fabs(want.Number))
                << formula << " (" << source << ")";
        else
            EXPECT_EQ(Describe(actual), Describe(want)) << formula << " (" << source << ")";
        ++checked;
    }
    // A table cut short, or one where every line is skipped, would otherwise pass without testing
    // much.
    EXPECT_GT(checked, 100);
}

// Checks the printed spelling, then that it parses back to the stored formula. Printing normalises
// case, spaces, quotes and the order of range corners, so B3:A1 becomes A1:B3. Rows 1 to 65536 are
// the full height of a sheet, so such a range prints as whole columns.
TEST(SpreadsheetFormula, FormulaTextRoundTrips) {
    TWorkbook book;
    BuildFixture(book);
    const char* cases[][2] = {
        {"=sum(a1:b2,$C$3)", "=SUM(A1:B2,$C$3)"},
        {"= 1 + 2 * (3 - A$1) %", "=1+2*(3-A$1)%"},
        {"=2024!A1+附表-1!$B2", "='2024'!A1+'附表-1'!$B2"},
        {"='表二'!A1&\"a\"\"b\"", "=表二!A1&\"a\"\"b\""},
        {"=IF(A1,,2)", "=IF(A1,,2)"},
        {"=A1:A3 B2", "=A1:A3 B2"},
        {"=B3:A1", "=A1:B3"},
        {"=-A1^2>=1E+20", "=-A1^2>=1E+20"},
        {"=TODAY()-FOO(1)", "=TODAY()-FOO(1)"},
        {"=MyName*2", "=MyName*2"},
        {"=main!local+MAIN!Local", "=Main!local+Main!Local"},
        {"=SUM(Main:表二!A1)", "=SUM(Main:表二!A1)"},
        {"=SUM('Main:附表-1'!$A$1:B2)", "=SUM('Main:附表-1'!$A$1:B2)"},
        {"=SUM(a:b)+SUM($C:$C)", "=SUM(A:B)+SUM($C:$C)"},
        {"=SUM(3:1)*表二!$2:$2", "=SUM(1:3)*表二!$2:$2"},
        {"=$A$1:$B$65536", "=$A:$B"},
        {"=SUM((A1,C1:C3),2)", "=SUM((A1,C1:C3),2)"},
        {"={1,-2.5;\"a\",TRUE}", "={1,-2.5;\"a\",TRUE}"},
        {"=SUM({1;2;3})+{#N/A}", "=SUM({1;2;3})+{#N/A}"},
        // Numbers keep every digit that makes them the double they are.
        {"=INT(2.9999999999999996)", "=INT(2.9999999999999996)"},
        {"=0.30000000000000004-0.1", "=0.30000000000000004-0.1"},
        {"=123456789012345678", "=1.2345678901234568E+17"},
        {"=1.7976931348623157e308*4.9e-324", "=1.7976931348623157E+308*5E-324"},
        {"={0.1,12345.678901234567}", "={0.1,12345.678901234567}"},
    };
    TSheet& s = book.GetSheet(0);
    for (const auto& [typed, printed] : cases) {
        s.SetText(7, 0, typed);
        EXPECT_EQ(s.FormulaText(7, 0), printed) << typed;
        // Comparing parsed formulas, not texts, catches a spelling that looks right but reads back
        // with another meaning.
        EXPECT_EQ(book.ParseFormula(printed), *s.GetFormula(7, 0)) << printed;
    }
}

TEST(SpreadsheetFormula, PrintedNumbersReadBackAsTheSameDouble) {
    TWorkbook book;
    TSheet& s = book.AddSheet("S");
    // This is the largest double below 3, so INT gives 2. Printed with fifteen digits it would
    // become 3, and entering the cell again would change the result to 3.
    s.SetText(0, 0, "=INT(2.9999999999999996)");
    ASSERT_EQ(s.GetValue(0, 0), TCellValue::FromNumber(2));
    s.SetText(0, 0, s.FormulaText(0, 0)); // the user enters the cell again
    EXPECT_EQ(s.GetValue(0, 0), TCellValue::FromNumber(2));
    // Doubles of every magnitude, from a fixed seed.
    std::mt19937_64 random(39);
    for (int i = 0; i < 2000; ++i) {
        // Clears the sign bit, so the printed text never starts with a minus.
        uint64_t bits = random() & ~(uint64_t{1} << 63);
        double number;
        // Copying random bits reaches all exponents, including the tiny subnormal numbers, which
        // picking from a numeric range would hardly ever do.
        std::memcpy(&number, &bits, sizeof number);
        // Some bit patterns are infinities or NaN, which are not numbers a formula can spell; NaN
        // would not even equal itself.
        if (!std::isfinite(number) || number == 0)
            continue;
        // The formula is built by hand from a single number token, so the number reaches the
        // printer without having been parsed first.
        TFormula formula;
        formula.Tokens.push_back(TToken{});
        formula.Tokens.back().Kind = TTokenKind::Number;
        formula.Tokens.back().Number = number;
        const std::string text = book.PrintFormula(formula);
        EXPECT_EQ(book.ParseFormula(text), formula) << text;
    }
}

TEST(SpreadsheetFormula, BadFormulasGiveClearParseErrors) {
    TWorkbook book;
    BuildFixture(book);
    const char* cases[][2] = {
        {"=", "Empty formula"},
        {"=1+", "Unexpected end of formula"},
        {"=SUM(1", "Expected ',' or ')'"},
        {"=(1", "Expected ')'"},
        {"=1)", "Unbalanced ')'"},
        {"=\"abc", "Unterminated string"},
        {"=无此表!A1", "Unknown sheet '无此表'"},
        {"='x'!A1", "Unknown sheet 'x'"},
        {"=ROUND(1)", "Wrong number of arguments to ROUND"},
        {"=A1:", "Expected a cell reference after ':'"},
        {"=1 ? 2", "Unexpected character '?'"},
        {"=#BAD!", "Unknown error value"},
        {"=1A", "Malformed number"},
        {"={1,2;3}", "Rows of a constant array differ in length"},
        {"={A1}", "Expected a constant in the array"},
        {"={1,2", "Expected ',', ';' or '}'"},
        {"=A:1", "Expected a column after ':'"},
        {"=1:A", "Expected a row after ':'"},
        {"=Main:无此表!A1", "Unknown sheet '无此表'"},
        {"='Main:x'!A1", "Unknown sheet 'x'"},
    };
    for (const auto& [text, message] : cases) {
        try {
            book.ParseFormula(text);
            // Reached only if nothing was thrown; the failure is recorded and the loop goes on to
            // the next formula.
            ADD_FAILURE() << text << " parsed";
        } catch (const EFormulaError& e) {
            // The expected text may be just part of the message, so wording around it can change
            // freely.
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
                << text << ": " << e.what();
        }
    }
}

// Unknown names are not parse errors, unlike unknown sheets or a wrong argument count. The formula
// is kept and evaluates to an error until the name exists.
TEST(SpreadsheetFormula, UnknownNamesAndFunctionsEvaluateToNameError) {
    TWorkbook book;
    TSheet& s = book.AddSheet("A");
    s.SetText(0, 0, "=NOSUCH(1)");
    s.SetText(0, 1, "=NoSuchName+1");
    EXPECT_EQ(s.GetValue(0, 0), TCellValue::FromError(TErrorCode::Name));
    EXPECT_EQ(s.GetValue(0, 1), TCellValue::FromError(TErrorCode::Name));
    // Defining the name as C1 must connect the formula already in A2 to that cell, so that the 41
    // entered next gives 42.
    book.AddDefinedName("NoSuchName", 0, {2, 0, 2, 0});
    s.SetNumber(2, 0, 41);
    EXPECT_EQ(s.GetValue(0, 1), TCellValue::FromNumber(42));
}

TEST(SpreadsheetFormula, CircularReferencesGiveAnErrorValue) {
    TWorkbook book;
    TSheet& s = book.AddSheet("A");
    s.SetText(0, 0, "=A1+1");
    EXPECT_EQ(s.GetValue(0, 0), TCellValue::FromError(TErrorCode::Value));
    s.SetText(1, 0, "=C1");
    s.SetText(2, 0, "=SUM(B1:B2)");
    // D1 is not part of the circle between B1 and C1; it gets the error by reading C1.
    s.SetText(3, 0, "=C1*2");
    EXPECT_TRUE(s.GetValue(1, 0).IsError());
    EXPECT_TRUE(s.GetValue(2, 0).IsError());
    EXPECT_TRUE(s.GetValue(3, 0).IsError());
    s.SetNumber(1, 0, 4); // breaks the circle
    EXPECT_EQ(s.GetValue(2, 0), TCellValue::FromNumber(4));
    EXPECT_EQ(s.GetValue(3, 0), TCellValue::FromNumber(8));
}

// Dependents are followed across sheets. Changing A4 from 3 to 100 reaches B4 and the sum on the
// other sheet, which becomes 2 * 142 = 284. The edited cell itself is not counted, as it holds no
// formula.
TEST(SpreadsheetFormula, AnEditRecalculatesOnlyItsDependents) {
    TWorkbook book;
    TSheet& s = book.AddSheet("A");
    TSheet& t = book.AddSheet("B");
    for (int r = 0; r < 50; ++r) {
        s.SetNumber(0, r, r);
        s.SetText(1, r, "=A" + std::to_string(r + 1) + "*2");
    }
    t.SetText(0, 0, "=SUM(A!B1:B10)");
    t.SetText(0, 1, "=A!B50+1");
    s.SetNumber(0, 3, 100);
    EXPECT_EQ(book.LastRecalculatedCount(), 2u); // B4 and the sum
    EXPECT_EQ(t.GetValue(0, 0), TCellValue::FromNumber(2 * (45 - 3 + 100)));
    book.SetAutoRecalc(false);
    s.SetNumber(0, 49, 0);
    // With automatic recalculation off the old result stays: 49 * 2 + 1 = 99, although A50 is
    // already 0.
    EXPECT_EQ(t.GetValue(0, 1), TCellValue::FromNumber(99));
    book.Recalculate();
    EXPECT_EQ(t.GetValue(0, 1), TCellValue::FromNumber(1));
    // A full recalculation evaluates every formula: fifty in column B and two on the second sheet.
    EXPECT_EQ(book.LastRecalculatedCount(), 52u);
}

// Each cell adds one to the cell above, so the last is 20000. Evaluating by one nested call per
// cell would go about 20000 levels deep and could exhaust the stack.
TEST(SpreadsheetFormula, LongChainsEvaluateWithoutDeepRecursion) {
    TWorkbook book;
    TSheet& s = book.AddSheet("A");
    book.BeginUpdate();
    s.SetNumber(0, 0, 1);
    for (int r = 1; r < 20000; ++r)
        s.SetText(0, r, "=A" + std::to_string(r) + "+1");
    book.EndUpdate();
    EXPECT_EQ(s.GetValue(0, 19999), TCellValue::FromNumber(20000));
}

} // namespace
