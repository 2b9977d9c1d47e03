// Worksheet functions over ranges: sums, counts, averages, extremes and criteria.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/spreadsheet/NumberFormat.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <strings.h>

namespace vexa::sheet::functions {

namespace {

// One criterion of SUMIF and COUNTIF: ">5", "<>x", "h*", a number or a boolean.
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

} // namespace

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

namespace {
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
} // namespace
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

namespace {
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
} // namespace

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

} // namespace vexa::sheet::functions
