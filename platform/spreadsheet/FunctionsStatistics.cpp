// Worksheet functions of order and spread: LARGE, SMALL, MEDIAN, RANK, STDEV and VAR.
#include "platform/spreadsheet/FunctionLibrary.h"

#include <algorithm>
#include <cmath>

namespace vexa::sheet::functions {

namespace {

// LARGE and SMALL: the k-th number from the top or the bottom; k is taken whole (rounded
// down).
TOperand KthNumber(TFunctionCall& c, bool largest) {
    std::vector<double> numbers;
    TCellValue error;
    TFunctionCall data{c.In, c.Args, 1, c.ArrayMode};
    double k;
    if (!CollectNumbers(data, numbers, error) || !ArgNumber(c, 1, k, error))
        return error;
    k = std::floor(k + 1e-12);
    if (k < 1 || k > static_cast<double>(numbers.size()))
        return Err(TErrorCode::Num);
    auto nth = numbers.begin() + static_cast<long>(k) - 1;
    if (largest)
        std::nth_element(numbers.begin(), nth, numbers.end(), std::greater<>());
    else
        std::nth_element(numbers.begin(), nth, numbers.end());
    return TCellValue::FromNumber(*nth);
}

// The sample variance of the numbers, in two passes for accuracy; false for fewer than two.
bool SampleVariance(TFunctionCall& c, double& variance, TCellValue& error) {
    std::vector<double> numbers;
    if (!CollectNumbers(c, numbers, error))
        return false;
    if (numbers.size() < 2) {
        error = Err(TErrorCode::Div0);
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

TOperand Large(TFunctionCall& c) {
    return KthNumber(c, true);
}

TOperand Small(TFunctionCall& c) {
    return KthNumber(c, false);
}

TOperand Median(TFunctionCall& c) {
    std::vector<double> numbers;
    TCellValue error;
    if (!CollectNumbers(c, numbers, error))
        return error;
    if (numbers.empty())
        return Err(TErrorCode::Num);
    std::sort(numbers.begin(), numbers.end());
    size_t mid = numbers.size() / 2;
    return TCellValue::FromNumber(numbers.size() % 2 ? numbers[mid]
                                                     : (numbers[mid - 1] + numbers[mid]) / 2);
}

// RANK(number, reference, order): the position of the number among the reference's numbers,
// from the largest (order 0 or left out) or the smallest; ties share the better position.
TOperand Rank(TFunctionCall& c) {
    double number;
    bool ascending;
    TCellValue error;
    if (!ArgNumber(c, 0, number, error) || !OptBool(c, 2, false, ascending, error))
        return error;
    if (!c.Args[1].IsRef())
        return Err(TErrorCode::Value);
    std::vector<double> numbers;
    TFunctionCall reference{c.In, c.Args + 1, 1, c.ArrayMode};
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
        return Err(TErrorCode::NA);
    return TCellValue::FromNumber(better + 1);
}

TOperand StDev(TFunctionCall& c) {
    double variance;
    TCellValue error;
    if (!SampleVariance(c, variance, error))
        return error;
    return TCellValue::FromNumber(std::sqrt(variance));
}

TOperand Var(TFunctionCall& c) {
    double variance;
    TCellValue error;
    if (!SampleVariance(c, variance, error))
        return error;
    return TCellValue::FromNumber(variance);
}

} // namespace vexa::sheet::functions
