// Worksheet functions over ranges: sums, products, counts, averages, extremes and criteria.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/spreadsheet/NumberFormat.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <strings.h>

namespace vexa::sheet::functions {

namespace {

// One criterion of SUMIF and COUNTIF: ">5", "<>x", "h*", a number or a boolean.
struct TCriterion {
    // A criterion without an operator in front, such as "h*" or a plain number, tests for
    // equality.
    std::string Op = "=";
    TCellValue Operand;

    // Splits the criterion once into operator and typed operand, so that Matches only compares.
    // ">5" becomes ">" with the number 5, and "<>x" becomes "<>" with the text "x".
    explicit TCriterion(const TCellValue& criteria) {
        if (!criteria.IsString()) {
            Operand = criteria;
            return;
        }
        std::string text = criteria.Text;
        // The two-character operators must come first: "<=5" tested against "<" first would leave
        // "=5" as its operand.
        for (const char* op : {"<=", ">=", "<>", "<", ">", "="}) {
            size_t n = std::strlen(op);
            if (text.compare(0, n, op) == 0) {
                Op = op;
                text.erase(0, n);
                break;
            }
        }
        // The kind chosen here decides which cells can match, since Matches compares within one
        // kind. Text is the last resort; in the boolean branch a length of 4 tells TRUE from
        // FALSE.
        if (auto n = TextToNumber(text))
            Operand = TCellValue::FromNumber(*n);
        else if (strcasecmp(text.c_str(), "TRUE") == 0 || strcasecmp(text.c_str(), "FALSE") == 0)
            Operand = TCellValue::FromBool(text.size() == 4);
        else if (auto error = ErrorFromText(text))
            Operand = TCellValue::FromError(*error);
        else
            Operand = TCellValue::FromString(text);
    }

    bool Matches(const TCellValue& v) const {
        // With nothing after the operator the test is for blankness: "=" takes empty cells and
        // empty texts, "<>" takes everything else, and the ordering operators match nothing.
        bool emptyOperand = Operand.IsString() && Operand.Text.empty();
        if (emptyOperand) {
            bool blank = v.IsEmpty() || (v.IsString() && v.Text.empty());
            return Op == "=" ? blank : Op == "<>" ? !blank : false;
        }
        // Text against text goes through the wildcards; otherwise a different kind is simply
        // unequal. So "<>5" accepts text cells and empty cells too.
        if (Op == "=" || Op == "<>") {
            bool equal;
            if (Operand.IsString() && v.IsString())
                equal = WildcardMatch(Operand.Text.c_str(), v.Text.c_str());
            else
                equal = v.Kind == Operand.Kind && CompareValues(v, Operand) == 0;
            return (Op == "=") == equal;
        }
        // Ordering holds only within one kind: ">5" passes over texts, booleans and empty cells.
        if (v.IsEmpty() || v.Kind != Operand.Kind)
            return false;
        int c = CompareValues(v, Operand);
        return Op == "<" ? c < 0 : Op == "<=" ? c <= 0 : Op == ">" ? c > 0 : c >= 0;
    }
};

// Calls take(value of the sum cell) for each cell of the criteria range that matches, and
// returns how many cells were not looked at because neither range holds anything there.
TCellValue ForEachMatch(TFunctionCall& c, const std::function<void(const TCellValue&)>& take,
                        bool sumRange, double& skipped, std::optional<TCriterion>& criterion) {
    if (!c.Args[0].IsSingleAreaRef() || (sumRange && c.Count > 2 && !c.Args[2].IsSingleAreaRef()))
        return Err(TErrorCode::Value);
    TCellValue criteria = c.Scalar(1);
    // A criterion that is itself an error becomes the result, whereas a text that spells an error
    // is parsed and matched against cells holding that error.
    if (criteria.IsError())
        return criteria;
    criterion.emplace(criteria);
    // Without a third argument the criteria range is also the range handed to take.
    int sumArg = sumRange && c.Count > 2 ? 2 : 0;
    const TRect& area = c.Args[0].Ref.Area;
    c.In.PrepareRead(c.Args[0]);
    c.In.PrepareRead(c.Args[sumArg]);
    // The walk must reach the last used row of either range, because a criterion that accepts
    // blanks can match an empty cell beside a filled sum cell. The sum range is capped at the
    // criteria range's height. With 1000 rows, 3 used in the criteria range and 8 in the sum
    // range, 8 rows are walked and 992 skipped per column.
    int rows = std::max(c.UsedRows(0), std::min(c.UsedRows(sumArg), area.Height()));
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < area.Width(); ++col)
            if (criterion->Matches(c.At(0, r, col)))
                take(c.At(sumArg, r, col));
    // The product is taken in double because the cells of whole columns can exceed the range of an
    // int.
    skipped = static_cast<double>(area.Height() - rows) * area.Width();
    // An empty value means success; callers test the result with IsError before they use skipped
    // or criterion.
    return {};
}

// The first number is taken whatever its sign, so the initial 0 never competes: the maximum of -5
// and -2 is -2. Without any number the result is that 0.
TCellValue Extreme(TFunctionCall& c, bool max) {
    double best = 0;
    bool any = false;
    TCellValue error;
    if (!ForEachNumber(
            c,
            [&](double n) {
                if (!any || (max ? n > best : n < best))
                    best = n;
                any = true;
            },
            error))
        return error;
    return TCellValue::FromNumber(best);
}

} // namespace

TOperand Sum(TFunctionCall& c) {
    double total = 0;
    TCellValue error;
    if (!ForEachNumber(
            c, [&](double n) { total += n; }, error))
        return error;
    return TCellValue::FromNumber(total);
}

// Tracks whether a number was seen, so that arguments without numbers give 0 and not the starting
// factor 1.
TOperand Product(TFunctionCall& c) {
    double product = 1;
    bool any = false;
    TCellValue error;
    if (!ForEachNumber(
            c, [&](double n) { product *= n, any = true; }, error))
        return error;
    return TCellValue::FromNumber(any ? product : 0);
}

TOperand SumSq(TFunctionCall& c) {
    double total = 0;
    TCellValue error;
    if (!ForEachNumber(
            c, [&](double n) { total += n * n; }, error))
        return error;
    return TCellValue::FromNumber(total);
}

TOperand Average(TFunctionCall& c) {
    double total = 0;
    int count = 0;
    TCellValue error;
    if (!ForEachNumber(
            c, [&](double n) { total += n, ++count; }, error))
        return error;
    // Arguments without a single number give #DIV/0! here, unlike Sum and Product, which give 0.
    if (count == 0)
        return Err(TErrorCode::Div0);
    return TCellValue::FromNumber(total / count);
}

// AVERAGEA: in references text and FALSE count as 0 and TRUE as 1; given directly as
// AVERAGE takes them.
TOperand AverageA(TFunctionCall& c) {
    double total = 0;
    int count = 0;
    for (int i = 0; i < c.Count; ++i) {
        TCellValue error;
        bool ok = true;
        c.ForEach(i, [&](const TCellValue& v, bool inRef) {
            // Empty values enter neither the total nor the count. Cells holding 4, TRUE, "x" and
            // nothing average 5 / 3.
            if (v.IsEmpty())
                return true;
            double n = 0;
            // Coercion runs only for values given directly, so a text that is no number is an
            // error there but counts as 0 in a range.
            if (v.IsError() || (!inRef && !CoerceNumber(v, n, error))) {
                error = v.IsError() ? v : error;
                return ok = false;
            }
            if (inRef)
                n = v.IsString() ? 0 : v.Number;
            total += n;
            ++count;
            return true;
        });
        if (!ok)
            return error;
    }
    if (count == 0)
        return Err(TErrorCode::Div0);
    return TCellValue::FromNumber(total / count);
}

TOperand Max(TFunctionCall& c) {
    return Extreme(c, true);
}

TOperand Min(TFunctionCall& c) {
    return Extreme(c, false);
}

TOperand Count(TFunctionCall& c) {
    double count = 0;
    for (int i = 0; i < c.Count; ++i)
        c.ForEach(i, [&](const TCellValue& v, bool inRef) {
            double n;
            TCellValue ignored;
            // Direct values count when they convert to a number, cells only when they hold one.
            // Errors are passed over instead of becoming the result.
            if (v.IsNumber() ||
                (!inRef && !v.IsError() && !v.IsEmpty() && CoerceNumber(v, n, ignored)))
                ++count;
            return true;
        });
    return TCellValue::FromNumber(count);
}

TOperand CountA(TFunctionCall& c) {
    double count = 0;
    for (int i = 0; i < c.Count; ++i)
        c.ForEach(i, [&](const TCellValue& v, bool inRef) {
            // Errors and empty texts count as values. An empty value given directly counts as
            // well, unless the argument was left out.
            if (!v.IsEmpty() || (!inRef && !c.Missing(i)))
                ++count;
            return true;
        });
    return TCellValue::FromNumber(count);
}

// COUNTBLANK: empty cells and cells whose text is empty (a formula's "").
TOperand CountBlank(TFunctionCall& c) {
    const TOperand& range = c.Args[0];
    if (!range.IsSingleAreaRef())
        return Err(TErrorCode::Value);
    // Counts the filled cells and subtracts them from the area, so the result doesn't depend on
    // empty cells being visited.
    double filled = 0;
    c.ForEach(0, [&](const TCellValue& v, bool) {
        if (!v.IsEmpty() && !(v.IsString() && v.Text.empty()))
            ++filled;
        return true;
    });
    double cells = static_cast<double>(range.Ref.Area.Width()) * range.Ref.Area.Height();
    return TCellValue::FromNumber(cells - filled);
}

TOperand SumIf(TFunctionCall& c) {
    double total = 0, skipped = 0;
    std::optional<TCriterion> criterion;
    TCellValue error;
    TCellValue status = ForEachMatch(
        c,
        [&](const TCellValue& v) {
            // Only matching cells get here, so an error beside a cell that fails the criterion
            // does no harm. The first error met is kept and replaces the total.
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
    return TCellValue::FromNumber(total);
}

TOperand CountIf(TFunctionCall& c) {
    double count = 0, skipped = 0;
    std::optional<TCriterion> criterion;
    TCellValue status = ForEachMatch(
        c, [&](const TCellValue&) { ++count; }, false, skipped, criterion);
    if (status.IsError())
        return status;
    // The skipped cells are all empty, so one test settles them together. For "<>5" over 1000 rows
    // with 3 used, one of them holding 5, the count is 2 + 997 = 999.
    if (criterion->Matches(TCellValue::Empty()))
        count += skipped;
    return TCellValue::FromNumber(count);
}

// SUMPRODUCT: arrays of one shape multiplied element by element and summed; what is not a
// number counts as 0, and an error anywhere is the result.
TOperand SumProduct(TFunctionCall& c) {
    // The first argument sets the shape that every other one must have.
    int width = c.Cols(0), height = c.Rows(0), rows = 0;
    for (int i = 0; i < c.Count; ++i) {
        const TOperand& arg = c.Args[i];
        if (arg.IsRef() && !arg.IsSingleAreaRef())
            return Err(TErrorCode::Value);
        // Tested before the shape, so a single error value is returned as itself and not as
        // #VALUE!.
        if (!arg.IsRef() && !arg.IsArray() && arg.Val.IsError())
            return arg.Val;
        if (c.Cols(i) != width || c.Rows(i) != height)
            return Err(TErrorCode::Value);
        c.In.PrepareRead(arg);
        // The longest used part among the arguments bounds the walk below.
        rows = std::max(rows, c.UsedRows(i));
    }
    double total = 0;
    // Rows below every written cell hold only zeros; errors stay possible only in arrays.
    for (int r = 0; r < height; ++r) {
        if (r >= rows)
            break;
        for (int col = 0; col < width; ++col) {
            double product = 1;
            for (int i = 0; i < c.Count; ++i) {
                TCellValue v = c.At(i, r, col);
                if (v.IsError())
                    return v;
                // A zero factor doesn't end the loop, because a later argument may still hold an
                // error in this position. {1,2} and {3,4} give 3 + 8 = 11.
                product *= v.IsNumber() ? v.Number : 0;
            }
            total += product;
        }
    }
    return TCellValue::FromNumber(total);
}

} // namespace vexa::sheet::functions
