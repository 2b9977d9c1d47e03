// Worksheet functions that tell about values and cells: the IS functions, N, T, NA,
// ERROR.TYPE, TYPE and CELL.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/NumberFormat.h"

namespace vexa::sheet::functions {

namespace {

// The first value of a reference or array argument, or the value itself.
TCellValue FirstValue(TFunctionCall& c, int i) {
    const TOperand& arg = c.Args[i];
    if (arg.IsRef()) {
        c.In.PrepareRead(arg);
        return c.In.CellValue(arg.Ref.Sheet, arg.Ref.Area.Left, arg.Ref.Area.Top);
    }
    if (arg.IsArray())
        return arg.Elements().Items.front();
    return arg.Val;
}

// The decimals a number format section shows.
int DecimalsOfFormat(const std::string& format) {
    size_t dot = format.find('.');
    if (dot == std::string::npos)
        return 0;
    int count = 0;
    for (size_t i = dot + 1; i < format.size() && (format[i] == '0' || format[i] == '#'); ++i)
        ++count;
    return count;
}

// CELL("format"): the code Excel gives a number format: G (General), F n (fixed), , n
// (thousands), C n (currency), P n (percent), S n (scientific), D1-D9 (dates and times),
// with "-" when negative numbers show in colour and "()" when they show in parentheses.
std::string FormatCode(const std::string& format) {
    const std::string first = format.substr(0, format.find(';'));
    const std::string lower = rtl::LowerCase(first);
    std::string code;
    bool time = lower.find('h') != std::string::npos || lower.find('s') != std::string::npos;
    bool date = lower.find('d') != std::string::npos || lower.find('y') != std::string::npos;
    if (lower.empty() || lower == "general" || lower == "@")
        code = "G";
    else if (date && !time)
        code = lower.find('y') == std::string::npos     ? "D2"
               : lower.find('d') == std::string::npos   ? "D3"
               : lower.find("mmm") != std::string::npos ? "D1"
                                                        : "D4";
    else if (date)
        code = "D4";
    else if (time)
        code = lower.find("am/pm") != std::string::npos
                   ? (lower.find('s') != std::string::npos ? "D6" : "D7")
                   : (lower.find('s') != std::string::npos ? "D8" : "D9");
    else if (lower.find('%') != std::string::npos)
        code = "P" + std::to_string(DecimalsOfFormat(first));
    else if (lower.find('e') != std::string::npos)
        code = "S" + std::to_string(DecimalsOfFormat(first));
    else if (first.find('$') != std::string::npos || first.find("¥") != std::string::npos ||
             first.find("￥") != std::string::npos)
        code = "C" + std::to_string(DecimalsOfFormat(first));
    else if (first.find(',') != std::string::npos)
        code = "," + std::to_string(DecimalsOfFormat(first));
    else
        code = "F" + std::to_string(DecimalsOfFormat(first));
    if (format.find(";[") != std::string::npos)
        code += "-";
    if (first.find('(') != std::string::npos)
        code += "()";
    return code;
}

} // namespace

TOperand IsNa(TFunctionCall& c) {
    TCellValue v = c.Scalar(0);
    return TCellValue::FromBool(v.IsError() && v.Error == TErrorCode::NA);
}

TOperand IsError(TFunctionCall& c) {
    return TCellValue::FromBool(c.Scalar(0).IsError());
}

TOperand IsErr(TFunctionCall& c) {
    TCellValue v = c.Scalar(0);
    return TCellValue::FromBool(v.IsError() && v.Error != TErrorCode::NA);
}

TOperand IsText(TFunctionCall& c) {
    return TCellValue::FromBool(c.Scalar(0).IsString());
}

TOperand IsNonText(TFunctionCall& c) {
    return TCellValue::FromBool(!c.Scalar(0).IsString());
}

TOperand IsNumber(TFunctionCall& c) {
    return TCellValue::FromBool(c.Scalar(0).IsNumber());
}

TOperand IsBlank(TFunctionCall& c) {
    return TCellValue::FromBool(c.Scalar(0).IsEmpty());
}

TOperand IsLogical(TFunctionCall& c) {
    return TCellValue::FromBool(c.Scalar(0).IsBool());
}

TOperand IsRef(TFunctionCall& c) {
    return TCellValue::FromBool(c.Args[0].IsRef());
}

// N: a number as it is, TRUE as 1, an error as it is, anything else 0; a reference gives its
// first cell.
TOperand N(TFunctionCall& c) {
    TCellValue v = FirstValue(c, 0);
    if (v.IsNumber() || v.IsError())
        return v;
    return TCellValue::FromNumber(v.IsBool() ? v.Number : 0);
}

// T: a text as it is, an error as it is, anything else "".
TOperand T(TFunctionCall& c) {
    TCellValue v = FirstValue(c, 0);
    if (v.IsString() || v.IsError())
        return v;
    return TCellValue::FromString("");
}

TOperand Na(TFunctionCall&) {
    return Err(TErrorCode::NA);
}

TOperand ErrorType(TFunctionCall& c) {
    TCellValue v = c.Scalar(0);
    if (!v.IsError())
        return Err(TErrorCode::NA);
    switch (v.Error) {
    case TErrorCode::Null:
        return TCellValue::FromNumber(1);
    case TErrorCode::Div0:
        return TCellValue::FromNumber(2);
    case TErrorCode::Value:
        return TCellValue::FromNumber(3);
    case TErrorCode::Ref:
        return TCellValue::FromNumber(4);
    case TErrorCode::Name:
        return TCellValue::FromNumber(5);
    case TErrorCode::Num:
        return TCellValue::FromNumber(6);
    default:
        return TCellValue::FromNumber(7);
    }
}

// TYPE: 1 number (and empty), 2 text, 4 boolean, 16 error, 64 array.
TOperand Type(TFunctionCall& c) {
    const TOperand& arg = c.Args[0];
    if (arg.IsArray())
        return TCellValue::FromNumber(64);
    TCellValue v = c.Scalar(0);
    switch (v.Kind) {
    case TValueKind::String:
        return TCellValue::FromNumber(2);
    case TValueKind::Boolean:
        return TCellValue::FromNumber(4);
    case TValueKind::Error:
        return TCellValue::FromNumber(16);
    default:
        return TCellValue::FromNumber(1);
    }
}

// CELL(info, reference): about the top-left cell of the reference, or of the formula's own
// cell when it is left out.
TOperand Cell(TFunctionCall& c) {
    std::string info;
    TCellValue error;
    if (!ArgText(c, 0, info, error))
        return error;
    int sheet = c.In.Sheet(), col = c.In.Col(), row = c.In.Row();
    if (c.Count > 1 && !c.Missing(1)) {
        const TOperand& ref = c.Args[1];
        if (!ref.IsRef())
            return ref.Val.IsError() ? ref.Val : Err(TErrorCode::Value);
        sheet = ref.Ref.Sheet;
        col = ref.Ref.Area.Left;
        row = ref.Ref.Area.Top;
        c.In.PrepareRead(ref);
    }
    const sheet::TSheet& page = c.In.Book().GetSheet(sheet);
    TCellValue value = page.GetValue(col, row);
    if (rtl::SameText(info, "address"))
        return TCellValue::FromString(
            AddressText(row, col, 1, true, sheet == c.In.Sheet() ? "" : page.Caption()));
    if (rtl::SameText(info, "row"))
        return TCellValue::FromNumber(row + 1);
    if (rtl::SameText(info, "col"))
        return TCellValue::FromNumber(col + 1);
    if (rtl::SameText(info, "contents"))
        return value;
    if (rtl::SameText(info, "type"))
        return TCellValue::FromString(value.IsEmpty() ? "b" : value.IsString() ? "l" : "v");
    if (rtl::SameText(info, "protect"))
        return TCellValue::FromNumber(page.Locked(col, row) ? 1 : 0);
    if (rtl::SameText(info, "format")) {
        const TStyle& style = page.CellStyle(col, row);
        return TCellValue::FromString(FormatCode(style.FormatString.empty()
                                                     ? BuiltinFormatString(style.FormatIndex)
                                                     : style.FormatString));
    }
    return Err(TErrorCode::Value);
}

} // namespace vexa::sheet::functions
