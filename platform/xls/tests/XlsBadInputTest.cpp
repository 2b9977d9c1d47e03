// Truncated, corrupt and hostile files: each raises EXlsError naming what is wrong; none
// crashes, hangs or makes the reader allocate without bound. The saved fuzz corpus is replayed.
#include "platform/xls/BiffConstants.h"
#include "platform/xls/BiffRecords.h"
#include "platform/xls/OleContainer.h"
#include "platform/xls/Xls.h"
#include "platform/xls/XlsError.h"
#include "platform/xls/XlsFuzz.h"

#include "HandMadeFile.h"
#include "SampleWorkbook.h"

#include "testsupport/FuzzReplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vexa;
using namespace vexa::xls;
using namespace vexa::xls::handmade;

namespace {

// The text of the EXlsError that loading raises. Another exception type passes through and fails
// the test, and "no error" matches none of the fragments the tests look for.
std::string ErrorOf(const std::string& file) {
    try {
        LoadXls(file);
    } catch (const EXlsError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(XlsBadInput, HostileRecordsAreRefusedWithTheirReason) {
    // Words are written low byte first, so 0xCA00, 0x3B9A is 0x3B9ACA00, a billion. Cell records
    // start with row, column and format index: column 300 is past 255, the last one BIFF8 has. The
    // MULRK carries a single value from column 0 yet gives 9 as its last column. The bare BOF
    // announces 500 bytes and has none.
    struct Case {
        const char* what;
        std::string file;
        const char* message;
    } cases[] = {
        {"not a compound file", std::string(2000, 'z'), "not an OLE2 compound file"},
        {"a cell past the last column", File({{rt::Number, Payload({0, 300, 15, 0, 0, 0, 0})}}),
         "beyond the last column"},
        {"a shared string that does not exist", File({{rt::LabelSst, Payload({0, 0, 15, 9, 0})}}),
         "missing shared string"},
        {"MULRK whose last column disagrees", File({{rt::MulRk, Payload({0, 0, 15, 2, 0, 9})}}),
         "last column"},
        {"merged ranges beyond the record", File({{rt::MergedCells, Payload({60000, 0, 0, 0, 1})}}),
         "more ranges than the record holds"},
        {"a string table claiming a billion strings",
         File({}, {{rt::Sst, Payload({0, 0, 0xCA00, 0x3B9A})}}), "more strings"},
        {"an unknown error value",
         File({{rt::BoolErr, Payload({0, 0, 15}, std::string_view("\x99\x01", 2))}}),
         "unknown error code"},
        {"a sheet list inside a worksheet",
         File({{rt::BoundSheet, Payload({0, 0, 0}, std::string_view("\x01\x00T", 3))}}),
         "BOUNDSHEET record inside a worksheet"},
        {"a record running past the end", WriteWorkbookStream(Payload({rt::Bof, 500})),
         "runs past the end"},
        {"an older format", WriteWorkbookStream(Payload({rt::Bof, 4, 0x0500, GlobalsSubstream})),
         "not in the Excel 97-2003"},
        // RC4 encryption with its salt and verifier, as a password to open writes it.
        {"a password to open", File({}, {{rt::FilePass, Payload({1, 1, 1}, std::string(48, 'k'))}}),
         "encrypted with a password to open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // message is only a fragment, so the rest of the wording may change freely.
        EXPECT_NE(ErrorOf(c.file).find(c.message), std::string::npos) << ErrorOf(c.file);
    }
}

// A bad formula costs only its own cell: the records are well formed, only the tokens inside them
// are not, and the cells after them must still arrive.
TEST(XlsBadInput, FormulasThatCannotBeDecodedBecomeErrorCellsAndTheRestLoads) {
    // Takes row before column, as the record stores them, while GetValue below takes the column
    // first.
    auto number = [](std::uint16_t row, std::uint16_t col) {
        TBiffBuffer out;
        out.U16(row);
        out.U16(col);
        out.U16(15);
        out.F64(7);
        return std::make_pair(rt::Number, out.Data());
    };
    // Lays out a FORMULA record in column B: row, column, format index, eight bytes of cached
    // result (all zero, the number 0), flags, four more bytes, then the length of the tokens and
    // the tokens.
    auto formula = [](std::uint16_t row, std::string_view tokens) {
        return std::make_pair(rt::Formula, Payload({row, 1, 15, 0, 0, 0, 0, 0, 0, 0,
                                                    static_cast<std::uint16_t>(tokens.size())},
                                                   tokens));
    };
    // Token 0x1E pushes an integer, so two of them leave two values where a formula must end with
    // one. 0x1F needs eight bytes and gets one. 0x01 points at a shared formula at row 9, column
    // 9. In 0x24 the column word is 0xC000, whose two top bits mark row and column as relative,
    // hence A1 and not $A$1.
    std::vector<std::pair<std::uint16_t, std::string>> records = {
        number(0, 0),
        formula(0, "\xFF"),                                          // unknown token
        formula(1, std::string_view("\x1E\x01\x00\x1E\x02\x00", 6)), // two values left
        formula(2, std::string_view("\x23\x09\x00\x00\x00", 5)),     // a missing name
        formula(3, std::string_view("\x1F\x00", 2)),                 // cut inside a number
        formula(4, std::string_view("\x01\x09\x00\x09\x00", 5)),     // shared, never defined
        formula(5, std::string_view("\x24\x00\x00\x00\xC0", 5)),     // =A1, which stays good
        number(6, 0),
    };
    auto book = LoadXls(File(records));
    const sheet::TSheet& s = book->GetSheet(0);
    // Rows 0 to 3 hold the formulas that do not decode; they show #NAME? instead of the cached 0.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(s.GetValue(1, row), sheet::TCellValue::FromError(sheet::TErrorCode::Name)) << row;
    EXPECT_EQ(s.GetValue(1, 4), sheet::TCellValue::FromNumber(0)); // its cached result stands
    EXPECT_EQ(s.FormulaText(1, 5), "=A1");
    // This number follows all the formulas, so reading it shows that none of them stopped the
    // load.
    EXPECT_EQ(s.GetValue(0, 6), sheet::TCellValue::FromNumber(7));
}

// Built without File(), which would patch in a true sheet offset. Here the first two words of each
// BOUNDSHEET, its 32-bit offset, stay 0.
TEST(XlsBadInput, SheetsThatLoopBackOrOverlapAreRefused) {
    TBiffWriter out;
    out.Record(rt::Bof, Bof(GlobalsSubstream));
    // Every sheet claims to start at the globals' own BOF.
    for (char name = 'A'; name < 'E'; ++name)
        out.Record(rt::BoundSheet, Payload({0, 0, 0}, std::string("\x01\x00", 2) + name));
    out.Record(rt::Eof, {});
    EXPECT_NE(ErrorOf(WriteWorkbookStream(out.Stream())).find("overlap"), std::string::npos);
}

TEST(XlsBadInput, CellsSpreadWiderThanTheFileCanHoldAreRefused) {
    // One cell in the last column of every row would make the model hold 16 million slots.
    std::vector<std::pair<std::uint16_t, std::string>> cells;
    // Each record takes 10 bytes with its header, so some 200,000 bytes would ask for 20000 * 256
    // = 5,120,000 slots.
    for (std::uint16_t row = 0; row < 20000; ++row)
        cells.emplace_back(rt::Blank, Payload({row, 255, 15}));
    EXPECT_NE(ErrorOf(File(cells)).find("spreads more cells"), std::string::npos);
}

TEST(XlsBadInput, EveryTruncationOfARealFileIsRefusedOrRead) {
    auto book = sample::SampleWorkbook();
    std::string stream = ReadWorkbookStream(SaveXls(*book));
    // Cuts the workbook stream, not the compound file, and wraps each piece in a sound container,
    // so the cut reaches the record reader. Steps of 37 keep the test short while landing at
    // varied places within records; size 0 tries an empty stream.
    for (std::size_t size = 0; size < stream.size(); size += 37) {
        std::string file = WriteWorkbookStream(stream.substr(0, size));
        try {
            // Loading may succeed or raise EXlsError; any other exception escapes the catch and
            // fails the test.
            LoadXls(file);
        } catch (const EXlsError&) {
        }
    }
}

TEST(XlsBadInput, SavedFuzzCorpusReplays) {
    const auto corpus = vexa::testsupport::ReadCorpus(VEXA_TEST_DATA_DIR "/fuzz-corpus");
    // Without this an empty corpus would pass, as the loop would have nothing to run. Beyond it
    // the test only asks that FuzzOneInput returns for each input.
    EXPECT_FALSE(corpus.empty());
    for (const std::string& data : corpus)
        FuzzOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}
