// The table of worksheet functions: names, file-format numbers, argument counts and classes,
// and implementations, and the lookups over it.
#include "platform/spreadsheet/FunctionTable.h"

#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/FunctionLibrary.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <unordered_map>

namespace vexa::sheet {

namespace {

// name, number in the file format, fewest and most arguments, classes (result, then
// arguments; the last repeats), volatile, implementation. Functions whose number is -1 came
// after the file format and are stored by name.
constexpr TFunctionInfo Functions[] = {
    {"COUNT", 0, 0, 255, "VR", false, functions::Count},
    {"IF", 1, 1, 3, "RVB", false, functions::If},
    {"ISNA", 2, 1, 1, "VV", false, functions::IsNa},
    {"ISERROR", 3, 1, 1, "VV", false, functions::IsError},
    {"SUM", 4, 1, 255, "VR", false, functions::Sum},
    {"AVERAGE", 5, 1, 255, "VR", false, functions::Average},
    {"MIN", 6, 1, 255, "VR", false, functions::Min},
    {"MAX", 7, 1, 255, "VR", false, functions::Max},
    {"ROW", 8, 0, 1, "VR", false, functions::Row},
    {"COLUMN", 9, 0, 1, "VR", false, functions::Column},
    {"NA", 10, 0, 0, "V", false, functions::Na},
    {"NPV", 11, 2, 255, "VVR", false, nullptr},
    {"STDEV", 12, 1, 255, "VR", false, functions::StDev},
    {"DOLLAR", 13, 1, 2, "VV", false, functions::Dollar},
    {"FIXED", 14, 1, 3, "VV", false, functions::Fixed},
    {"SIN", 15, 1, 1, "VV", false, nullptr},
    {"COS", 16, 1, 1, "VV", false, nullptr},
    {"TAN", 17, 1, 1, "VV", false, nullptr},
    {"ATAN", 18, 1, 1, "VV", false, nullptr},
    {"PI", 19, 0, 0, "V", false, functions::Pi},
    {"SQRT", 20, 1, 1, "VV", false, functions::Sqrt},
    {"EXP", 21, 1, 1, "VV", false, functions::Exp},
    {"LN", 22, 1, 1, "VV", false, functions::Ln},
    {"LOG10", 23, 1, 1, "VV", false, functions::Log10},
    {"ABS", 24, 1, 1, "VV", false, functions::Abs},
    {"INT", 25, 1, 1, "VV", false, functions::Int},
    {"SIGN", 26, 1, 1, "VV", false, functions::Sign},
    {"ROUND", 27, 2, 2, "VV", false, functions::Round},
    {"LOOKUP", 28, 2, 3, "VVA", false, functions::Lookup},
    {"INDEX", 29, 2, 4, "RRV", false, functions::Index},
    {"REPT", 30, 2, 2, "VV", false, functions::Rept},
    {"MID", 31, 3, 3, "VV", false, functions::Mid},
    {"LEN", 32, 1, 1, "VV", false, functions::Len},
    {"VALUE", 33, 1, 1, "VV", false, functions::ValueFn},
    {"TRUE", 34, 0, 0, "V", false, functions::True},
    {"FALSE", 35, 0, 0, "V", false, functions::False},
    {"AND", 36, 1, 255, "VR", false, functions::And},
    {"OR", 37, 1, 255, "VR", false, functions::Or},
    {"NOT", 38, 1, 1, "VV", false, functions::Not},
    {"MOD", 39, 2, 2, "VV", false, functions::Mod},
    {"DCOUNT", 40, 3, 3, "VR", false, nullptr},
    {"DSUM", 41, 3, 3, "VR", false, nullptr},
    {"DAVERAGE", 42, 3, 3, "VR", false, nullptr},
    {"DMIN", 43, 3, 3, "VR", false, nullptr},
    {"DMAX", 44, 3, 3, "VR", false, nullptr},
    {"DSTDEV", 45, 3, 3, "VR", false, nullptr},
    {"VAR", 46, 1, 255, "VR", false, functions::Var},
    {"DVAR", 47, 3, 3, "VR", false, nullptr},
    {"TEXT", 48, 2, 2, "VV", false, functions::TextFn},
    {"LINEST", 49, 1, 4, "AAAV", false, nullptr},
    {"TREND", 50, 1, 4, "AAAAV", false, nullptr},
    {"LOGEST", 51, 1, 4, "AAAV", false, nullptr},
    {"GROWTH", 52, 1, 4, "AAAAV", false, nullptr},
    {"PV", 56, 3, 5, "VV", false, nullptr},
    {"FV", 57, 3, 5, "VV", false, nullptr},
    {"NPER", 58, 3, 5, "VV", false, nullptr},
    {"PMT", 59, 3, 5, "VV", false, nullptr},
    {"RATE", 60, 3, 6, "VV", false, nullptr},
    {"MIRR", 61, 3, 3, "VAV", false, nullptr},
    {"IRR", 62, 1, 2, "VAV", false, nullptr},
    {"RAND", 63, 0, 0, "V", true, nullptr},
    {"MATCH", 64, 2, 3, "VVRV", false, functions::Match},
    {"DATE", 65, 3, 3, "VV", false, functions::Date},
    {"TIME", 66, 3, 3, "VV", false, functions::Time},
    {"DAY", 67, 1, 1, "VV", false, functions::Day},
    {"MONTH", 68, 1, 1, "VV", false, functions::Month},
    {"YEAR", 69, 1, 1, "VV", false, functions::Year},
    {"WEEKDAY", 70, 1, 2, "VV", false, functions::Weekday},
    {"HOUR", 71, 1, 1, "VV", false, functions::Hour},
    {"MINUTE", 72, 1, 1, "VV", false, functions::Minute},
    {"SECOND", 73, 1, 1, "VV", false, functions::Second},
    {"NOW", 74, 0, 0, "V", true, functions::Now},
    {"AREAS", 75, 1, 1, "VR", false, nullptr},
    {"ROWS", 76, 1, 1, "VA", false, functions::Rows},
    {"COLUMNS", 77, 1, 1, "VA", false, functions::Columns},
    {"OFFSET", 78, 3, 5, "RRV", true, functions::Offset},
    {"SEARCH", 82, 2, 3, "VV", false, functions::Search},
    {"TRANSPOSE", 83, 1, 1, "AA", false, nullptr},
    {"TYPE", 86, 1, 1, "VA", false, functions::Type},
    {"ATAN2", 97, 2, 2, "VV", false, nullptr},
    {"ASIN", 98, 1, 1, "VV", false, nullptr},
    {"ACOS", 99, 1, 1, "VV", false, nullptr},
    {"CHOOSE", 100, 2, 255, "RVB", false, functions::Choose},
    {"HLOOKUP", 101, 3, 4, "VVRVV", false, functions::HLookup},
    {"VLOOKUP", 102, 3, 4, "VVRVV", false, functions::VLookup},
    {"ISREF", 105, 1, 1, "VR", false, functions::IsRef},
    {"LOG", 109, 1, 2, "VV", false, functions::Log},
    {"CHAR", 111, 1, 1, "VV", false, functions::Char},
    {"LOWER", 112, 1, 1, "VV", false, functions::Lower},
    {"UPPER", 113, 1, 1, "VV", false, functions::Upper},
    {"PROPER", 114, 1, 1, "VV", false, functions::Proper},
    {"LEFT", 115, 1, 2, "VV", false, functions::Left},
    {"RIGHT", 116, 1, 2, "VV", false, functions::Right},
    {"EXACT", 117, 2, 2, "VV", false, functions::Exact},
    {"TRIM", 118, 1, 1, "VV", false, functions::Trim},
    {"REPLACE", 119, 4, 4, "VV", false, functions::Replace},
    {"SUBSTITUTE", 120, 3, 4, "VV", false, functions::Substitute},
    {"CODE", 121, 1, 1, "VV", false, functions::Code},
    {"FIND", 124, 2, 3, "VV", false, functions::Find},
    {"CELL", 125, 1, 2, "VVR", true, functions::Cell},
    {"ISERR", 126, 1, 1, "VV", false, functions::IsErr},
    {"ISTEXT", 127, 1, 1, "VV", false, functions::IsText},
    {"ISNUMBER", 128, 1, 1, "VV", false, functions::IsNumber},
    {"ISBLANK", 129, 1, 1, "VV", false, functions::IsBlank},
    {"T", 130, 1, 1, "VR", false, functions::T},
    {"N", 131, 1, 1, "VR", false, functions::N},
    {"DATEVALUE", 140, 1, 1, "VV", false, functions::DateValue},
    {"TIMEVALUE", 141, 1, 1, "VV", false, functions::TimeValue},
    {"SLN", 142, 3, 3, "VV", false, nullptr},
    {"SYD", 143, 4, 4, "VV", false, nullptr},
    {"DDB", 144, 4, 5, "VV", false, nullptr},
    {"INDIRECT", 148, 1, 2, "RV", true, functions::Indirect},
    {"CLEAN", 162, 1, 1, "VV", false, functions::Clean},
    {"MDETERM", 163, 1, 1, "VA", false, nullptr},
    {"MINVERSE", 164, 1, 1, "AA", false, nullptr},
    {"MMULT", 165, 2, 2, "AA", false, nullptr},
    {"IPMT", 167, 4, 6, "VV", false, nullptr},
    {"PPMT", 168, 4, 6, "VV", false, nullptr},
    {"COUNTA", 169, 1, 255, "VR", false, functions::CountA},
    {"PRODUCT", 183, 1, 255, "VR", false, functions::Product},
    {"FACT", 184, 1, 1, "VV", false, functions::Fact},
    {"DPRODUCT", 189, 3, 3, "VR", false, nullptr},
    {"ISNONTEXT", 190, 1, 1, "VV", false, functions::IsNonText},
    {"STDEVP", 193, 1, 255, "VR", false, nullptr},
    {"VARP", 194, 1, 255, "VR", false, nullptr},
    {"DSTDEVP", 195, 3, 3, "VR", false, nullptr},
    {"DVARP", 196, 3, 3, "VR", false, nullptr},
    {"TRUNC", 197, 1, 2, "VV", false, functions::Trunc},
    {"ISLOGICAL", 198, 1, 1, "VV", false, functions::IsLogical},
    {"DCOUNTA", 199, 3, 3, "VR", false, nullptr},
    {"USDOLLAR", 204, 1, 2, "VV", false, nullptr},
    {"FINDB", 205, 2, 3, "VV", false, nullptr},
    {"SEARCHB", 206, 2, 3, "VV", false, nullptr},
    {"REPLACEB", 207, 4, 4, "VV", false, nullptr},
    {"LEFTB", 208, 1, 2, "VV", false, functions::LeftB},
    {"RIGHTB", 209, 1, 2, "VV", false, functions::RightB},
    {"MIDB", 210, 3, 3, "VV", false, functions::MidB},
    {"LENB", 211, 1, 1, "VV", false, functions::LenB},
    {"ROUNDUP", 212, 2, 2, "VV", false, functions::RoundUp},
    {"ROUNDDOWN", 213, 2, 2, "VV", false, functions::RoundDown},
    {"ASC", 214, 1, 1, "VV", false, nullptr},
    {"DBCS", 215, 1, 1, "VV", false, nullptr},
    {"RANK", 216, 2, 3, "VVRV", false, functions::Rank},
    {"ADDRESS", 219, 2, 5, "VV", false, functions::Address},
    {"DAYS360", 220, 2, 3, "VV", false, functions::Days360},
    {"TODAY", 221, 0, 0, "V", true, functions::Today},
    {"VDB", 222, 5, 7, "VV", false, nullptr},
    {"MEDIAN", 227, 1, 255, "VR", false, functions::Median},
    {"SUMPRODUCT", 228, 1, 255, "VA", false, functions::SumProduct},
    {"SINH", 229, 1, 1, "VV", false, nullptr},
    {"COSH", 230, 1, 1, "VV", false, nullptr},
    {"TANH", 231, 1, 1, "VV", false, nullptr},
    {"ASINH", 232, 1, 1, "VV", false, nullptr},
    {"ACOSH", 233, 1, 1, "VV", false, nullptr},
    {"ATANH", 234, 1, 1, "VV", false, nullptr},
    {"DGET", 235, 3, 3, "VR", false, nullptr},
    {"INFO", 244, 1, 1, "VV", false, nullptr},
    {"DB", 247, 4, 5, "VV", false, nullptr},
    {"FREQUENCY", 252, 2, 2, "AR", false, nullptr},
    {"ERROR.TYPE", 261, 1, 1, "VV", false, functions::ErrorType},
    {"AVEDEV", 269, 1, 255, "VR", false, nullptr},
    {"BETADIST", 270, 3, 5, "VV", false, nullptr},
    {"GAMMALN", 271, 1, 1, "VV", false, nullptr},
    {"BETAINV", 272, 3, 5, "VV", false, nullptr},
    {"BINOMDIST", 273, 4, 4, "VV", false, nullptr},
    {"CHIDIST", 274, 2, 2, "VV", false, nullptr},
    {"CHIINV", 275, 2, 2, "VV", false, nullptr},
    {"COMBIN", 276, 2, 2, "VV", false, functions::Combin},
    {"CONFIDENCE", 277, 3, 3, "VV", false, nullptr},
    {"CRITBINOM", 278, 3, 3, "VV", false, nullptr},
    {"EVEN", 279, 1, 1, "VV", false, functions::Even},
    {"EXPONDIST", 280, 3, 3, "VV", false, nullptr},
    {"FDIST", 281, 3, 3, "VV", false, nullptr},
    {"FINV", 282, 3, 3, "VV", false, nullptr},
    {"FISHER", 283, 1, 1, "VV", false, nullptr},
    {"FISHERINV", 284, 1, 1, "VV", false, nullptr},
    {"FLOOR", 285, 2, 2, "VV", false, functions::Floor},
    {"GAMMADIST", 286, 4, 4, "VV", false, nullptr},
    {"GAMMAINV", 287, 3, 3, "VV", false, nullptr},
    {"CEILING", 288, 2, 2, "VV", false, functions::Ceiling},
    {"HYPGEOMDIST", 289, 4, 4, "VV", false, nullptr},
    {"LOGNORMDIST", 290, 3, 3, "VV", false, nullptr},
    {"LOGINV", 291, 3, 3, "VV", false, nullptr},
    {"NEGBINOMDIST", 292, 3, 3, "VV", false, nullptr},
    {"NORMDIST", 293, 4, 4, "VV", false, nullptr},
    {"NORMSDIST", 294, 1, 1, "VV", false, nullptr},
    {"NORMINV", 295, 3, 3, "VV", false, nullptr},
    {"NORMSINV", 296, 1, 1, "VV", false, nullptr},
    {"STANDARDIZE", 297, 3, 3, "VV", false, nullptr},
    {"ODD", 298, 1, 1, "VV", false, functions::Odd},
    {"PERMUT", 299, 2, 2, "VV", false, nullptr},
    {"POISSON", 300, 3, 3, "VV", false, nullptr},
    {"TDIST", 301, 3, 3, "VV", false, nullptr},
    {"WEIBULL", 302, 4, 4, "VV", false, nullptr},
    {"SUMXMY2", 303, 2, 2, "VA", false, nullptr},
    {"SUMX2MY2", 304, 2, 2, "VA", false, nullptr},
    {"SUMX2PY2", 305, 2, 2, "VA", false, nullptr},
    {"CHITEST", 306, 2, 2, "VA", false, nullptr},
    {"CORREL", 307, 2, 2, "VA", false, nullptr},
    {"COVAR", 308, 2, 2, "VA", false, nullptr},
    {"FORECAST", 309, 3, 3, "VVA", false, nullptr},
    {"FTEST", 310, 2, 2, "VA", false, nullptr},
    {"INTERCEPT", 311, 2, 2, "VA", false, nullptr},
    {"PEARSON", 312, 2, 2, "VA", false, nullptr},
    {"RSQ", 313, 2, 2, "VA", false, nullptr},
    {"STEYX", 314, 2, 2, "VA", false, nullptr},
    {"SLOPE", 315, 2, 2, "VA", false, nullptr},
    {"TTEST", 316, 4, 4, "VAAV", false, nullptr},
    {"PROB", 317, 3, 4, "VAAV", false, nullptr},
    {"DEVSQ", 318, 1, 255, "VR", false, nullptr},
    {"GEOMEAN", 319, 1, 255, "VR", false, nullptr},
    {"HARMEAN", 320, 1, 255, "VR", false, nullptr},
    {"SUMSQ", 321, 1, 255, "VR", false, functions::SumSq},
    {"KURT", 322, 1, 255, "VR", false, nullptr},
    {"SKEW", 323, 1, 255, "VR", false, nullptr},
    {"ZTEST", 324, 2, 3, "VRV", false, nullptr},
    {"LARGE", 325, 2, 2, "VRV", false, functions::Large},
    {"SMALL", 326, 2, 2, "VRV", false, functions::Small},
    {"QUARTILE", 327, 2, 2, "VRV", false, nullptr},
    {"PERCENTILE", 328, 2, 2, "VRV", false, nullptr},
    {"PERCENTRANK", 329, 2, 3, "VRV", false, nullptr},
    {"MODE", 330, 1, 255, "VA", false, nullptr},
    {"TRIMMEAN", 331, 2, 2, "VRV", false, nullptr},
    {"TINV", 332, 2, 2, "VV", false, nullptr},
    {"CONCATENATE", 336, 1, 255, "VV", false, functions::Concatenate},
    {"POWER", 337, 2, 2, "VV", false, functions::Power},
    {"RADIANS", 342, 1, 1, "VV", false, nullptr},
    {"DEGREES", 343, 1, 1, "VV", false, nullptr},
    {"SUBTOTAL", 344, 2, 255, "VVR", false, nullptr},
    {"SUMIF", 345, 2, 3, "VRVR", false, functions::SumIf},
    {"COUNTIF", 346, 2, 2, "VRV", false, functions::CountIf},
    {"COUNTBLANK", 347, 1, 1, "VR", false, functions::CountBlank},
    {"ISPMT", 350, 4, 4, "VV", false, nullptr},
    {"DATEDIF", 351, 3, 3, "VV", false, nullptr},
    {"DATESTRING", 352, 1, 1, "VV", false, nullptr},
    {"NUMBERSTRING", 353, 2, 2, "VV", false, nullptr},
    {"ROMAN", 354, 1, 2, "VV", false, nullptr},
    {"GETPIVOTDATA", 358, 2, 255, "VVRV", false, nullptr},
    {"HYPERLINK", 359, 1, 2, "VV", false, nullptr},
    {"PHONETIC", 360, 1, 1, "VR", false, nullptr},
    {"AVERAGEA", 361, 1, 255, "VR", false, functions::AverageA},
    {"MAXA", 362, 1, 255, "VR", false, nullptr},
    {"MINA", 363, 1, 255, "VR", false, nullptr},
    {"STDEVPA", 364, 1, 255, "VR", false, nullptr},
    {"VARPA", 365, 1, 255, "VR", false, nullptr},
    {"STDEVA", 366, 1, 255, "VR", false, nullptr},
    {"VARA", 367, 1, 255, "VR", false, nullptr},
    {"BAHTTEXT", 368, 1, 1, "VV", false, nullptr},
    {"IFERROR", -1, 2, 2, "VV", false, functions::IfError},
    {"UNICODE", -1, 1, 1, "VV", false, functions::Unicode},
    {"UNICHAR", -1, 1, 1, "VV", false, functions::Unichar},
};

// Decodes one letter of a row's class string for ArgClassOf and ReturnClass. In "RVB", the string
// of IF, the result is a reference, the first argument a value and the later ones branches. The
// letter V has no case of its own: it shares the default with any unknown letter, so a new class
// needs a case here before a row may use its letter, or it will quietly count as a value.
TArgClass ClassOfLetter(char letter) {
    switch (letter) {
    case 'R':
        return TArgClass::Reference;
    case 'A':
        return TArgClass::Array;
    case 'B':
        return TArgClass::Branch;
    default:
        return TArgClass::Value;
    }
}

// Lookups by name and by file number, built once.
struct TIndex {
    // Keys are the names exactly as the table spells them, in upper case, so a query must be put
    // in upper case first. The mapped value is the row's position in Functions, which FunctionAt
    // accepts.
    std::unordered_map<std::string, uint16_t> ByName;
    // File numbers have gaps, so they cannot serve as positions: PV is number 56 but sits at
    // position 53, because 53 to 55 are not in the table.
    std::unordered_map<int, uint16_t> ByExcelId;
    // Fills both maps in one pass over the table, so a new row is found without any further
    // registration. With emplace the first entry for a key stays: if two rows had the same name or
    // number, lookups would return the earlier one, and the later one could be reached only by its
    // position or its other key.
    TIndex() {
        for (size_t i = 0; i < std::size(Functions); ++i) {
            // Positions are narrowed to 16 bits here and in FunctionCount, so the table must stay
            // below 65536 rows.
            ByName.emplace(std::string(Functions[i].Name), static_cast<uint16_t>(i));
            // Zero is a real number, that of COUNT, so the test is not "greater than zero". Rows
            // with -1 are left out because they share that value: otherwise a lookup of -1 would
            // find IFERROR, the first of them.
            if (Functions[i].ExcelId >= 0)
                ByExcelId.emplace(Functions[i].ExcelId, static_cast<uint16_t>(i));
        }
    }
};

const TIndex& Lookups() {
    // Built on the first call, and by the language's rules for local statics only once, even if
    // several threads arrive together. The index is const afterwards, so lookups can read it
    // without a lock, and the returned reference stays good while the program runs.
    static const TIndex index;
    return index;
}

} // namespace

// Gives the class in which argument i, counted from zero, is expected. Slot 0 of the class string
// belongs to the result, so argument i looks at slot i + 1, and arguments beyond the string reuse
// its last letter. That is how a two-letter string can serve a function with up to 255 arguments.
TArgClass TFunctionInfo::ArgClassOf(int i) const {
    // A string such as "V", used by PI and NA, has no argument letter. Without this test the clamp
    // below would return the result's letter as if it were an argument's, and for an empty string
    // the size minus one would wrap around to a huge value.
    if (Classes.size() < 2)
        return TArgClass::Value;
    // For SUM with "VR", argument 9 asks for slot 10 and is held to slot 1, a reference. For SUMIF
    // with "VRVR", argument 1 reads slot 2, a value, and argument 2 reads slot 3, a reference. The
    // index must not be negative: -1 would wrap to slot 0 and give the result's class.
    size_t at = std::min<size_t>(static_cast<size_t>(i) + 1, Classes.size() - 1);
    return ClassOfLetter(Classes[at]);
}

// Reads slot 0 of the class string, the one ArgClassOf steps over: INDEX with "RRV" returns a
// reference, TRANSPOSE with "AA" an array and SUM with "VR" a value. An empty string counts as a
// value, the same default that ArgClassOf uses.
TArgClass TFunctionInfo::ReturnClass() const {
    return Classes.empty() ? TArgClass::Value : ClassOfLetter(Classes[0]);
}

// Valid arguments for FunctionAt run from 0 to one less than this. The count includes rows whose
// implementation is null, so it says how many functions are known by name, not how many can be
// calculated.
uint16_t FunctionCount() {
    return static_cast<uint16_t>(std::size(Functions));
}

// Takes a position in the table, not a file number: 56 is not PV here, 53 is. Positions shift when
// a row is inserted before them, so they suit use within one run, while stored data needs the file
// number or the name. The reference points into the constant table and stays valid for the whole
// run. The row's implementation may be null, as it is for PV, so it must be tested before it is
// called.
const TFunctionInfo& FunctionAt(uint16_t index) {
    // The index is unsigned, so one comparison covers every bad value, including an index equal to
    // the row count.
    if (index >= std::size(Functions))
        throw std::out_of_range("No function with index " + std::to_string(index));
    return Functions[index];
}

// Finds a row by its name in any letter case, with or without the prefix for newer functions, and
// returns the position that FunctionAt takes. Finding a name does not mean that the function has
// an implementation.
std::optional<uint16_t> FindFunction(std::string_view name) {
    // The length test comes first because a string_view need not end in a zero byte, and it keeps
    // the comparison inside the name. It asks for more than the prefix, so a name made of the
    // prefix alone is looked up as it stands. One prefix is removed, whichever function follows
    // it, so a prefixed SUM is found as well. Only the local view moves; the caller's text is
    // untouched.
    if (name.size() > NewerFunctionPrefix.size() &&
        strncasecmp(name.data(), NewerFunctionPrefix.data(), NewerFunctionPrefix.size()) == 0)
        name.remove_prefix(NewerFunctionPrefix.size());
    const auto& byName = Lookups().ByName;
    // The map compares keys exactly, so "sum" must become "SUM" to be found. Rows added with
    // lower-case letters in their names could never match here.
    if (auto it = byName.find(rtl::UpperCase(name)); it != byName.end())
        return it->second;
    // An unknown name is an ordinary outcome and yields an empty optional, whereas a bad position
    // in FunctionAt throws.
    return std::nullopt;
}

// Turns a function number from the file format into a table position: 56 gives 53, the row of PV.
// Position 0 is a valid answer, that of COUNT, so callers must test whether the optional holds a
// value and not whether the position is nonzero.
std::optional<uint16_t> FindFunctionByExcelId(int excelId) {
    const auto& byId = Lookups().ByExcelId;
    if (auto it = byId.find(excelId); it != byId.end())
        return it->second;
    // Reached for numbers in the gaps, such as 53, and for -1, which the index leaves out;
    // functions stored by name have to go through FindFunction.
    return std::nullopt;
}

} // namespace vexa::sheet
