// The layers under the workbook reader and writer: compound file, record stream, strings,
// shared strings, RK numbers and formula tokens.
#include "platform/xls/BiffFormula.h"
#include "platform/xls/BiffNumbers.h"
#include "platform/xls/BiffStrings.h"
#include "platform/xls/BiffStyles.h"
#include "platform/xls/OleContainer.h"
#include "platform/xls/XlsError.h"

#include <gtest/gtest.h>

using namespace vexa::xls;

namespace {

// Returns the bytes of one logical record, header included. A payload over the record limit comes
// out as a record followed by CONTINUE records, so results can simply be concatenated to build a
// longer stream.
std::string Record(std::uint16_t type, std::string_view payload) {
    TBiffWriter writer;
    writer.Record(type, payload);
    return writer.Stream();
}

// Reads records until Next reports the end. The Data of each returned record is a view into keep,
// so keep has to outlive the records.
std::vector<TBiffRecord> ReadAll(std::string_view stream, std::vector<std::string>& keep) {
    TBiffRecordReader reader(stream);
    std::vector<TBiffRecord> records;
    TBiffRecord record;
    while (reader.Next(record)) {
        // A payload merged from CONTINUE records is not contiguous in the stream, so its view
        // cannot point there and must not be relied on after the reader moves on or goes out of
        // scope. The bytes are therefore copied first and Data is then pointed at the copy.
        keep.emplace_back(record.Data);
        records.push_back(record);
        records.back().Data = keep.back();
    }
    return records;
}

} // namespace

TEST(OleContainer, WorkbookStreamRoundTripsAndGarbageIsRefused) {
    // 10000 bytes lies above the 4096-byte mini stream cutoff of the compound file format and is
    // no multiple of a 512-byte sector, so the exact length has to survive, not a padded one. The
    // NUL at index 5 shows that the content is not treated as a C string.
    std::string workbook(10000, 'x');
    workbook[5] = '\0';
    EXPECT_EQ(ReadWorkbookStream(WriteWorkbookStream(workbook)), workbook);
    EXPECT_EQ(ReadWorkbookStream(WriteWorkbookStream("ab")), "ab");
    EXPECT_THROW(ReadWorkbookStream("not a compound file at all"), EXlsError);
    EXPECT_THROW(ReadWorkbookStream(""), EXlsError);
}

TEST(BiffRecords, LongRecordsSplitIntoContinueAndMergeBack) {
    // 20000 bytes split as 8224 + 8224 + 3552. The pattern repeats every 256 bytes and 8224 is no
    // multiple of that, so a dropped or swapped piece changes the merged data.
    std::string payload(20000, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7);
    std::string stream = Record(rt::Sst, payload) + Record(rt::Eof, "");
    std::vector<std::string> keep;
    std::vector<TBiffRecord> records = ReadAll(stream, keep);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Type, rt::Sst);
    EXPECT_EQ(records[0].Data, payload);
    // The starts are offsets into the merged payload, with the 4-byte CONTINUE headers left out:
    // 8224, then 2 * 8224 = 16448.
    EXPECT_EQ(records[0].ContinueStarts, (std::vector<std::size_t>{8224, 16448}));
    EXPECT_EQ(records[1].Type, rt::Eof);
}

TEST(BiffRecords, TruncatedRecordAndReadsPastTheEndNameTheRecord) {
    std::string stream = Record(rt::Font, std::string(20, 'a'));
    // The header still announces 20 bytes while only 17 follow.
    stream.resize(stream.size() - 3);
    TBiffRecordReader reader(stream);
    TBiffRecord record;
    // EXPECT_THROW cannot look at the message, hence the explicit try. FAIL is reached only if
    // Next accepts the short record.
    try {
        reader.Next(record);
        FAIL();
    } catch (const EXlsError& e) {
        EXPECT_NE(std::string(e.what()).find("FONT"), std::string::npos);
    }
    // Little-endian: bytes 01 02 read as 0x0201. That uses up both bytes, so the next read has to
    // throw.
    TBiffCursor cursor(std::string_view("\x01\x02", 2), rt::Xf);
    EXPECT_EQ(cursor.U16(), 0x0201);
    EXPECT_THROW(cursor.U8(), EXlsError);
}

TEST(BiffStrings, CompressedWideRichAndPhoneticStrings) {
    // "Ab" compressed, "é中" wide, and "xy" with two rich-text runs and 3 bytes of phonetic data.
    std::string bytes("\x02\x00\x00"
                      "Ab"
                      "\x02\x00\x01\xE9\x00\x2D\x4E"
                      "\x02\x00\x0C\x02\x00\x03\x00\x00\x00xy"
                      "12345678ppp",
                      3 + 2 + 7 + 11 + 11);
    // The length is passed explicitly because the bytes contain NULs. In the third string, flags
    // 0x0C announce both extras: a run count of 2 and a phonetic size of 3 stand before "xy", and
    // 2 * 4 + 3 = 11 bytes follow it.
    TBiffCursor in(bytes, rt::Label);
    EXPECT_EQ(ReadUnicodeString(in), "Ab");
    EXPECT_EQ(ReadUnicodeString(in), "\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(ReadUnicodeString(in), "xy");
    // Nothing may be left over: formatting runs and phonetic bytes are dropped from the text but
    // still have to be consumed, or the next string would start in the wrong place.
    EXPECT_EQ(in.Remaining(), 0u);
    TBiffCursor shortString(std::string_view("\x05\x00ab", 4), rt::Label);
    EXPECT_THROW(ReadUnicodeString(shortString), EXlsError);
}

TEST(BiffStrings, WrittenStringsReadBack) {
    const std::vector<std::string> texts = {"", "plain", "caf\xC3\xA9", "\xE7\xA8\x8E\xE5\x8A\xA1",
                                            "\xF0\x9F\x98\x80 emoji"};
    for (const std::string& text : texts) {
        // Both forms share one buffer, so the second read succeeds only if the first stops exactly
        // at the end of its string.
        TBiffBuffer out;
        WriteUnicodeString(out, text);
        WriteShortUnicodeString(out, text);
        TBiffCursor in(out.Data(), rt::Label);
        EXPECT_EQ(ReadUnicodeString(in), text);
        EXPECT_EQ(ReadShortUnicodeString(in), text);
    }
    TBiffBuffer out;
    // The short form has a one-byte character count, so 255 is the limit; longer text is refused,
    // not cut.
    EXPECT_THROW(WriteShortUnicodeString(out, std::string(256, 'a')), EXlsError);
}

TEST(BiffStrings, MalformedUtf8BecomesReplacementCharacters) {
    // Each byte of a malformed sequence is one U+FFFD; what is well-formed around it stays.
    const auto fffd = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "\xEF\xBF\xBD";
        return text;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"a\x80z", "a" + fffd(1) + "z"},   // a lone continuation byte
        {"\xBF", fffd(1)},                 // one at the very start
        {"\xE7\xA8", fffd(2)},             // a sequence cut off by the end
        {"\xE7\xA8x", fffd(2) + "x"},      // and by a plain byte
        {"\xC0\xAF", fffd(2)},             // an overlong "/"
        {"\xE0\x80\xAF", fffd(3)},         // the same in three bytes
        {"\xED\xA0\x80", fffd(3)},         // a surrogate
        {"\xF4\x90\x80\x80", fffd(4)},     // beyond U+10FFFF
        {"\xF8\x88\x80\x80\x80", fffd(5)}, // a lead byte of no sequence
        {"\xFF\xFE", fffd(2)},             //
        {"\xF0\x9F\x98\x80\xE7\xA8\x8E", "\xF0\x9F\x98\x80\xE7\xA8\x8E"}, // well-formed
    };
    for (const auto& [in, out] : cases) {
        TBiffBuffer written;
        WriteUnicodeString(written, in);
        TBiffCursor cursor(written.Data(), rt::Label);
        EXPECT_EQ(ReadUnicodeString(cursor), out) << testing::PrintToString(in);
        // The length must count replacements just as the writer emits them. "\xE7\xA8x" gives 3
        // units, two U+FFFD and the x, while the well-formed row gives 3 because the emoji takes a
        // surrogate pair.
        EXPECT_EQ(Utf16Length(in), Utf16Length(out));
    }
}

TEST(BiffStrings, LongStringsContinueWithTheirFlagsByte) {
    // A text formula result (STRING) and a number format (FORMAT) longer than one record: each
    // CONTINUE record starts with the flags byte of the characters it carries, also where the
    // string starts wide, and a cut never splits a character.
    std::string wide;
    for (int i = 0; i < 5000; ++i)
        wide += "\xE7\xA8\x8E";
    // The 2 fixed bytes and the 3-byte string header leave 8219 of 8224 bytes for characters. So
    // 8300 narrow characters spill 81 and 8221 spill 2. Wide text fits only 4109 characters (8218
    // bytes), since the odd byte cannot hold half of one. The last text is wide throughout because
    // of its final character.
    for (const std::string& text : {std::string(8300, 'a'), std::string(8221, 'b'), wide,
                                    std::string(20000, 'c') + "\xE7\xA8\x8E"}) {
        TContinuedRecord record;
        record.Fixed(std::string("\x01\x02", 2));
        record.String(text);
        TBiffWriter writer;
        writer.RecordParts(rt::Format, record.Parts());
        std::vector<std::string> keep;
        std::vector<TBiffRecord> records = ReadAll(writer.Stream(), keep);
        ASSERT_EQ(records.size(), 1u);
        ASSERT_FALSE(records[0].ContinueStarts.empty());
        for (std::size_t start : records[0].ContinueStarts) {
            const std::uint8_t flags = static_cast<std::uint8_t>(records[0].Data[start]);
            EXPECT_EQ(flags, text.back() == 'a' || text.back() == 'b' ? 0 : 1);
        }
        // The cursor is built from the record, not from its bare bytes, so that it knows the
        // CONTINUE starts. Merged data still contains the repeated flags bytes, which would
        // otherwise be read as characters.
        TBiffCursor in(records[0]);
        EXPECT_EQ(in.U16(), 0x0201);
        EXPECT_EQ(ReadUnicodeString(in), text);
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(BiffStrings, SharedStringTableAcrossContinueRecords) {
    // Long strings, wide and narrow, force cuts inside strings where the width byte repeats.
    std::vector<std::string> strings;
    for (int i = 0; i < 300; ++i) {
        std::string text = "s" + std::to_string(i);
        // Each 9000-byte narrow and 10000-byte wide string is larger than a whole record, so it
        // crosses a boundary wherever it begins.
        if (i % 50 == 7)
            text += std::string(9000, 'a' + i % 26);
        if (i % 50 == 9)
            for (int k = 0; k < 5000; ++k)
                text += "\xE7\xA8\x8E";
        strings.push_back(text);
    }
    TBiffWriter writer;
    writer.Record(rt::Bof, std::string(16, '\0'));
    WriteSharedStrings(writer, strings, 1000);
    std::vector<std::string> keep;
    std::vector<TBiffRecord> records = ReadAll(writer.Stream(), keep);
    // WriteSharedStrings emits two logical records, SST and then EXTSST; the BOF written
    // beforehand is the first of the three.
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(records[1].Type, rt::Sst);
    EXPECT_GT(records[1].ContinueStarts.size(), 5u);
    EXPECT_EQ(ReadSharedStrings(records[1]), strings);
    EXPECT_EQ(records[2].Type, rt::ExtSst);
}

TEST(BiffStrings, SharedStringCountBeyondTheRecordIsRefused) {
    // The second count claims 0x7FFFFFFF strings, yet no string data follows. The reader has to
    // fail with EXlsError, not with an allocation failure from trusting the count.
    std::string payload("\x01\x00\x00\x00\xFF\xFF\xFF\x7F", 8);
    std::vector<std::string> keep;
    auto records = ReadAll(Record(rt::Sst, payload), keep);
    EXPECT_THROW(ReadSharedStrings(records[0]), EXlsError);
}

TEST(BiffNumbers, RkValues) {
    // Bit 0 of an RK value means divide by 100, and bit 1 means the upper 30 bits are a signed
    // integer; without bit 1 they are the top bits of a double. So 0x00000007 is 7 >> 2 = 1, then
    // 0.01, and 0xFFFFFFFE shifts to -1.
    struct Case {
        std::uint32_t rk;
        double value;
    } cases[] = {{0x3FF00000, 1.0},  {0x3FF00001, 0.01},  {0x00000006, 1.0},  {0x00000007, 0.01},
                 {0xFFFFFFFE, -1.0}, {0x405EC000, 123.0}, {0x405EC001, 1.23}, {0x0001E0AA, 30762}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DecodeRk(c.rk), c.value) << std::hex << c.rk;
    // 536870911 is 2^29 - 1, the largest 30-bit signed integer. 0.5, 2^100 and -2.75 are no such
    // integers but fit the truncated double exactly, so equality is checked without tolerance.
    for (double value : {0.0, 1.0, -5.0, 536870911.0, 0.5, 0x1p100, -2.75}) {
        auto rk = EncodeRk(value);
        ASSERT_TRUE(rk) << value;
        EXPECT_EQ(DecodeRk(*rk), value);
    }
    // No value means that RK cannot be used. 0.1 is refused even though 10 with the divide flag
    // would decode to it. 536870912.5 is past the integer range and needs more mantissa bits than
    // the 18 kept.
    EXPECT_FALSE(EncodeRk(0.1));
    EXPECT_FALSE(EncodeRk(536870912.5));
}

TEST(BiffFormula, TokensRoundTrip) {
    std::vector<TPtg> tokens;
    // The explicit return type keeps this a reference to the new token. The next call may
    // reallocate the vector, so each token has to be filled in before another is added.
    auto add = [&](TPtgKind kind) -> TPtg& {
        tokens.emplace_back();
        tokens.back().Kind = kind;
        return tokens.back();
    };
    add(TPtgKind::Number).Number = 3;
    add(TPtgKind::Number).Number = -2.5;
    add(TPtgKind::Add);
    add(TPtgKind::String).Text = "t\xC3\xA9xt";
    add(TPtgKind::Concat);
    TPtg& ref = add(TPtgKind::Ref);
    ref.First = {4, 2, true, false};
    TPtg& area = add(TPtgKind::Area);
    area.Is3d = true;
    area.Ixti = 1;
    area.First = {0, 0, false, false};
    area.Last = {9, 3, true, true};
    TPtg& sum = add(TPtgKind::Function);
    sum.Index = 4;
    sum.Argc = 2;
    TPtg& round = add(TPtgKind::Function);
    // SUM takes a variable number of arguments, while ROUND takes exactly two, a form BIFF can
    // store without a count; Argc has to come back either way.
    round.Index = 27;
    round.Argc = 2;
    TPtg& array = add(TPtgKind::Array);
    array.Array = {{1.0, std::string("a")}, {true, TArrayError{err::NA}}};
    // The operands and operators do not add up to one valid expression. Reading and writing
    // translate token by token and do not check the stack balance.
    add(TPtgKind::Name).Index = 3;
    add(TPtgKind::Error).Code = err::Div0;
    add(TPtgKind::Bool).Code = 1;
    add(TPtgKind::Missing);
    add(TPtgKind::RefError).Is3d = true;
    add(TPtgKind::Paren);
    add(TPtgKind::Percent);
    std::string bytes, extra;
    WriteFormula(tokens, bytes, extra);
    // Array constants keep their values behind the token bytes. ReadFormula is given only the
    // length of the tokens, and the empty remainder below shows that it consumed the trailing
    // values as well.
    std::string record = bytes + extra;
    TBiffCursor in(record, rt::Formula);
    EXPECT_EQ(ReadFormula(in, bytes.size(), {}), tokens);
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(BiffFormula, SharedTokensResolveAgainstTheCellAndSpeedTokensDrop) {
    // RefN one row up, same column (relative); AreaN absolute; tAttrSum; tAttrSpace; tAttrIf.
    std::string bytes("\x2C\xFF\xFF\x00\xC0"                 // RefN row -1, col +0, both relative
                      "\x19\x40\x00\x01"                     // space
                      "\x19\x02\x04\x00"                     // if-jump
                      "\x2D\x01\x00\x02\x00\x01\x00\xFF\x40" // AreaN rows 1-2 abs, cols 1..-1 rel
                      "\x19\x10\x00\x00",                    // attribute sum
                      5 + 4 + 4 + 9 + 4);
    TBiffCursor in(bytes, rt::SharedFormula);
    // The base cell is row 10, column 5, counted from zero. RefN gives row 10 - 1 = 9 and column 5
    // + 0 = 5. In AreaN only the last column is relative, 5 - 1 = 4, while its rows 1 and 2 and
    // first column 1 stay as stored.
    std::vector<TPtg> tokens = ReadFormula(in, bytes.size(), {10, 5});
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].Kind, TPtgKind::Ref);
    EXPECT_EQ(tokens[0].First, (TPtgCell{9, 5, true, true}));
    EXPECT_EQ(tokens[1].Kind, TPtgKind::Area);
    EXPECT_EQ(tokens[1].First, (TPtgCell{1, 1, false, false}));
    EXPECT_EQ(tokens[1].Last, (TPtgCell{2, 4, false, true}));
    // The sum attribute is a shortcut for SUM with one argument, so it is turned into an ordinary
    // function token, unlike the space and if-jump attributes, which vanish.
    EXPECT_EQ(tokens[2].Kind, TPtgKind::Function);
    EXPECT_EQ(tokens[2].Index, 4);
    EXPECT_EQ(tokens[2].Argc, 1);
}

TEST(BiffFormula, BadTokensRaise) {
    // In order: an unknown token id, a function index that does not exist, a number with 2 of its
    // 8 bytes, and an array token with no values behind it.
    for (std::string bytes :
         {std::string("\xFF", 1), std::string("\x41\xFF\x7F", 3), std::string("\x1F\x00\x00", 3),
          std::string("\x20\0\0\0\0\0\0\0", 8)}) {
        TBiffCursor in(bytes, rt::Formula);
        EXPECT_THROW(ReadFormula(in, bytes.size(), {}), EXlsError);
    }
}

TEST(BiffStyles, FontAndXfRoundTrip) {
    TBiffFont font;
    font.Height = 240;
    font.Italic = true;
    font.Weight = 700;
    font.Color = 10;
    font.Underline = 1;
    font.Name = "\xE5\xAE\x8B\xE4\xBD\x93";
    std::vector<std::string> keep;
    auto fonts = ReadAll(Record(rt::Font, WriteFont(font)), keep);
    EXPECT_EQ(ReadFont(fonts[0]), font);

    TBiffXf xf;
    xf.Font = 5;
    xf.Format = 164;
    // Locked and Hidden get opposite values, and each border side below gets its own style and
    // colour, so that mixed-up bits or sides break the comparison.
    xf.Locked = false;
    xf.Hidden = true;
    xf.Parent = 0;
    xf.Horizontal = 2;
    xf.Wrap = true;
    xf.Vertical = 1;
    xf.UsedAttributes = 0x3F;
    xf.BorderStyle = {1, 2, 5, 6};
    xf.BorderColor = {8, 9, 10, 63};
    xf.Pattern = PatternSolid;
    xf.PatternColor = 13;
    auto xfs = ReadAll(Record(rt::Xf, WriteXf(xf)), keep);
    // A round trip alone would not notice a layout error shared by reader and writer; the fixed
    // 20-byte size of a BIFF8 XF record is a separate check.
    EXPECT_EQ(xfs[0].Data.size(), 20u);
    EXPECT_EQ(ReadXf(xfs[0]), xf);
}
