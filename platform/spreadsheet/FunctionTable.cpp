// The worksheet functions and their table.
#include "platform/spreadsheet/FunctionTable.h"

#include "platform/spreadsheet/FormulaInterpreter.h"
#include "platform/spreadsheet/NumberFormat.h"

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <strings.h>

namespace vexa::sheet {

namespace {

Value Err(ErrorCode code) {
    return Value::FromError(code);
}

// --- argument helpers ---

// Argument i as a number; false with the error to return.
bool Number(const FunctionCall& c, int i, double& n, Value& error) {
    return CoerceNumber(c.Scalar(i), n, error);
}

// Argument i as a whole number, truncated toward zero.
bool Integer(const FunctionCall& c, int i, int& n, Value& error) {
    double d;
    if (!Number(c, i, d, error))
        return false;
    if (std::fabs(d) > 1e9) {
        error = Err(ErrorCode::Num);
        return false;
    }
    n = static_cast<int>(std::trunc(d));
    return true;
}

bool Text(const FunctionCall& c, int i, std::string& text, Value& error) {
    Value v = c.Scalar(i);
    if (v.IsError()) {
        error = v;
        return false;
    }
    text = ValueToText(v);
    return true;
}

// Walks the numbers of every argument as the aggregate functions see them: in references only
// numbers count; given directly, booleans and number texts count too and other text is
// #VALUE!. Errors anywhere are returned.
bool ForEachNumber(const FunctionCall& c, const std::function<void(double)>& take, Value& error) {
    for (int i = 0; i < c.Count; ++i) {
        bool ok = true;
        c.ForEach(i, [&](const Value& v, bool inRef) {
            if (v.IsError()) {
                error = v;
                return ok = false;
            }
            if (v.IsNumber()) {
                take(v.Number);
            } else if (!inRef && !v.IsEmpty()) {
                double n;
                if (!CoerceNumber(v, n, error))
                    return ok = false;
                take(n);
            }
            return true;
        });
        if (!ok)
            return false;
    }
    return true;
}

// UTF-8 code points of a text, as byte offsets of each character start.
std::vector<size_t> CharStarts(const std::string& s) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    return starts;
}

std::string Substring(const std::string& s, size_t firstChar, size_t count) {
    std::vector<size_t> starts = CharStarts(s);
    if (firstChar >= starts.size())
        return {};
    size_t begin = starts[firstChar];
    size_t endChar = firstChar + count;
    size_t end = endChar >= starts.size() ? s.size() : starts[endChar];
    return s.substr(begin, end - begin);
}

// --- criteria of SUMIF and COUNTIF ---

bool WildcardMatch(const char* p, const char* s) {
    for (; *p; ++p, ++s) {
        if (*p == '*') {
            for (const char* t = s;; ++t) {
                if (WildcardMatch(p + 1, t))
                    return true;
                if (!*t)
                    return false;
            }
        }
        if (!*s)
            return false;
        if (*p == '~' && (p[1] == '*' || p[1] == '?'))
            ++p;
        else if (*p == '?')
            continue;
        if (std::tolower(static_cast<unsigned char>(*p)) !=
            std::tolower(static_cast<unsigned char>(*s)))
            return false;
    }
    return !*s;
}

struct Criterion {
    std::string Op = "=";
    Value Operand;

    explicit Criterion(const Value& criteria) {
        if (!criteria.IsString()) {
            Operand = criteria;
            return;
        }
        std::string text = criteria.Text;
        for (const char* op : {"<=", ">=", "<>", "<", ">", "="}) {
            size_t n = std::strlen(op);
            if (text.compare(0, n, op) == 0) {
                Op = op;
                text.erase(0, n);
                break;
            }
        }
        if (auto n = ParseTypedNumber(text))
            Operand = Value::FromNumber(*n);
        else if (strcasecmp(text.c_str(), "TRUE") == 0 || strcasecmp(text.c_str(), "FALSE") == 0)
            Operand = Value::FromBool(text.size() == 4);
        else
            Operand = Value::FromString(text);
    }

    bool Matches(const Value& v) const {
        bool emptyOperand = Operand.IsString() && Operand.Text.empty();
        if (emptyOperand) {
            bool blank = v.IsEmpty() || (v.IsString() && v.Text.empty());
            return Op == "=" ? blank : Op == "<>" ? !blank : false;
        }
        if (Op == "=" || Op == "<>") {
            bool equal;
            if (Operand.IsString() && v.IsString())
                equal = WildcardMatch(Operand.Text.c_str(), v.Text.c_str());
            else
                equal = v.Kind == Operand.Kind && CompareValues(v, Operand) == 0;
            return (Op == "=") == equal;
        }
        if (v.IsEmpty() || v.Kind != Operand.Kind)
            return false;
        int c = CompareValues(v, Operand);
        return Op == "<" ? c < 0 : Op == "<=" ? c <= 0 : Op == ">" ? c > 0 : c >= 0;
    }
};

// --- the functions ---

Value Sum(FunctionCall& c) {
    double total = 0;
    Value error;
    if (!ForEachNumber(
            c, [&](double n) { total += n; }, error))
        return error;
    return Value::FromNumber(total);
}

Value Average(FunctionCall& c) {
    double total = 0;
    int count = 0;
    Value error;
    if (!ForEachNumber(
            c, [&](double n) { total += n, ++count; }, error))
        return error;
    if (count == 0)
        return Err(ErrorCode::Div0);
    return Value::FromNumber(total / count);
}

Value Extreme(FunctionCall& c, bool max) {
    double best = 0;
    bool any = false;
    Value error;
    if (!ForEachNumber(
            c,
            [&](double n) {
                if (!any || (max ? n > best : n < best))
                    best = n;
                any = true;
            },
            error))
        return error;
    return Value::FromNumber(best);
}
Value Max(FunctionCall& c) {
    return Extreme(c, true);
}
Value Min(FunctionCall& c) {
    return Extreme(c, false);
}

Value Count(FunctionCall& c) {
    double count = 0;
    for (int i = 0; i < c.Count; ++i)
        c.ForEach(i, [&](const Value& v, bool inRef) {
            double n;
            Value ignored;
            if (v.IsNumber() ||
                (!inRef && !v.IsError() && !v.IsEmpty() && CoerceNumber(v, n, ignored)))
                ++count;
            return true;
        });
    return Value::FromNumber(count);
}

Value CountA(FunctionCall& c) {
    double count = 0;
    for (int i = 0; i < c.Count; ++i)
        c.ForEach(i, [&](const Value& v, bool inRef) {
            if (!v.IsEmpty() || (!inRef && !c.Missing(i)))
                ++count;
            return true;
        });
    return Value::FromNumber(count);
}

// Calls take(value of the sum cell) for each cell of the criteria range that matches, and
// returns how many cells were not looked at because neither range holds anything there.
Value ForEachMatch(FunctionCall& c, const std::function<void(const Value&)>& take, bool sumRange,
                   double& skipped, std::optional<Criterion>& criterion) {
    if (!c.Args[0].IsRef || (sumRange && c.Count > 2 && !c.Args[2].IsRef))
        return Err(ErrorCode::Value);
    Value criteria = c.Scalar(1);
    if (criteria.IsError())
        return criteria;
    criterion.emplace(criteria);
    int sumArg = sumRange && c.Count > 2 ? 2 : 0;
    const Rect& area = c.Args[0].Area;
    int rows = std::max(c.UsedRows(0), std::min(c.UsedRows(sumArg), area.Height()));
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < area.Width(); ++col)
            if (criterion->Matches(c.At(0, r, col)))
                take(c.At(sumArg, r, col));
    skipped = static_cast<double>(area.Height() - rows) * area.Width();
    return {};
}

Value SumIf(FunctionCall& c) {
    double total = 0, skipped = 0;
    std::optional<Criterion> criterion;
    Value error;
    Value status = ForEachMatch(
        c,
        [&](const Value& v) {
            if (v.IsError() && error.IsEmpty())
                error = v;
            else if (v.IsNumber())
                total += v.Number;
        },
        true, skipped, criterion);
    if (status.IsError())
        return status;
    if (error.IsError())
        return error;
    return Value::FromNumber(total);
}

Value CountIf(FunctionCall& c) {
    double count = 0, skipped = 0;
    std::optional<Criterion> criterion;
    Value status = ForEachMatch(
        c, [&](const Value&) { ++count; }, false, skipped, criterion);
    if (status.IsError())
        return status;
    if (criterion->Matches(Value::Empty()))
        count += skipped;
    return Value::FromNumber(count);
}

Value SumProduct(FunctionCall& c) {
    int width = 1, height = 1, rows = 0;
    for (int i = 0; i < c.Count; ++i) {
        int w = c.Args[i].IsRef ? c.Args[i].Area.Width() : 1;
        int h = c.Args[i].IsRef ? c.Args[i].Area.Height() : 1;
        if (i == 0)
            width = w, height = h;
        else if (w != width || h != height)
            return Err(ErrorCode::Value);
        rows = std::max(rows, c.UsedRows(i));
    }
    double total = 0;
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < width; ++col) {
            double product = 1;
            for (int i = 0; i < c.Count; ++i) {
                Value v = c.At(i, r, col);
                if (v.IsError())
                    return v;
                product *= v.IsNumber() ? v.Number : 0;
            }
            total += product;
        }
    return Value::FromNumber(total);
}

Value If(FunctionCall& c) {
    bool condition;
    Value error;
    if (!CoerceBool(c.Scalar(0), condition, error))
        return error;
    if (condition)
        return c.Count > 1 ? (c.Missing(1) ? Value::FromNumber(0) : c.Scalar(1))
                           : Value::FromBool(true);
    if (c.Count > 2)
        return c.Missing(2) ? Value::FromNumber(0) : c.Scalar(2);
    return Value::FromBool(false);
}

Value IfError(FunctionCall& c) {
    Value v = c.Scalar(0);
    if (v.IsError())
        return c.Missing(1) ? Value::FromNumber(0) : c.Scalar(1);
    return v;
}

// AND and OR: booleans and numbers count; text and empty cells in references are skipped;
// text given directly is #VALUE!; nothing to judge is #VALUE!.
Value Logical(FunctionCall& c, bool isAnd) {
    bool result = isAnd, any = false;
    Value error;
    for (int i = 0; i < c.Count; ++i) {
        bool ok = true;
        c.ForEach(i, [&](const Value& v, bool inRef) {
            if (v.IsError()) {
                error = v;
                return ok = false;
            }
            if (v.IsEmpty() || (inRef && v.IsString()))
                return true;
            bool b;
            if (!CoerceBool(v, b, error))
                return ok = false;
            result = isAnd ? result && b : result || b;
            any = true;
            return true;
        });
        if (!ok)
            return error;
    }
    if (!any)
        return Err(ErrorCode::Value);
    return Value::FromBool(result);
}
Value And(FunctionCall& c) {
    return Logical(c, true);
}
Value Or(FunctionCall& c) {
    return Logical(c, false);
}

Value Not(FunctionCall& c) {
    bool b;
    Value error;
    if (!CoerceBool(c.Scalar(0), b, error))
        return error;
    return Value::FromBool(!b);
}

enum class RoundMode { Nearest, Up, Down };

Value RoundWith(FunctionCall& c, RoundMode mode) {
    double n;
    int digits;
    Value error;
    if (!Number(c, 0, n, error) || !Integer(c, 1, digits, error))
        return error;
    if (mode == RoundMode::Nearest)
        return Value::FromNumber(RoundDecimal(n, digits));
    // Away from zero (Up) or toward zero (Down), after removing binary noise below 15 digits.
    double scale = std::pow(10.0, digits);
    double scaled = RoundDecimal(std::fabs(n) * scale, 0) == std::fabs(n) * scale
                        ? std::fabs(n) * scale
                        : std::stod(NumberToText(std::fabs(n) * scale));
    double whole = mode == RoundMode::Up ? std::ceil(scaled) : std::floor(scaled);
    double result = whole / scale;
    return Value::FromNumber(n < 0 ? -result : result);
}
Value Round(FunctionCall& c) {
    return RoundWith(c, RoundMode::Nearest);
}
Value RoundUp(FunctionCall& c) {
    return RoundWith(c, RoundMode::Up);
}
Value RoundDown(FunctionCall& c) {
    return RoundWith(c, RoundMode::Down);
}

Value Int(FunctionCall& c) {
    double n;
    Value error;
    if (!Number(c, 0, n, error))
        return error;
    return Value::FromNumber(std::floor(n));
}

Value Trunc(FunctionCall& c) {
    double n;
    int digits = 0;
    Value error;
    if (!Number(c, 0, n, error) || (c.Count > 1 && !c.Missing(1) && !Integer(c, 1, digits, error)))
        return error;
    double scale = std::pow(10.0, digits);
    return Value::FromNumber(std::trunc(n * scale) / scale);
}

Value Mod(FunctionCall& c) {
    double a, b;
    Value error;
    if (!Number(c, 0, a, error) || !Number(c, 1, b, error))
        return error;
    if (b == 0)
        return Err(ErrorCode::Div0);
    double r = a - b * std::floor(a / b);
    return Value::FromNumber(
        RoundDecimal(r, 14 - static_cast<int>(std::floor(std::log10(std::fabs(b) + 1e-300)))));
}

Value Abs(FunctionCall& c) {
    double n;
    Value error;
    if (!Number(c, 0, n, error))
        return error;
    return Value::FromNumber(std::fabs(n));
}

Value IsBlank(FunctionCall& c) {
    const Operand& a = c.Args[0];
    if (!a.IsRef)
        return Value::FromBool(false);
    return Value::FromBool(c.In.ScalarOf(a).IsEmpty());
}
Value IsNumber(FunctionCall& c) {
    return Value::FromBool(c.Scalar(0).IsNumber());
}
Value IsError(FunctionCall& c) {
    return Value::FromBool(c.Scalar(0).IsError());
}

Value Len(FunctionCall& c) {
    std::string s;
    Value error;
    if (!Text(c, 0, s, error))
        return error;
    return Value::FromNumber(static_cast<double>(CharStarts(s).size()));
}

// LEFT and RIGHT: count defaults to 1; a negative count is #VALUE!.
Value Side(FunctionCall& c, bool left) {
    std::string s;
    int n = 1;
    Value error;
    if (!Text(c, 0, s, error) || (c.Count > 1 && !Integer(c, 1, n, error)))
        return error;
    if (n < 0)
        return Err(ErrorCode::Value);
    size_t chars = CharStarts(s).size();
    size_t take = std::min<size_t>(n, chars);
    return Value::FromString(left ? Substring(s, 0, take) : Substring(s, chars - take, take));
}
Value Left(FunctionCall& c) {
    return Side(c, true);
}
Value Right(FunctionCall& c) {
    return Side(c, false);
}

Value Mid(FunctionCall& c) {
    std::string s;
    int start, n;
    Value error;
    if (!Text(c, 0, s, error) || !Integer(c, 1, start, error) || !Integer(c, 2, n, error))
        return error;
    if (start < 1 || n < 0)
        return Err(ErrorCode::Value);
    return Value::FromString(Substring(s, static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

Value Trim(FunctionCall& c) {
    std::string s, out;
    Value error;
    if (!Text(c, 0, s, error))
        return error;
    for (char ch : s) {
        if (ch == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += ch;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return Value::FromString(out);
}

Value Concatenate(FunctionCall& c) {
    std::string out, s;
    Value error;
    for (int i = 0; i < c.Count; ++i) {
        if (!Text(c, i, s, error))
            return error;
        out += s;
    }
    return Value::FromString(out);
}

Value TextFn(FunctionCall& c) {
    Value v = c.Scalar(0);
    std::string format;
    Value error;
    if (v.IsError())
        return v;
    if (!Text(c, 1, format, error))
        return error;
    double n;
    if (v.IsString() && !ParseTypedNumber(v.Text))
        return v;
    if (!CoerceNumber(v, n, error))
        return error;
    return Value::FromString(FormatNumber(n, format));
}

Value ValueFn(FunctionCall& c) {
    Value v = c.Scalar(0);
    if (v.IsString() && v.Text.empty())
        return Err(ErrorCode::Value);
    double n;
    Value error;
    if (v.IsBool() || !CoerceNumber(v, n, error))
        return v.IsBool() ? Err(ErrorCode::Value) : error;
    return Value::FromNumber(n);
}

Value Choose(FunctionCall& c) {
    int index;
    Value error;
    if (!Integer(c, 0, index, error))
        return error;
    if (index < 1 || index >= c.Count)
        return Err(ErrorCode::Value);
    return c.Missing(index) ? Value::FromNumber(0) : c.Scalar(index);
}

Value VLookup(FunctionCall& c) {
    Value key = c.Scalar(0);
    if (key.IsError())
        return key;
    const Operand& table = c.Args[1];
    if (!table.IsRef)
        return Err(ErrorCode::NA);
    int column;
    Value error;
    if (!Integer(c, 2, column, error))
        return error;
    bool approximate = true;
    if (c.Count > 3 && !c.Missing(3) && !CoerceBool(c.Scalar(3), approximate, error))
        return error;
    if (column < 1)
        return Err(ErrorCode::Value);
    if (column > table.Area.Width())
        return Err(ErrorCode::Ref);
    auto cell = [&](int r, int col) {
        return c.In.CellValue(table.Sheet, table.Area.Left + col, table.Area.Top + r);
    };
    int found = -1;
    int rows = approximate ? table.Area.Height() : c.UsedRows(1);
    if (!approximate) {
        for (int r = 0; r < rows && found < 0; ++r) {
            Value v = cell(r, 0);
            if (key.IsString() && v.IsString() ? WildcardMatch(key.Text.c_str(), v.Text.c_str())
                                               : v.Kind == key.Kind && CompareValues(v, key) == 0)
                found = r;
        }
    } else {
        // Sorted first column: the last row whose key is not greater, by binary search.
        int lo = 0, hi = rows - 1;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            Value v = cell(mid, 0);
            if (!v.IsEmpty() && CompareValues(v, key) <= 0 && v.Kind == key.Kind) {
                found = mid;
                lo = mid + 1;
            } else if (v.IsEmpty() || CompareValues(v, key) > 0) {
                hi = mid - 1;
            } else {
                lo = mid + 1;
            }
        }
    }
    if (found < 0)
        return Err(ErrorCode::NA);
    Value result = cell(found, column - 1);
    return result.IsEmpty() ? Value::FromNumber(0) : result;
}

Value Date(FunctionCall& c) {
    int y, m, d;
    Value error;
    if (!Integer(c, 0, y, error) || !Integer(c, 1, m, error) || !Integer(c, 2, d, error))
        return error;
    if (y < 0 || y >= 10000)
        return Err(ErrorCode::Num);
    if (y < 1900)
        y += 1900;
    double serial = DateToSerial(y, m, d);
    if (serial < 0 || serial > 2958465)
        return Err(ErrorCode::Num);
    return Value::FromNumber(serial);
}

Value DatePart(FunctionCall& c, int part) {
    double n;
    Value error;
    if (!Number(c, 0, n, error))
        return error;
    if (n < 0 || n > 2958465)
        return Err(ErrorCode::Num);
    int y, m, d;
    SerialToDate(n, y, m, d);
    return Value::FromNumber(part == 0 ? y : part == 1 ? m : d);
}
Value Year(FunctionCall& c) {
    return DatePart(c, 0);
}
Value Month(FunctionCall& c) {
    return DatePart(c, 1);
}
Value Day(FunctionCall& c) {
    return DatePart(c, 2);
}

Value Today(FunctionCall&) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Value::FromNumber(DateToSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

constexpr uint32_t kAllRefs = 0xFFFFFFFFu;

// name, fewest and most arguments, file-format number, volatile, reference arguments, code.
constexpr std::array<FunctionInfo, 39> kFunctions = {{
    {"SUM", 1, 255, 4, false, kAllRefs, Sum},
    {"SUMIF", 2, 3, 345, false, 0b101, SumIf},
    {"SUMPRODUCT", 1, 255, 228, false, kAllRefs, SumProduct},
    {"IF", 1, 3, 1, false, 0, If},
    {"IFERROR", 2, 2, -1, false, 0, IfError},
    {"AND", 1, 255, 36, false, kAllRefs, And},
    {"OR", 1, 255, 37, false, kAllRefs, Or},
    {"NOT", 1, 1, 38, false, 0, Not},
    {"ROUND", 2, 2, 27, false, 0, Round},
    {"ROUNDUP", 2, 2, 212, false, 0, RoundUp},
    {"ROUNDDOWN", 2, 2, 213, false, 0, RoundDown},
    {"INT", 1, 1, 25, false, 0, Int},
    {"TRUNC", 1, 2, 197, false, 0, Trunc},
    {"MOD", 2, 2, 39, false, 0, Mod},
    {"ABS", 1, 1, 24, false, 0, Abs},
    {"MAX", 1, 255, 7, false, kAllRefs, Max},
    {"MIN", 1, 255, 6, false, kAllRefs, Min},
    {"AVERAGE", 1, 255, 5, false, kAllRefs, Average},
    {"COUNT", 0, 255, 0, false, kAllRefs, Count},
    {"COUNTA", 1, 255, 169, false, kAllRefs, CountA},
    {"COUNTIF", 2, 2, 346, false, 0b01, CountIf},
    {"ISBLANK", 1, 1, 129, false, 0b1, IsBlank},
    {"ISNUMBER", 1, 1, 128, false, 0, IsNumber},
    {"ISERROR", 1, 1, 3, false, 0, IsError},
    {"LEN", 1, 1, 32, false, 0, Len},
    {"LEFT", 1, 2, 115, false, 0, Left},
    {"RIGHT", 1, 2, 116, false, 0, Right},
    {"MID", 3, 3, 31, false, 0, Mid},
    {"TRIM", 1, 1, 118, false, 0, Trim},
    {"CONCATENATE", 1, 255, 336, false, 0, Concatenate},
    {"TEXT", 2, 2, 48, false, 0, TextFn},
    {"VALUE", 1, 1, 33, false, 0, ValueFn},
    {"CHOOSE", 2, 255, 100, false, 0, Choose},
    {"VLOOKUP", 3, 4, 102, false, 0b10, VLookup},
    {"DATE", 3, 3, 65, false, 0, Date},
    {"YEAR", 1, 1, 69, false, 0, Year},
    {"MONTH", 1, 1, 68, false, 0, Month},
    {"DAY", 1, 1, 67, false, 0, Day},
    {"TODAY", 0, 0, 221, true, 0, Today},
}};

} // namespace

ArgClass FunctionInfo::ArgClassOf(int i) const {
    if (RefArgs == kAllRefs)
        return ArgClass::Reference;
    return i < 31 && (RefArgs >> i & 1) ? ArgClass::Reference : ArgClass::Value;
}

uint16_t FunctionCount() {
    return static_cast<uint16_t>(kFunctions.size());
}

const FunctionInfo& FunctionAt(uint16_t index) {
    return kFunctions.at(index);
}

std::optional<uint16_t> FindFunction(std::string_view name) {
    for (size_t i = 0; i < kFunctions.size(); ++i)
        if (kFunctions[i].Name.size() == name.size() &&
            strncasecmp(kFunctions[i].Name.data(), name.data(), name.size()) == 0)
            return static_cast<uint16_t>(i);
    return std::nullopt;
}

std::optional<uint16_t> FindFunctionByExcelId(int excelId) {
    for (size_t i = 0; i < kFunctions.size(); ++i)
        if (kFunctions[i].ExcelId == excelId && excelId >= 0)
            return static_cast<uint16_t>(i);
    return std::nullopt;
}

} // namespace vexa::sheet
