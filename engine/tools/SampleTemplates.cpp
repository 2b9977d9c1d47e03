/*
 * Builds three sample workbooks in memory, saves them as .xls files and makes an enlarged form
 * from the first. Each builder creates its pages in a fixed order, fills them from rows of text,
 * lays out named ranges on a control page and an XML page, and ends by protecting, hiding and
 * recalculating. The page order matters, because control records, names and builders refer to
 * pages by zero-based index. Rows are 1-based in the text helpers, as in cell addresses, but
 * zero-based in direct calls on a sheet such as SetRowHidden. Many formulas and names point at
 * fixed rows, so moving a row means changing what refers to it.
 */
#include "engine/tools/SampleTemplates.h"

#include "engine/unitVexaTemplate.h"
#include "platform/rtl/FileIO.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/xls/Xls.h"

namespace vexa::samples {

namespace {

using sheet::THorzAlign;
using sheet::TSheet;
using sheet::TWorkbook;

// Number formats of the form cells.
constexpr uint16_t Integer = 1, Decimal = 4, Percent = 10, Text = 49;

// Writes one cell as a template author types it: "=..." a formula, a number a number, a
// leading "'" keeps the rest as text (" 1", "=IF([B]...)"), "" leaves the cell empty.
void Put(TSheet& sheet, int col, int row, const std::string& text) {
    // An empty text keeps its place in the row without touching the cell, which is how the lists
    // skip columns: a caption, three empty texts and another caption land in A and E.
    if (text.empty())
        return;
    if (text[0] == '\'')
        sheet.SetString(col, row, text.substr(1));
    else
        sheet.SetText(col, row, text);
}

// Writes cells of one 1-based row from column A.
void Row(TSheet& sheet, int row1, const std::vector<std::string>& cells) {
    for (size_t c = 0; c < cells.size(); ++c)
        Put(sheet, static_cast<int>(c), row1 - 1, cells[c]);
}

// Unlocks input cells and gives them a number format and alignment.
void Input(TSheet& sheet, const std::string& range, uint16_t format = 0,
           THorzAlign align = THorzAlign::General) {
    // Sets all three properties at once, so a later call on an overlapping range replaces the
    // earlier one entirely. The wide range therefore comes first and the exceptions after it, as
    // with B6:E6 and then C6 in MakeTemplateB.
    sheet.ChangeStyle(CellTextToRect(range), [&](sheet::TStyle& s) {
        s.Locked = false;
        s.FormatIndex = format;
        s.HAlign = align;
    });
}

// Changes the number format alone; unlike Input it leaves the lock and the alignment as they are.
void Format(TSheet& sheet, const std::string& range, uint16_t format) {
    sheet.ChangeStyle(CellTextToRect(range), [&](sheet::TStyle& s) { s.FormatIndex = format; });
}

// Column widths in characters. A column of amounts holds what a company declares
// ("-12,345,678.90" and more), which the default width shows as "######"; captions and names
// that the next cell would cut get the room they need.
constexpr int AmountWidth = 16;
// Widths are in 1/256 of a character, so 16 characters become 4096. The column is one capital
// letter, A to Z.
void Widen(TSheet& sheet, char column, int characters) {
    sheet.SetColumnWidth(column - 'A', characters * 256);
}

using TRows = std::vector<std::vector<std::string>>;

// Writes rows from 1-based row First; returns the last row written.
int Lines(TSheet& sheet, int first, const TRows& rows) {
    for (size_t i = 0; i < rows.size(); ++i)
        Row(sheet, first + static_cast<int>(i), rows[i]);
    // The last row is inclusive: 11 rows from row 2 end at row 12. An empty list gives the row
    // before first.
    return first + static_cast<int>(rows.size()) - 1;
}

// A workbook with pages of these captions.
std::unique_ptr<TWorkbook> NewBook(std::initializer_list<const char*> captions) {
    // Pages get their indexes in the order of the captions, starting at 0.
    auto book = std::make_unique<TWorkbook>();
    for (const char* caption : captions)
        book->AddSheet(caption);
    return book;
}

// Writes a control range from 1-based row First on the control sheet and names it over
// columns A to O.
int Control(TWorkbook& book, TSheet& ctl, const std::string& name, int first, const TRows& rows) {
    // The name covers exactly the rows written: 11 rows from row 2 become A2:O12. Callers choose
    // the start rows by hand, so a range that grows must still end before the next one begins.
    const int last = Lines(ctl, first, rows);
    book.AddDefinedName(name, ctl.Index(), {0, first - 1, 14, last - 1});
    return last;
}

// Names cells that are filled separately, unlike Control, which writes and names in one step. The
// sheet is a zero-based page index, the range is A1 text.
void Name(TWorkbook& book, const std::string& name, int sheet, const std::string& range) {
    book.AddDefinedName(name, sheet, CellTextToRect(range));
}

// Pages that only the engine reads are hidden; form pages are protected.
void FinishPages(TWorkbook& book, std::initializer_list<int> formPages,
                 std::initializer_list<int> hiddenPages) {
    // A page may stand in both lists and is then protected and hidden. The recalculation comes
    // last so that formulas see cells which were filled after them, such as links from the first
    // page to the control page; call this when all cells are written.
    for (int p : formPages)
        book.GetSheet(p).SetProtected(true);
    for (int p : hiddenPages)
        book.GetSheet(p).SetVisibility(sheet::TSheetVisibility::Hidden);
    book.Recalculate();
}

} // namespace

// ---- A: the quarterly return ---------------------------------------------------------------

std::unique_ptr<TWorkbook> MakeTemplateA() {
    // Data runs from the control page to the main page, where the taxpayer and the period are
    // linked in, and from the main page's inputs to the XML page. The tick in D18 runs the other
    // way: control formulas read it to set the records of the schedule.
    auto book = NewBook({"主表", "附表一", "控制", "XML"});
    TSheet &main = book->GetSheet(0), &schedule = book->GetSheet(1), &ctl = book->GetSheet(2);

    Row(main, 1, {"企业所得税月（季）度预缴纳税申报表"});
    // Text cells read their sources joined to "": an empty source shows nothing, not 0.
    Row(main, 3, {"纳税人识别号", "=控制!C3&\"\"", "所属期起", "=控制!C5&\"\""});
    // These links depend on the record order of CR_BIZ_PROPERTY, which starts at row 2: C3 is the
    // taxpayer ID, C4 the full name, C5 and C6 the start and end of the period. A record inserted
    // above them would shift the values.
    Row(main, 4, {"纳税人名称", "=控制!C4&\"\"", "所属期止", "=控制!C6&\"\""});
    Row(main, 6, {"项目", "", "", "", "本期金额"});
    const char* items[] = {"营业收入",   "营业成本", "利润总额", "特定业务应纳税所得额",
                           "不征税收入", "免税收入"};
    // Six captions fill rows 7 to 12, the same rows as the input range E7:E12 and the sum below.
    for (int i = 0; i < 6; ++i)
        Row(main, 7 + i, {items[i]});
    Input(main, "E7:E12", Decimal);
    // H13 repeats the total of E13. Its column, index 7, is hidden below, and the CR_CELL_CONTROL
    // record for E13 names H13.
    Row(main, 13, {"合计", "", "", "", "=SUM(E7:E12)", "", "", "=SUM(E7:E12)"});
    Format(main, "E13", Decimal);
    main.SetColumnHidden(7, true);
    Widen(main, 'A', 20); // "法定代表人身份证号"
    Widen(main, 'B', 24); // the taxpayer's name and ID
    Widen(main, 'D', 12); // the period's dates
    Widen(main, 'E', AmountWidth);
    Row(main, 14, {"从业人数"});
    Input(main, "E14", Integer);
    Row(main, 15, {"适用税率"});
    Input(main, "E15", Percent);
    Row(main, 16, {"其他数值"});
    Input(main, "E16", 0, THorzAlign::Right);
    // D18 holds the tick that the control formulas compare with, so the sample starts with the
    // condition met.
    Row(main, 18, {"小型微利企业", "是/否", "", "√"});
    Row(main, 20, {"成立年度", "2020"});
    Row(main, 21, {"所属行业"});
    Input(main, "B21:C21");
    Row(main, 22, {"填表说明", "点击查看填表说明"});
    Row(main, 25, {"法定代表人身份证号"});
    Input(main, "B25", Text);

    Row(schedule, 1, {"附表一 减免所得税优惠明细表"});
    Row(schedule, 4, {"行次", "项目", "本年累计", "上年同期", "备注", "代码"});
    // Zero-based 4 to 8 are rows 5 to 9, the block A5:F9 of CR_CELL_CONTROL. The heading in row 4
    // stays visible.
    for (int r = 4; r <= 8; ++r)
        schedule.SetRowHidden(r, true);

    Row(ctl, 1, {"业务属性"});
    // Column C holds the values that the main page links to. The record FORM.MSG.SR_RSLT falls on
    // row 10, so it is the C10 that FORM.MSG.SR_STOP tests below.
    Control(*book, ctl, "CR_BIZ_PROPERTY", 2,
            {{"", "System.CurrentDate.1", "", "1", "1"},
             {"", "Account.TaxPayerID.1", "", "2", "2"},
             {"", "Account.FullName.1", "", "2", "2"},
             {"", "System.BizDateBegin.1", "", "1", "0"},
             {"", "System.BizDateEnd.1", "", "1", "0"},
             {"", "HY.JBXX.HYDM", "", "3", "2"},
             {"", "HOST.XWQY", "", "8", "2"},
             {"", "FORM.MSG.SR", "1", "0", "4"},
             {"", "FORM.MSG.SR_RSLT", "", "0", "4"},
             {"", "Account.TaxPayerPWD.1", "", "2", "2"},
             {"", "TAX.ENCRYPTPSW", "", "7", "2"}});
    // FORM.DataXmlSheetIndex is 3, the index of the XML page. FORM.MSG.SR turns to "1" only above
    // one million: a total of exactly 1000000 still gives "0".
    Control(*book, ctl, "CR_FORM_PROPERTY", 14,
            {{"", "FORM.CANSUBMIT", "1", "0", "4"},
             {"", "FORM.DataXmlSheetIndex", "3", "0", "4"},
             {"", "FORM.ExportFileNamePattern", "A_%s_%s", "0", "4"},
             {"", "FORM.CELLCTRLREFRESH", "1", "0", "4"},
             {"", "FORM.ENABLESHEETREFRESH", "1", "0", "4"},
             {"", "FORM.MSG.SR", "=IF(主表!E13>1000000,\"1\",\"0\")", "10", "4",
              "营业收入合计超过一百万元，请确认是否正确。"},
             {"", "FORM.MSG.SR_STOP", "=IF(控制!C10=2,\"1\",\"0\")", "0", "4"},
             {"", "FORM.MSG.SR_TSXX", "请同时核对附表一。", "0", "4"},
             {"", "FORM.EDITEDCELLIST", "", "0", "4"},
             {"", "FORM.MSG.AMOUNT", "", "9", "4", "金额已变化。"}});
    // The second column repeats each page's index, so it has to follow the caption order given to
    // NewBook. For 附表一 the third column is a formula, which gives "0" while D18 is ticked and "1"
    // otherwise.
    Control(*book, ctl, "CR_SHEET_CONTROL", 25,
            {{"主表", "0", "1", "P", "100", "1", "", "-1", "", "0", "A_main.xml"},
             {"附表一", "1", "=IF(主表!D18=\"√\",\"0\",\"1\")", "P", "90", "1", "附表一（打印）",
              "-1", "", "0", "", "", "R1", "0", "0"},
             {"控制", "2", "0", "L", "100", "0", "", "-1"},
             {"XML", "3", "0", "L", "abc", "0", "", "-1"}});
    // Used for two columns of the A5:F9 record, so both change together with the tick: "0" when
    // D18 is ticked, "1" when it is not.
    const std::string scheduleOn = "=IF(主表!D18=\"√\",\"0\",\"1\")";
    // In the record for B20, Put strips the apostrophe and stores the text " 1" with its leading
    // space, where a plain 1 would become a number.
    Control(*book, ctl, "CR_CELL_CONTROL", 30,
            {{"", "0", "E7:E12", "1", "", "XSWS=4"},
             {"", "0", "E13", "3", "", "", "H13", "1"},
             {"", "0", "E14", "1", "", "XSWS=1"},
             {"", "0", "E15", "1", "", "XSWS=10"},
             {"", "0", "E16", "1"},
             {"", "1", "A5:F9", scheduleOn, scheduleOn,
              "=IF(主表!D18=\"√\",\"RelateDefaultValueEx=Blank\",\"\")"},
             {"", "0", "B20", "' 1"},
             {"", "0", "B21:C21", "1"},
             {"", "0", "B25", "1"}});
    Control(*book, ctl, "CR_CELL_HINT", 40,
            {{"", "0", "E7", "营业收入按会计制度规定填写。", "0", "1", "营业收入"},
             {"", "0", "B3:D4", "纳税人信息由系统带出。", "0", "0"}});
    // C18 and D18 are two boxes of the same group XW; D18 is the one that starts ticked.
    Control(*book, ctl, "CR_CHECKBOX", 43,
            {{"", "0", "C18", "XW", "√", ""}, {"", "0", "D18", "XW", "√", ""}});
    // Both records name the same cell B20, with different date patterns.
    Control(*book, ctl, "CR_DATE", 46, {{"", "0", "B20", "yyyy"}, {"", "0", "B20", "yyyymmdd"}});
    Control(*book, ctl, "CR_LISTVALUE", 49, {{"", "0", "B21", "C21", "HY", "", "0", "2"}});
    Control(*book, ctl, "CR_HYPERLINK", 51, {{"", "0", "B22"}});
    // A rule formula gives 1 when the rule holds and 0 when it is broken: 300 employees pass, 301
    // do not. The ID rule instead builds a text, ValidatePID, a comma and the content of B25. The
    // last rule has an empty formula, and Put leaves that cell empty.
    Control(*book, ctl, "CR_VALIDATION_RULE", 53,
            {{"合计", "0", "E13", "=IF(主表!E13>=0,1,0)", "营业收入合计",
              "营业收入合计不能为负数。", "1"},
             {"从业人数", "0", "E14", "=IF(主表!E14<=300,1,0)", "从业人数",
              "从业人数超过300人，不符合小型微利企业条件。", "0"},
             {"身份证", "0", "B25", "=\"ValidatePID,\"&主表!B25", "法定代表人身份证号",
              "法定代表人身份证号码不正确。", "1"},
             {"空规则", "0", "E7", "", "营业收入", "未填写。", "1"}});
    Control(
        *book, ctl, "CR_REQ_XML_PRE_SUB", 58,
        {{"1", "0"}, {"<request>"}, {"<nsrsbh>", "=主表!B3&\"\"", "</nsrsbh>"}, {"</request>"}});

    // An element is spread over three columns: opening tag in A, value in B, closing tag in C.
    // Values joined to "" stay text, so an empty source gives an empty element, while the amounts
    // are plain references and give 0. The comment rows with SKIP markers, the row :=x, which is
    // text because it does not begin with an equals sign, and the row after XML_TEMPLATE_END are
    // there as special cases.
    Lines(book->GetSheet(3), 1,
          {{"XML_TEMPLATE"},
           {"<?xml version=\"1.0\" encoding=\"GBK\"?>"},
           {"<taxML>"},
           {"<nsrsbh>", "=主表!B3&\"\"", "</nsrsbh>"},
           {"<nsrmc>", "=主表!B4&\"\"", "</nsrmc>"},
           {"<skssqq>", "=主表!D3&\"\"", "</skssqq>"},
           {" <yysr>", "=主表!E7", "</yysr> "},
           {"<hj>", "=主表!E13", "</hj>"},
           {"<!--SKIP_1_ROWS-->"},
           {"<debug/>"},
           {":=x"},
           {"<!--SKIP_SECTION_BEGIN-->"},
           {"<x/>"},
           {"<!--SKIP_SECTION_END-->"},
           {"</taxML>"},
           {"XML_TEMPLATE_END"},
           {"<after/>"}});

    // Page 1 is protected and hidden at once. That matches its formula in CR_SHEET_CONTROL, which
    // gives "0" while D18 is ticked.
    FinishPages(*book, {0, 1}, {1, 2, 3});
    return book;
}

// ---- B: the related-party schedule ----------------------------------------------------------

std::unique_ptr<TWorkbook> MakeTemplateB() {
    // Built around row blocks. DR_1 and DR_2 on the first page and DR_3 on the second name the
    // cells, DRXML_1 to DRXML_3 name the matching rows of the XML page, and the CR_DRXML records
    // tie each pair together.
    auto book = NewBook({"关联方", "交易明细", "控制", "XML"});
    TSheet &parties = book->GetSheet(0), &deals = book->GetSheet(1), &ctl = book->GetSheet(2);

    Row(parties, 1, {"关联关系表"});
    // B2 holds a text pattern with two %s places. The CR_DRXML record for DR_3 refers to it as
    // 关联方!B2, and the XML page shows the filled form with 交易明细 and row 5.
    Row(parties, 2, {"", "<gljy sheet=\"%s\" row=\"%s\"/>"});
    Row(parties, 3, {"纳税人识别号", "", "申报日期", ""});
    Input(parties, "B3", Text);
    Input(parties, "D3", Text);
    Row(parties, 5, {"序号", "名称", "证件号码", "关联类型", "类型代码", "金额", "境外", "日期"});
    // Rows 6 and 7 get the same formula pattern and input cells, so the model row matches the
    // first party. Each formula in A reads B of its own row.
    for (int row : {6, 7}) {
        Row(parties, row, {"=LEN(B" + std::to_string(row) + ")"});
        const std::string r = std::to_string(row);
        Input(parties, "B" + r + ":E" + r);
        Input(parties, "C" + r, Text);
        Input(parties, "F" + r, Decimal);
        Input(parties, "H" + r, Text);
    }
    Widen(parties, 'B', 24); // a party's name
    Widen(parties, 'C', 20); // its ID number
    Widen(parties, 'F', AmountWidth);
    // Row 7 (index 6), right under the block DR_1 (row 6), is the hidden model row that added
    // rows copy; row 6 is the block's first party.
    parties.SetRowHidden(6, true);
    Name(*book, "DR_1", 0, "A6:H6");
    Row(parties, 9, {"其他说明"});
    Input(parties, "B10:F11");
    Name(*book, "DR_2", 0, "A10:F11");

    Row(deals, 1, {"关联交易明细表"});
    Row(deals, 4, {"序号", "关联方名称", "证件号码", "交易金额"});
    Row(deals, 5, {"=LEN(B5)"});
    Input(deals, "B5:C5");
    Input(deals, "D5", Decimal);
    Widen(deals, 'B', 24);
    Widen(deals, 'C', 20);
    Widen(deals, 'D', AmountWidth);
    Name(*book, "DR_3", 1, "A5:D5");

    Control(*book, ctl, "CR_BIZ_PROPERTY", 2,
            {{"", "Account.TaxPayerID.1", "", "2", "2"},
             {"", "GLF.head.nsrsbh", "", "5", "3"},
             {"", "GLF.head.version", "", "6", "3"}});
    Control(*book, ctl, "CR_FORM_PROPERTY", 6,
            {{"", "FORM.CANSUBMIT", "1", "0", "4"}, {"", "FORM.DataXmlSheetIndex", "3", "0", "4"}});
    Control(*book, ctl, "CR_SHEET_CONTROL", 9,
            {{"关联方", "0", "1", "L", "100", "1", "", "-1", "", "1", "B_glf.xml"},
             {"交易明细", "1", "1", "L", "100", "1", "", "-1"},
             {"控制", "2", "0", "P", "100", "0", "", "-1"},
             {"XML", "3", "0", "P", "100", "0", "", "-1"}});
    Control(*book, ctl, "CR_CELL_CONTROL", 14, {{"", "0", "B3", "1"}, {"", "0", "D3", "1"}});
    // The column list and the name list are matched by position: in DR_1, B goes with mc, C with
    // zjhm, E with lx and F with je, as in rows 6 to 9 of the XML page. In DR_3 the star stands
    // beside a fixed element, B beside the pattern in 关联方!B2 and D beside jyje.
    Control(*book, ctl, "CR_DRXML", 16,
            {{"关联方信息", "DR_1", "DRXML_1", "<glf sheet=\"%s\" row=\"%s\">", "</glf>", "B.C.E.F",
              "mc.zjhm.lx.je", "1", "1"},
             {"其他说明", "DR_2", "DRXML_2", "<sm>", "</sm>", "B", "nr", "2", "1"},
             {"交易明细", "DR_3", "DRXML_3", "<jy>", "</jy>", "*.B.D",
              "<jylx>01</jylx>.关联方!B2.jyje", "1", "1"}});
    // The single empty record writes no cell, but the name is still defined over A20:O20.
    Control(*book, ctl, "CR_DRXML_DYNAROWS", 20, {{""}});
    Control(*book, ctl, "CR_ED_MAP", 21, {{"", "DR_1", "GLF", "body.glfs", "glf", "B.mc.C.zjhm"}});
    Control(*book, ctl, "CR_CHECKBOX", 23, {{"", "0", "DR_1.G", "", "√", ""}});
    Control(*book, ctl, "CR_DATE", 25, {{"", "0", "DR_1.H", "yyyymmdd"}});
    Control(*book, ctl, "CR_LISTVALUE", 27, {{"", "0", "DR_1.D", "DR_1.E", "GLLX", "", "0", "2"}});
    Control(*book, ctl, "CR_CELL_HINT", 29,
            {{"", "0", "DR_1.F", "填写与该关联方的交易金额。", "1", "0"}});
    Control(*book, ctl, "CR_DYLISTVALUE", 31, {{"", "1", "DR_1", "DR_3.B", "B.C", "B.C"}});
    // The apostrophe keeps these formulas as text on the sheet. They contain column marks such as
    // [B], which stand for a cell of the current row and are not part of the A1 grammar.
    Control(*book, ctl, "CR_VALIDATION_RULE", 33,
            {{"名称必填", "0", "DR_1.B", "'=IF(LEN([B])>0,1,0)", "关联方名称",
              "关联方名称不能为空。", "1", "", "1"},
             {"不得重复", "0", "DR_1.B", "'=\"CheckRecordCount|DR_1.B.C,\"&[B]&\",\"&[C]", "关联方",
              "关联方重复。", "1", "", "1"},
             {"证件号码", "0", "DR_1.C", "'=\"ValidatePID,\"&[C]", "证件号码", "证件号码不正确。",
              "0", "", "1"}});

    Lines(book->GetSheet(3), 1,
          {{"XML_TEMPLATE"},
           {"<glxx>"},
           {"<nsrsbh>", "=关联方!B3&\"\"", "</nsrsbh>"},
           {"<glfs>"},
           {"<glf sheet=\"关联方\" row=\"6\">"},
           {"", "=\"<mc>\"&关联方!B6&\"</mc>\""},
           {"", "=\"<zjhm>\"&关联方!C6&\"</zjhm>\""},
           {"", "=\"<lx>\"&关联方!E6&\"</lx>\""},
           {"", "=\"<je>\"&关联方!F6&\"</je>\""},
           {"</glf>"},
           {"</glfs>"},
           {"<sms>"},
           {"<sm>"},
           {"", "=\"<nr>\"&关联方!B10&\"</nr>\""},
           {"</sm>"},
           {"<sm>"},
           {"", "=\"<nr>\"&关联方!B11&\"</nr>\""},
           {"</sm>"},
           {"</sms>"},
           {"<jys>"},
           {"<jy>"},
           {"", "<jylx>01</jylx>"},
           {"", "<gljy sheet=\"交易明细\" row=\"5\"/>"},
           {"", "=\"<jyje>\"&交易明细!D5&\"</jyje>\""},
           {"</jy>"},
           {"</jys>"},
           {"</glxx>"},
           {"XML_TEMPLATE_END"}});
    // The names must follow the rows written above: 5 to 10 hold the glf element, 13 to 18 two sm
    // elements, one for B10 and one for B11, and 21 to 25 the jy element. A line added above them
    // shifts all three.
    Name(*book, "DRXML_1", 3, "A5:B10");
    Name(*book, "DRXML_2", 3, "A13:B18");
    Name(*book, "DRXML_3", 3, "A21:B25");

    FinishPages(*book, {0, 1}, {2, 3});
    return book;
}

// ---- C: a form with sheet pages ----------------------------------------------------------------

std::unique_ptr<TWorkbook> MakeTemplateC() {
    // The summary page steers the form: B5 and B6 feed the control formulas of 附表A and 附表B, and B7
    // feeds a form property. Page A holds the row block DR_5 and is also the source of an XML
    // part.
    auto book = NewBook({"汇总表", "A", "附表A", "附表B", "控制", "XML"});
    TSheet &summary = book->GetSheet(0), &branch = book->GetSheet(1), &ctl = book->GetSheet(4);

    Lines(summary, 1, {{"汇总纳税分支机构分配表"}});
    Lines(summary, 5, {{"显示附表A", "1"}, {"显示附表B", "0"}, {"弹出选项", "0"}});
    Input(summary, "B5:B7", Integer);
    // With the starting values 1, 0 and 0 both cells give 1. C9 is the copy in the column hidden
    // below, and the CR_CELL_CONTROL record for B9 names it.
    Lines(summary, 9, {{"合计", "=SUM(B5:B7)", "=SUM(B5:B7)"}});
    summary.SetColumnHidden(2, true);

    // The template sheet is captioned "A" on purpose: "A1" and "<AMOUNT>" must survive pages.
    Lines(branch, 1, {{"分支机构"}});
    // A3 becomes the number 5, so B3 gives 10 and D3 gives 6. D3 names its own page in the
    // formula, although it would not need to.
    Lines(branch, 3, {{"5", "=A3*2", "<AMOUNT>", "=A!A3+1"}});
    Lines(branch, 5, {{"序号", "名称", "选中", "日期", "类型"}});
    for (int row : {6, 7}) {
        Row(branch, row, {"=LEN(B" + std::to_string(row) + ")"});
        Input(branch, "B" + std::to_string(row) + ":E" + std::to_string(row));
    }
    branch.SetRowHidden(6, true);
    Name(*book, "DR_5", 1, "A6:E6");
    Lines(book->GetSheet(2), 1, {{"附表A"}});
    Lines(book->GetSheet(3), 1, {{"附表B"}});

    Control(*book, ctl, "CR_BIZ_PROPERTY", 2, {{"", "System.CurrentDate.1", "", "1", "1"}});
    // With B7 at 0 the first property reads a,b,1;c,d,0.
    Control(*book, ctl, "CR_FORM_PROPERTY", 4,
            {{"", "FORM.FORPOPUPCELL", "=\"a,b,1;c,d,\"&汇总表!B7", "0", "4"},
             {"", "FORM.CANHASNOEXPORTFILE", "True", "0", "4"},
             {"", "FORM.ExportFileNamePattern", "C_%s_%s", "0", "4"},
             {"", "FORM.ENABLESHEETREFRESH", "1", "0", "4"}});
    // With the starting values the formula of 附表A gives "1" and that of 附表B gives "0". XMLPART_A
    // in the record of page A is the name defined at the end of this function.
    Control(*book, ctl, "CR_SHEET_CONTROL", 9,
            {{"汇总表", "0", "1", "P", "100", "1", "", "-1", "", "0"},
             {"A", "1", "0", "L", "80", "1", "分支机构（打印）", "1", "XMLPART_A", "0"},
             {"附表A", "2", "=IF(汇总表!B5=1,\"1\",\"0\")", "P", "100", "1", "", "-1", "", "1",
              "C_A.xml", "", "R1", "0", "0"},
             {"附表B", "3", "=IF(汇总表!B6=1,\"1\",\"0\")", "P", "100", "1", "", "-1", "", "1",
              "C_B.xml", "", "R2", "0", "1"},
             {"控制", "4", "0", "L", "100", "0", "", "-1"},
             {"XML", "5", "0", "L", "100", "0", "", "-1"}});
    Control(*book, ctl, "CR_CELL_CONTROL", 16,
            {{"", "0", "B5:B7", "1"},
             {"", "0", "B9", "3", "", "", "C9", "1"},
             {"", "1", "B6:E7", "1"}});
    Control(*book, ctl, "CR_DRXML", 20,
            {{"分支机构明细", "DR_5", "DRXML_5", "<fzjg>", "</fzjg>", "B.E", "mc.lx", "1", "1"}});
    Control(*book, ctl, "CR_DRXML_DYNAROWS", 22, {{""}});
    Control(*book, ctl, "CR_CHECKBOX", 24, {{"", "1", "DR_5.C", "", "√", ""}});
    Control(*book, ctl, "CR_DATE", 26, {{"", "1", "DR_5.D", "yyyymmdd"}});
    Control(*book, ctl, "CR_LISTVALUE", 28, {{"", "1", "DR_5.E", "DR_5.E", "FZLX", "", "0", "1"}});
    Control(*book, ctl, "CR_REQ_XML_PRE_SUB", 30,
            {{"1", "1"}, {"<req>"}, {"<a>", "=汇总表!B5", "</a>"}, {"</req>"}});
    Control(*book, ctl, "CR_REQ_TWO_ROWS", 35, {{"0", "0"}, {"<only/>"}});

    Lines(book->GetSheet(5), 1,
          {{"XML_TEMPLATE"},
           {"<root>"},
           {"<hz>", "=汇总表!B5", "</hz>"},
           {"<fzjgs sheet=\"A\">"},
           {"<amount>", "=A!A3", "</amount>"},
           {"<fzjg>"},
           {"", "=\"<mc>\"&A!B6&\"</mc>\""},
           {"", "=\"<lx>\"&A!E6&\"</lx>\""},
           {"</fzjg>"},
           {"</fzjgs>"},
           {"<other/>"},
           {"</root>"},
           {"XML_TEMPLATE_END"}});
    // Nested ranges: rows 4 to 10 are the fzjgs element of page A, and rows 6 to 9 inside it are
    // the fzjg element of the block DR_5. Lines added above or within have to move these names
    // too.
    Name(*book, "XMLPART_A", 5, "A4:B10");
    Name(*book, "DRXML_5", 5, "A6:B9");
    Name(*book, "DRXML_9", 5, "A11:B11");

    // 附表A stays visible and 附表B is hidden, in step with B5 = 1 and B6 = 0.
    FinishPages(*book, {0, 1, 2, 3}, {1, 3, 4, 5});
    return book;
}

// ---- The set and large forms ------------------------------------------------------------------

const std::vector<TSampleTemplate>& SampleTemplates() {
    // Built on the first call and shared by later ones. The entries hold function pointers, so no
    // workbook exists until Make is called.
    static const std::vector<TSampleTemplate> Templates = {
        {"A_季报.xls", MakeTemplateA},
        {"B_关联.xls", MakeTemplateB},
        {"C_分支.xls", MakeTemplateC},
    };
    return Templates;
}

// Each workbook is built, saved and freed before the next one is made.
void WriteSampleTemplates(const std::string& dir) {
    for (const TSampleTemplate& t : SampleTemplates())
        xls::SaveXlsFile(*t.Make(), dir + "/" + t.FileName);
}

// Sheets is the total page count, including the four pages of template A. With four or fewer the
// loop does not run and the plain template is returned, without extra rows. The copies start at
// 主表2.
std::unique_ptr<TWorkbook> MakeLargeForm(int sheets, int rows) {
    auto book = MakeTemplateA();
    for (int s = 0; book->SheetCount() < sheets; ++s) {
        TSheet& page = book->CopySheet(0, "主表" + std::to_string(s + 2));
        // The added rows begin at index 30, row 31 of the sheet, below the form. For r = 30, E31
        // holds 45 and F31 is E31 times 2, which gives 90; the formula text needs r + 1 because
        // addresses are 1-based.
        for (int r = 30; r < 30 + rows; ++r) {
            page.SetNumber(4, r, r * 1.5);
            page.SetFormula(5, r, "=E" + std::to_string(r + 1) + "*2");
        }
    }
    // The template was already recalculated when it was built, but the formulas added here came
    // after that.
    book->Recalculate();
    return book;
}

} // namespace vexa::samples
