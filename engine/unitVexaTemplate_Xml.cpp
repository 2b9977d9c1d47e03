// The form's XML: the lines of the XML sheet between its markers, with the skip markers
// applied, written in GBK. The XML sheet's own texts are the document's markup; the values its
// formulas read from the form's sheets are data and are escaped, so that a taxpayer name such
// as "甲&乙<公司>" cannot break the declaration file.
#include "engine/unitVexaTemplate.h"

#include "core/xml/XUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/FormulaInterpreter.h"
#include "platform/spreadsheet/NumberFormat.h"

namespace vexa {

namespace {

bool NeedsEscape(const std::string& text) {
    return text.find_first_of("&<>\"'") != std::string::npos;
}

// The sheet a reference token reads, resolved against the page the formula lives on.
int TokenSheet(const sheet::TToken& token, int ownSheet) {
    return token.Sheet == sheet::OwnSheet ? ownSheet : token.Sheet;
}

// True for a token that reads one cell of another page than the XML sheet: its value is data.
bool IsDataReference(const sheet::TToken& token, int xmlSheet) {
    return token.Kind == sheet::TTokenKind::Ref && !token.Invalid &&
           TokenSheet(token, xmlSheet) != xmlSheet;
}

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

std::string TVexaTemplate::XmlLineOfRow(const sheet::TSheet& sheet, int row) {
    std::string line;
    if (row >= sheet.RowCount())
        return line;
    const int xmlSheet = sheet.Index();
    const int columns = static_cast<int>(sheet.RowList()[row].Cells.size());
    for (int col = 0; col < columns; ++col) {
        const sheet::detail::TCellData* cell = sheet.FindCell(col, row);
        if (!cell || cell->IsBlank())
            continue;
        const sheet::TFormula* formula = sheet.GetFormula(col, row);
        bool escape = false;
        if (formula)
            for (const sheet::TToken& token : formula->Tokens)
                if (IsDataReference(token, xmlSheet)) {
                    const sheet::TCellValue v = sheet.Book()
                                                    .GetSheet(token.Sheet)
                                                    .GetValue(token.First.Col, token.First.Row);
                    escape = escape || (v.IsString() && NeedsEscape(v.Text));
                }
        if (!escape) {
            line += rtl::Trim(sheet.DisplayText(col, row));
            continue;
        }
        // Evaluate again with every text the formula reads from the form escaped; the
        // literals of the formula (the tags) stay as they are.
        sheet::TFormula copy = *formula;
        for (sheet::TToken& token : copy.Tokens)
            if (IsDataReference(token, xmlSheet)) {
                const sheet::TCellValue v =
                    sheet.Book().GetSheet(token.Sheet).GetValue(token.First.Col, token.First.Row);
                if (!v.IsString())
                    continue;
                sheet::TToken literal;
                literal.Kind = sheet::TTokenKind::String;
                literal.Text = EncodeHtmlString(v.Text);
                token = literal;
            }
        const sheet::TCellValue result =
            sheet::TInterpreter(sheet.Book(), xmlSheet, col, row).Run(copy);
        const sheet::TStyle& style = sheet.CellStyle(col, row);
        line += rtl::Trim(sheet::FormatValue(result, style.FormatIndex, style.FormatString));
    }
    return line;
}

std::vector<std::string> TVexaTemplate::XmlLines(sheet::TWorkbook& book, int sheetIndex) {
    const sheet::TSheet& sheet =
        book.GetSheet(sheetIndex >= 0 ? sheetIndex : GetDataXmlSheetIndex());
    if (XmlLineOfRow(sheet, 0) != "XML_TEMPLATE")
        throw TVTException(
            rtl::Format("Cannot find a valid XML template in the workbook: %s", {sheet.Caption()}));
    std::vector<std::string> lines;
    bool skipping = false;
    for (int row = 1; row < sheet.RowCount();) {
        const std::string line = XmlLineOfRow(sheet, row);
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
