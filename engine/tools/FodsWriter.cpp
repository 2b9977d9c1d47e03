// A workbook written as a flat OpenDocument spreadsheet, so that LibreOffice can make an .xls
// of the same template: the engine then also opens a template that a peer wrote. Formulas are
// written in the spreadsheet's A1 grammar under the "msoxl:" namespace, which LibreOffice reads.
#include "engine/tools/SampleTemplates.h"

#include "core/xml/XUtils.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Style.h"

#include <cstdio>
#include <map>
#include <tuple>

namespace vexa::samples {

namespace {

// The cell formats that survive the trip: lock, number format, fill, alignment.
using TCellFormat = std::tuple<bool, uint16_t, uint8_t, bool>;

// Reduces a style to the four properties that are written out. Two styles that differ in anything
// else give equal tuples and so share one style in the output. Of the alignments, only Right is
// told apart; the others become false.
TCellFormat FormatOf(const sheet::TStyle& s) {
    return {s.Locked, s.FormatIndex, s.BackgroundColor, s.HAlign == sheet::THorzAlign::Right};
}

// The data styles that CellStyleXml refers to by name: the letter N and the format index, so index
// 4 is N4. An index admitted there needs its entry here, or the cell style would name a data style
// that is not defined.
const char* DataStyles() {
    return R"(<number:number-style style:name="N1"><number:number number:decimal-places="0" number:min-integer-digits="1"/></number:number-style>
<number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-integer-digits="1"/></number:number-style>
<number:number-style style:name="N4"><number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
<number:percentage-style style:name="N10"><number:number number:decimal-places="2" number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>
<number:text-style style:name="N49"><number:text-content/></number:text-style>
)";
}

std::string CellStyleXml(const std::string& name, const TCellFormat& f) {
    const auto& [locked, format, color, right] = f;
    std::string xml = "<style:style style:name=\"" + name + "\" style:family=\"table-cell\"";
    // An index outside this list gets no data style: its number format is dropped, while lock,
    // fill and alignment are still written.
    if (format == 1 || format == 2 || format == 4 || format == 10 || format == 49)
        xml += " style:data-style-name=\"N" + std::to_string(format) + "\"";
    xml += "><style:table-cell-properties style:cell-protect=\"";
    xml += locked ? "protected\"" : "none\"";
    uint32_t rgb = 0;
    if (sheet::PaletteColor(color, rgb)) {
        // Room for the hash sign, six hex digits and the terminating zero: 0xFF gives #0000ff.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%06x", rgb);
        xml += std::string(" fo:background-color=\"") + hex + "\"";
    }
    // Right alignment takes two parts. This attribute has to be added before the properties
    // element is closed; it makes the paragraph alignment below count instead of the one that
    // follows from the value type.
    if (right)
        xml += " style:text-align-source=\"fix\"";
    xml += "/>";
    if (right)
        xml += "<style:paragraph-properties fo:text-align=\"end\"/>";
    return xml + "</style:style>\n";
}

// Turns a zero-based rectangle into an absolute range. Left 0, Top 1, Right 14, Bottom 11 on page
// 控制 gives $'控制'.$A$2:.$O$12; the second corner begins with a bare dot because it lies on the same
// page.
std::string Address(const std::string& caption, const sheet::TRect& r) {
    return "$'" + EncodeHtmlString(caption) + "'.$" + sheet::ColumnLetters(r.Left) + "$" +
           std::to_string(r.Top + 1) + ":.$" + sheet::ColumnLetters(r.Right) + "$" +
           std::to_string(r.Bottom + 1);
}

// Style, formula and value are attributes, so they are appended before the tag is closed, and the
// text comes last. A formula cell carries both its formula and its current value.
std::string CellXml(const sheet::TWorkbook& book, const sheet::TSheet& page, int col, int row,
                    const std::string& style) {
    std::string xml = "<table:table-cell table:style-name=\"" + style + "\"";
    const sheet::TCellValue v = page.GetValue(col, row);
    if (const sheet::TFormula* f = page.GetFormula(col, row))
        xml += " table:formula=\"msoxl:=" + EncodeHtmlString(book.PrintFormula(*f)) + "\"";
    std::string text;
    switch (v.Kind) {
    case sheet::TValueKind::Number:
        xml +=
            " office:value-type=\"float\" office:value=\"" + sheet::NumberToText(v.Number) + "\"";
        text = sheet::NumberToText(v.Number);
        break;
    case sheet::TValueKind::String:
        xml += " office:value-type=\"string\" office:string-value=\"" + EncodeHtmlString(v.Text) +
               "\"";
        text = v.Text;
        break;
    case sheet::TValueKind::Boolean:
        xml += std::string(" office:value-type=\"boolean\" office:boolean-value=\"") +
               (v.Bool() ? "true" : "false") + "\"";
        break;
    default:
        break;
    }
    // A boolean leaves text empty, so it ends as a self-closed element with its value in the
    // attribute alone. An empty string and a cell without a value end the same way.
    if (text.empty())
        return xml + "/>";
    return xml + "><text:p>" + EncodeHtmlString(text) + "</text:p></table:table-cell>";
}

} // namespace

// The pages are written into body first, because visiting the cells is what fills the styles map.
// The header and the styles, which stand ahead of the pages in the document, are put together
// afterwards and body is appended at the end.
std::string WorkbookToFods(const sheet::TWorkbook& book) {
    std::map<TCellFormat, std::string> styles;
    auto styleName = [&](const sheet::TStyle& s) {
        const TCellFormat f = FormatOf(s);
        auto it = styles.find(f);
        // A format met for the first time gets the next name. The size is read before the
        // insertion, so the first is ce1 and the second ce2.
        if (it == styles.end())
            it = styles.emplace(f, "ce" + std::to_string(styles.size() + 1)).first;
        return it->second;
    };
    std::string body;
    for (int p = 0; p < book.SheetCount(); ++p) {
        const sheet::TSheet& page = book.GetSheet(p);
        body += "<table:table table:name=\"" + EncodeHtmlString(page.Caption()) + "\"";
        if (!page.Visible())
            body += " table:style-name=\"taHidden\"";
        if (page.Protected())
            body += " table:protected=\"true\"";
        body += ">\n";
        const int columns = std::max(1, page.ColumnCount());
        for (int c = 0; c < columns; ++c)
            body += page.ColumnHidden(c) ? "<table:table-column table:visibility=\"collapse\"/>"
                                         : "<table:table-column/>";
        body += "\n";
        for (int r = 0; r < page.RowCount(); ++r) {
            body += page.RowHidden(r) ? "<table:table-row table:visibility=\"collapse\">"
                                      : "<table:table-row>";
            // Rows may hold different numbers of cells, so each is written to its own length. A
            // row without cells still gets one, since a row element needs at least one cell.
            const int cells = static_cast<int>(page.RowList()[r].Cells.size());
            for (int c = 0; c < std::max(cells, 1); ++c)
                body += CellXml(book, page, c, r, styleName(page.CellStyle(c, r)));
            body += "</table:table-row>\n";
        }
        body += "</table:table>\n";
    }
    body += "<table:named-expressions>\n";
    for (const sheet::TDefinedName& name : book.DefinedNames()) {
        const std::string caption = book.GetSheet(name.Sheet).Caption();
        body += "<table:named-range table:name=\"" + EncodeHtmlString(name.Name) +
                "\" table:base-cell-address=\"$'" + EncodeHtmlString(caption) +
                "'.$A$1\" table:cell-range-address=\"" + Address(caption, name.Range) + "\"/>\n";
    }
    body += "</table:named-expressions>\n";

    // The msoxl prefix declared here is the one that CellXml puts before a formula; the two must
    // stay the same.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:msoxl=\"http://schemas.microsoft.com/office/excel/formula\" "
        "office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
        "<office:automatic-styles>\n";
    xml += DataStyles();
    xml += "<style:style style:name=\"taHidden\" style:family=\"table\">"
           "<style:table-properties table:display=\"false\"/></style:style>\n";
    for (const auto& [format, name] : styles)
        xml += CellStyleXml(name, format);
    xml += "</office:automatic-styles>\n<office:body><office:spreadsheet>\n";
    return xml + body + "</office:spreadsheet></office:body></office:document>\n";
}

} // namespace vexa::samples
