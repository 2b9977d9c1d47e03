// The form's XML: the lines of the XML sheet between its markers, with the skip markers
// applied, written in GBK. The lines are what the cells show, computed on the real values; the
// characters that cell values contribute to a line are data and are escaped when the line is
// written, while the text of the XML sheet and of the formulas (the markup) stays as it is. So a
// taxpayer name such as "甲&乙<公司>" cannot break the declaration file, LEN and comparisons
// see the name itself, and markup that a form sheet composes with a formula keeps working.
#include "engine/unitVexaTemplate.h"

#include "core/xml/XUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/FormulaInterpreter.h"
#include "platform/spreadsheet/FunctionTable.h"
#include "platform/spreadsheet/NumberFormat.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace vexa {

namespace {

// The characters that XML escapes.
constexpr std::string_view Escapable = "&<>\"'";

bool NeedsEscape(std::string_view text) {
    return text.find_first_of(Escapable) != std::string_view::npos;
}

// A value and, for a text, which of its bytes came from cell values (data, 1) and which from
// the text of a formula or of the XML sheet (markup, 0).
struct TMarkedValue {
    sheet::TCellValue Value;
    std::string Data; // one flag a byte of Value's text; empty for other values

    static TMarkedValue Of(sheet::TCellValue value, bool data) {
        TMarkedValue v{std::move(value), {}};
        if (v.Value.IsString())
            v.Data.assign(v.Value.Text.size(), data ? 1 : 0);
        return v;
    }
    // The text a concatenation takes and its flags (numbers and the like are markup).
    std::string Text() const { return sheet::ValueToText(Value); }
    std::string Flags() const { return Value.IsString() ? Data : std::string(Text().size(), 0); }
    bool HasData() const { return Data.find('\1') != std::string::npos; }
};

// The bytes of Text with their flags, escaping the data bytes.
std::string EscapeData(const std::string& text, const std::string& flags) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t end = i;
        while (end < text.size() && flags[end] == flags[i])
            ++end;
        const std::string_view run(text.data() + i, end - i);
        out += flags[i] ? EncodeHtmlString(run) : std::string(run);
        i = end;
    }
    return out;
}

size_t DataCount(const std::string& flags) {
    return static_cast<size_t>(std::count(flags.begin(), flags.end(), '\1'));
}

// Where each byte of Part comes from in Whole, when Part is a piece or an ordered selection of
// Whole's bytes (LEFT, MID, TRIM); empty when it is neither.
std::string AlignedFlags(const std::string& part, const std::string& whole,
                         const std::string& flags) {
    if (const size_t at = whole.find(part); at != std::string::npos)
        return flags.substr(at, part.size());
    std::string aligned;
    size_t j = 0;
    for (char c : part) {
        while (j < whole.size() && whole[j] != c)
            ++j;
        if (j == whole.size())
            return {};
        aligned += flags[j++];
    }
    return aligned;
}

// The sheet a reference token reads, resolved against the page the formula lives on.
int TokenSheet(const sheet::TToken& token, int ownSheet) {
    return token.Sheet == sheet::OwnSheet ? ownSheet : token.Sheet;
}

// Functions whose result reads cells that no operand of theirs names.
bool ReadsUnnamedCells(const sheet::TToken& token) {
    if (token.Kind != sheet::TTokenKind::Function || token.Function >= sheet::FunctionCount())
        return false;
    const std::string_view name = sheet::FunctionAt(token.Function).Name;
    return name == "INDIRECT" || name == "OFFSET";
}

// Follows which characters of the XML sheet's texts came from cell values: every formula on
// the way (on the XML sheet and on the form's sheets) is taken apart and each part evaluated
// on the real values by the workbook's own interpreter; texts of formulas and of the XML
// sheet are markup, entered values of the form's sheets are data.
class TTextOrigins {
public:
    TTextOrigins(const sheet::TWorkbook& book, int xmlSheet) : book_(book), xmlSheet_(xmlSheet) {}

    // The display text of a cell of the XML sheet, trimmed, with its data escaped.
    std::string EscapedDisplayText(const sheet::TSheet& sheet, int col, int row) {
        const std::string shown = rtl::Trim(sheet.DisplayText(col, row));
        if (!NeedsEscape(shown))
            return shown;
        const TMarkedValue value = CellValue(sheet.Index(), col, row);
        if (!value.Value.IsString())
            return shown; // a number or a truth value: the format's own text is markup
        const std::string& text = value.Value.Text;
        if (const size_t at = text.find(shown); at != std::string::npos)
            return EscapeData(shown, value.Data.substr(at, shown.size()));
        // A text format that adds its own literals around the value.
        if (const size_t at = shown.find(text); at != std::string::npos)
            return EscapeData(shown, std::string(at, 0) + value.Data +
                                         std::string(shown.size() - at - text.size(), 0));
        return EncodeHtmlString(shown);
    }

private:
    using TKey = std::tuple<int, int, int>;

    // One formula taken apart: for each token the position of its first token (where its
    // operands start) and its operands.
    struct TTree {
        const sheet::TFormula& Formula;
        std::vector<size_t> Start;
        std::vector<std::vector<size_t>> Operands;
    };

    // A cell's value with the origin of its characters.
    TMarkedValue CellValue(int sheetIndex, int col, int row) {
        if (sheetIndex < 0 || sheetIndex >= book_.SheetCount())
            return TMarkedValue::Of(sheet::TCellValue::FromError(sheet::TErrorCode::Ref), false);
        const sheet::TSheet& sheet = book_.GetSheet(sheetIndex);
        sheet::TCellValue value = sheet.GetValue(col, row);
        if (!value.IsString())
            return TMarkedValue::Of(std::move(value), false);
        const sheet::TFormula* formula = sheet.GetFormula(col, row);
        if (!formula)
            return TMarkedValue::Of(std::move(value), sheetIndex != xmlSheet_);
        const TKey key{sheetIndex, col, row};
        if (const auto known = cells_.find(key); known != cells_.end())
            return known->second;
        // A formula met again on its own way, or one too deep to follow, is taken as data.
        if (sheet.ArrayFormulaAt(col, row) || depth_ >= MaxDepth || !following_.emplace(key).second)
            return TMarkedValue::Of(std::move(value), true);
        ++depth_;
        TMarkedValue result = FormulaValue(*formula, sheetIndex, col, row);
        --depth_;
        following_.erase(key);
        // What the parts give must be what the cell holds; anything else is taken as data.
        if (!result.Value.IsString() || result.Value.Text != value.Text)
            result = TMarkedValue::Of(std::move(value), true);
        cells_[key] = result;
        return result;
    }

    TMarkedValue FormulaValue(const sheet::TFormula& formula, int sheet, int col, int row) {
        TTree tree{formula, {}, {}};
        std::vector<size_t> stack;
        for (size_t i = 0; i < formula.Tokens.size(); ++i) {
            const int arity = sheet::Arity(formula.Tokens[i]);
            if (stack.size() < static_cast<size_t>(arity))
                return TMarkedValue::Of(sheet::TCellValue::FromError(sheet::TErrorCode::Value),
                                        true);
            std::vector<size_t> operands(stack.end() - arity, stack.end());
            stack.resize(stack.size() - arity);
            tree.Start.push_back(operands.empty() ? i : tree.Start[operands.front()]);
            tree.Operands.push_back(std::move(operands));
            stack.push_back(i);
        }
        if (stack.size() != 1)
            return TMarkedValue::Of(sheet::TCellValue::FromError(sheet::TErrorCode::Value), true);
        sheet::TInterpreter interpreter(book_, sheet, col, row);
        return Node(tree, stack.back(), interpreter);
    }

    // The value of one token of a formula with its operands, and the origin of its text.
    TMarkedValue Node(const TTree& tree, size_t i, sheet::TInterpreter& in) {
        using K = sheet::TTokenKind;
        const sheet::TToken& t = tree.Formula.Tokens[i];
        switch (t.Kind) {
        case K::String:
            return TMarkedValue::Of(sheet::TCellValue::FromString(t.Text), false);
        case K::Ref:
            if (!t.Invalid && !t.Is3D())
                return CellValue(TokenSheet(t, in.Sheet()), t.First.Col, t.First.Row);
            break;
        case K::Paren:
        case K::Plus:
            return Node(tree, tree.Operands[i][0], in);
        case K::Concat:
            return Concatenation(Node(tree, tree.Operands[i][0], in),
                                 Node(tree, tree.Operands[i][1], in));
        default:
            break;
        }
        sheet::TCellValue value = Evaluate(tree, i, in);
        if (!value.IsString())
            return TMarkedValue::Of(std::move(value), false);
        if (t.Kind == K::Function)
            return FunctionResult(tree, i, in, std::move(value));
        return TMarkedValue::Of(std::move(value), CarriesData(tree, i, in));
    }

    static TMarkedValue Concatenation(const TMarkedValue& a, const TMarkedValue& b) {
        if (a.Value.IsError())
            return a;
        if (b.Value.IsError())
            return b;
        TMarkedValue v;
        v.Value = sheet::TCellValue::FromString(a.Text() + b.Text());
        v.Data = a.Flags() + b.Flags();
        return v;
    }

    // A function's text result: the origin of its characters from the operand it was taken
    // from (IF, CHOOSE, LEFT, MID, TRIM, UPPER ...), from all of them when it joins them, or
    // else as a whole: data when any operand reads cell values.
    TMarkedValue FunctionResult(const TTree& tree, size_t i, sheet::TInterpreter& in,
                                sheet::TCellValue value) {
        std::vector<TMarkedValue> operands;
        for (size_t operand : tree.Operands[i])
            operands.push_back(Node(tree, operand, in));
        TMarkedValue v{std::move(value), {}};
        const std::string& text = v.Value.Text;
        std::string joined, joinedFlags;
        for (const TMarkedValue& operand : operands) {
            joined += operand.Text();
            joinedFlags += operand.Flags();
        }
        if (joined == text) {
            v.Data = std::move(joinedFlags);
            return v;
        }
        // Where several operands could be the source (IF(x="&","&",x)), the one that marks the
        // most data wins: escaping a character too many is safer than one too few.
        std::string best;
        bool found = false;
        for (const TMarkedValue& operand : operands) {
            if (!operand.Value.IsString())
                continue;
            std::string flags = AlignedFlags(text, operand.Value.Text, operand.Data);
            if (flags.empty() && operand.Value.Text.size() == text.size())
                flags = operand.Data; // the same characters in another case
            if (flags.size() != text.size())
                continue;
            if (!found || DataCount(flags) > DataCount(best))
                best = std::move(flags);
            found = true;
        }
        if (found)
            v.Data = std::move(best);
        else
            v.Data.assign(text.size(), CarriesData(tree, i, in) ? 1 : 0);
        return v;
    }

    // True when the part of the formula at token I reads cell values.
    bool CarriesData(const TTree& tree, size_t i, sheet::TInterpreter& in) {
        using K = sheet::TTokenKind;
        for (size_t j = tree.Start[i]; j <= i; ++j) {
            const sheet::TToken& t = tree.Formula.Tokens[j];
            if (t.Kind == K::Name || ReadsUnnamedCells(t))
                return true;
            if ((t.Kind != K::Ref && t.Kind != K::Area) || t.Invalid)
                continue;
            const int sheet = TokenSheet(t, in.Sheet());
            if (t.Is3D() || sheet != xmlSheet_)
                return true;
            const sheet::TCellRef& last = t.Kind == K::Area ? t.Last : t.First;
            for (int r = std::min(t.First.Row, last.Row); r <= std::max(t.First.Row, last.Row); ++r)
                for (int c = std::min(t.First.Col, last.Col); c <= std::max(t.First.Col, last.Col);
                     ++c)
                    if (CellValue(sheet, c, r).HasData())
                        return true;
        }
        return false;
    }

    // The value of the part of the formula at token I, as its consumer sees it.
    sheet::TCellValue Evaluate(const TTree& tree, size_t i, sheet::TInterpreter& in) {
        sheet::TFormula part;
        part.Tokens.assign(tree.Formula.Tokens.begin() + static_cast<long>(tree.Start[i]),
                           tree.Formula.Tokens.begin() + static_cast<long>(i) + 1);
        sheet::TCellValue value = in.Run(part);
        if (!value.IsNumber() || value.Number != 0)
            return value;
        // Run gives 0 for an empty result; joined to "" it shows whether the part was empty.
        sheet::TToken empty;
        empty.Kind = sheet::TTokenKind::String;
        sheet::TToken join;
        join.Kind = sheet::TTokenKind::Concat;
        part.Tokens.push_back(empty);
        part.Tokens.push_back(join);
        const sheet::TCellValue text = in.Run(part);
        return text.IsString() && text.Text.empty() ? sheet::TCellValue::Empty() : value;
    }

    // Formulas are followed this deep through the cells they read.
    static constexpr int MaxDepth = 64;

    const sheet::TWorkbook& book_;
    const int xmlSheet_;
    std::map<TKey, TMarkedValue> cells_;
    std::set<TKey> following_;
    int depth_ = 0;
};

// A character that an XML 1.0 document cannot hold, even escaped.
bool IsForbiddenControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// The line in GBK; false when GBK cannot hold one of its characters.
bool ToGbk(const std::string& line, std::string& gbk) {
    thread_local rtl::TIconv converter("GBK", "UTF-8");
    converter.Reset();
    gbk.clear();
    const char* in = line.data();
    size_t left = line.size();
    converter.Run(in, left, gbk);
    return left == 0;
}

bool Encodable(const std::string& text) {
    std::string gbk;
    if (!ToGbk(text, gbk))
        return false;
    for (char c : text)
        if (IsForbiddenControl(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// True for a token that reads one cell of another page than the XML sheet.
bool IsDataReference(const sheet::TToken& token, int xmlSheet) {
    return token.Kind == sheet::TTokenKind::Ref && !token.Invalid &&
           TokenSheet(token, xmlSheet) != xmlSheet;
}

} // namespace

std::string TVexaTemplate::UnencodableSource(const sheet::TSheet& sheet, int row) const {
    const int columns = static_cast<int>(sheet.RowList()[row].Cells.size());
    for (int col = 0; col < columns; ++col)
        if (const sheet::TFormula* formula = sheet.GetFormula(col, row))
            for (const sheet::TToken& token : formula->Tokens) {
                if (!IsDataReference(token, sheet.Index()))
                    continue;
                const sheet::TSheet& source = sheet.Book().GetSheet(token.Sheet);
                const sheet::TCellValue v = source.GetValue(token.First.Col, token.First.Row);
                if (v.IsString() && !Encodable(v.Text))
                    return source.Caption() + "!" +
                           sheet::CellName(token.First.Col, token.First.Row);
            }
    return "the line";
}

namespace {

// The line of a row: the display texts of its cells from column A, each trimmed, joined.
std::string LineOfRow(const sheet::TSheet& sheet, int row, TTextOrigins& origins) {
    std::string line;
    if (row >= sheet.RowCount())
        return line;
    const int columns = static_cast<int>(sheet.RowList()[row].Cells.size());
    for (int col = 0; col < columns; ++col) {
        const sheet::detail::TCellData* cell = sheet.FindCell(col, row);
        if (cell && !cell->IsBlank())
            line += origins.EscapedDisplayText(sheet, col, row);
    }
    return line;
}

} // namespace

std::vector<std::string> TVexaTemplate::XmlLines(sheet::TWorkbook& book, int sheetIndex) {
    const sheet::TSheet& sheet =
        book.GetSheet(sheetIndex >= 0 ? sheetIndex : GetDataXmlSheetIndex());
    TTextOrigins origins(book, sheet.Index());
    if (LineOfRow(sheet, 0, origins) != "XML_TEMPLATE")
        throw TVTException(
            rtl::Format("Cannot find a valid XML template in the workbook: %s", {sheet.Caption()}));
    std::vector<std::string> lines;
    bool skipping = false;
    for (int row = 1; row < sheet.RowCount();) {
        const std::string line = LineOfRow(sheet, row, origins);
        if (line == "XML_TEMPLATE_END")
            break;
        if (skipping) {
            skipping = line.find("<!--SKIP_SECTION_END-->") == std::string::npos;
            ++row;
        } else if (line.find("<!--SKIP_SECTION_BEGIN-->") != std::string::npos) {
            skipping = true;
            ++row;
        } else if (line.rfind("<!--SKIP_", 0) == 0) {
            const auto end = line.find("_ROWS-->");
            const int n = end == std::string::npos || end < 9
                              ? 0
                              : rtl::StrToIntDef(line.substr(9, end - 9), 0);
            row += std::max(n, 0) + 1;
        } else {
            if (!line.empty() && line.rfind(":=", 0) != 0) {
                if (!Encodable(line))
                    throw TVTException(rtl::Format(
                        "XML sheet %s, row %d: %s holds a character that GBK or XML cannot hold",
                        {sheet.Caption(), row + 1, UnencodableSource(sheet, row)}));
                lines.push_back(line);
            }
            ++row;
        }
    }
    return lines;
}

std::string TVexaTemplate::GetXMLStream(int sheet) {
    std::string stream, gbk;
    for (const std::string& line : XmlLines(Book(), sheet)) {
        ToGbk(line, gbk);
        stream += gbk;
        stream += "\r\n";
    }
    return stream;
}

std::string TVexaTemplate::GetXMLString(int sheet) {
    std::string text;
    for (const std::string& line : XmlLines(Book(), sheet))
        text += line + "\r\n";
    return text;
}

} // namespace vexa
