// Worksheet functions of order and spread: LARGE, SMALL, MEDIAN, RANK, STDEV and VAR.
#include "platform/spreadsheet/FunctionLibrary.h"

#include <algorithm>
#include <cmath>

namespace vexa::sheet::functions {

namespace {

// LARGE and SMALL: the k-th number from the top or the bottom; k is taken whole (rounded
// down).
Operand KthNumber(FunctionCall& c, bool largest) {
    std::vector<double> numbers;
    Value error;
    FunctionCall data{c.In, c.Args, 1, c.ArrayMode};
    double k;
    if (!CollectNumbers(data, numbers, error) || !ArgNumber(c, 1, k, error))
        return error;
    k = std::floor(k + 1e-12);
    if (k < 1 || k > static_cast<double>(numbers.size()))
        return Err(ErrorCode::Num);
    auto nth = numbers.begin() + static_cast<long>(k) - 1;
    if (largest)
        std::nth_element(numbers.begin(), nth, numbers.end(), std::greater<>());
    else
        std::nth_element(numbers.begin(), nth, numbers.end());
    return Value::FromNumber(*nth);
}

// The sample variance of the numbers, in two passes for accuracy; false for fewer than two.
bool SampleVariance(FunctionCall& c, double& variance, Value& error) {
    std::vector<double> numbers;
    if (!CollectNumbers(c, numbers, error))
        return false;
    if (numbers.size() < 2) {
        error = Err(ErrorCode::Div0);
        return false;
    }
    double mean = 0;
    for (double n : numbers)
        mean += n;
    mean /= static_cast<double>(numbers.size());
    double squares = 0;
    for (double n : numbers)
        squares += (n - mean) * (n - mean);
    variance = squares / static_cast<double>(numbers.size() - 1);
    return true;
}

} // namespace

Operand Large(FunctionCall& c) {
    return KthNumber(c, true);
}

Operand Small(FunctionCall& c) {
    return KthNumber(c, false);
}

Operand Median(FunctionCall& c) {
    std::vector<double> numbers;
    Value error;
    if (!CollectNumbers(c, numbers, error))
        return error;
    if (numbers.empty())
        return Err(ErrorCode::Num);
    std::sort(numbers.begin(), numbers.end());
    size_t mid = numbers.size() / 2;
    return Value::FromNumber(numbers.size() % 2 ? numbers[mid]
                                                : (numbers[mid - 1] + numbers[mid]) / 2);
}

// RANK(number, reference, order): the position of the number among the reference's numbers,
// from the largest (order 0 or left out) or the smallest; ties share the better position.
Operand Rank(FunctionCall& c) {
    double number;
    bool ascending;
    Value error;
    if (!ArgNumber(c, 0, number, error) || !OptBool(c, 2, false, ascending, error))
        return error;
    if (!c.Args[1].IsRef())
        return Err(ErrorCode::Value);
    std::vector<double> numbers;
    FunctionCall reference{c.In, c.Args + 1, 1, c.ArrayMode};
    if (!CollectNumbers(reference, numbers, error))
        return error;
    bool found = false;
    double better = 0;
    for (double n : numbers) {
        found = found || n == number;
        if (ascending ? n < number : n > number)
            ++better;
    }
    if (!found)
        return Err(ErrorCode::NA);
    return Value::FromNumber(better + 1);
}

Operand StDev(FunctionCall& c) {
    double variance;
    Value error;
    if (!SampleVariance(c, variance, error))
        return error;
    return Value::FromNumber(std::sqrt(variance));
}

Operand Var(FunctionCall& c) {
    double variance;
    Value error;
    if (!SampleVariance(c, variance, error))
        return error;
    return Value::FromNumber(variance);
}

} // namespace vexa::sheet::functions
