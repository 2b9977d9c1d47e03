// Small declaration-form workbooks for the grid view and print tests and benchmarks: a
// quarterly prepayment return with merges, borders, fills, input cells, a hidden row and a
// check-box row, a schedule page, a hidden control page, and long or wide pages for paging.
#pragma once

#include "platform/spreadsheet/Sheet.h"
#include "platform/spreadsheet/Workbook.h"

#include <string>

namespace vexa::sheet::samples {

inline TBorder Line(TBorderStyle style = TBorderStyle::Thin) {
    return {style, AutomaticColor};
}

// Draws thin lines around every cell of a rectangle and a medium frame round it.
inline void Grid(TSheet& sheet, const TRect& r) {
    sheet.ChangeStyle(r, [](TStyle& s) { s.Left = s.Right = s.Top = s.Bottom = Line(); });
    sheet.ChangeStyle({r.Left, r.Top, r.Left, r.Bottom},
                      [](TStyle& s) { s.Left = Line(TBorderStyle::Medium); });
    sheet.ChangeStyle({r.Right, r.Top, r.Right, r.Bottom},
                      [](TStyle& s) { s.Right = Line(TBorderStyle::Medium); });
    sheet.ChangeStyle({r.Left, r.Top, r.Right, r.Top},
                      [](TStyle& s) { s.Top = Line(TBorderStyle::Medium); });
    sheet.ChangeStyle({r.Left, r.Bottom, r.Right, r.Bottom},
                      [](TStyle& s) { s.Bottom = Line(TBorderStyle::Medium); });
}

// Rows of the prepayment return: line number, item, this period, year to date.
struct ReturnLine {
    const char* Number;
    const char* Item;
    const char* Period;
    const char* Year;
};

// Palette indexes of the model: 1 white, 34 light yellow (input cells), 36 light turquoise.
constexpr uint8_t kWhite = 1;
constexpr uint8_t kInputFill = 35;
constexpr uint8_t kHeaderFill = 33;

// The quarterly prepayment return on page "主表" (index 0), its schedule "附表一" (1) and a
// hidden control page "控制" (2). Columns: A line, B-D item (merged), E this period,
// F year to date. Row 9 is hidden; row 14 holds a check box (E14, "1" ticked).
inline void BuildPrepaymentReturn(TWorkbook& book) {
    book.BeginUpdate();
    TSheet& s = book.AddSheet("主表");
    s.SetColumnWidth(0, 5 * 256);
    s.SetColumnWidth(1, 14 * 256);
    s.SetColumnWidth(2, 14 * 256);
    s.SetColumnWidth(3, 10 * 256);
    s.SetColumnWidth(4, 16 * 256);
    s.SetColumnWidth(5, 16 * 256);

    s.SetString(0, 0, "中华人民共和国企业所得税月（季）度预缴纳税申报表（A类）");
    s.Merge({0, 0, 5, 0});
    s.SetRowHeight(0, 600);
    s.ChangeStyle({0, 0, 5, 0}, [](TStyle& st) {
        st.Bold = true;
        st.FontHeight = 240;
        st.HAlign = THorzAlign::Center;
        st.VAlign = TVertAlign::Center;
    });
    s.SetString(0, 1, "税款所属期间：2024年01月01日至2024年03月31日");
    s.Merge({0, 1, 5, 1});
    s.ChangeStyle({0, 1, 5, 1}, [](TStyle& st) { st.HAlign = THorzAlign::Center; });
    s.SetString(0, 2, "纳税人识别号：");
    s.Merge({0, 2, 1, 2});
    s.SetString(2, 2, "91310000MA1FL8XQ30");
    s.Merge({2, 2, 3, 2});
    s.SetString(4, 2, "纳税人名称：上海华信贸易有限公司");
    s.Merge({4, 2, 5, 2});

    s.SetString(0, 3, "行次");
    s.SetString(1, 3, "项    目");
    s.Merge({1, 3, 3, 3});
    s.SetString(4, 3, "本期金额");
    s.SetString(5, 3, "本年累计金额");
    s.ChangeStyle({0, 3, 5, 3}, [](TStyle& st) {
        st.Bold = true;
        st.HAlign = THorzAlign::Center;
        st.VAlign = TVertAlign::Center;
        st.BackgroundColor = kHeaderFill;
    });
    s.SetRowHeight(3, 400);

    const ReturnLine lines[] = {
        {"1", "营业收入", "1234567.89", "2345678.9"},
        {"2", "营业成本", "834567.12", "1645678.3"},
        {"3", "利润总额", "=E5-E6", "=F5-F6"},
        {"4", "加：特定业务计算的应纳税所得额", "0", "0"},
        {"5", "减：不征税收入", "0", "0"},
        {"6", "减：免税收入、减计收入、所得减免等优惠金额", "12000", "24000"},
        {"7", "减：资产加速折旧、摊销（扣除）调减额", "0", "0"},
        {"8", "实际利润额（3+4-5-6-7）", "=E7+E8-E9-E10-E11", "=F7+F8-F9-F10-F11"},
        {"9", "税率(25%)", "0.25", "0.25"},
        {"10", "应纳所得税额（8×9）", "=ROUND(E12*E13,2)", "=ROUND(F12*F13,2)"},
    };
    int row = 4;
    for (const ReturnLine& line : lines) {
        s.SetText(0, row, line.Number);
        s.SetString(1, row, line.Item);
        s.Merge({1, row, 3, row});
        s.SetText(4, row, line.Period);
        s.SetText(5, row, line.Year);
        const bool input = line.Period[0] != '=';
        s.ChangeStyle({4, row, 5, row}, [&](TStyle& st) {
            st.FormatIndex = 4; // #,##0.00
            st.Locked = !input;
            st.BackgroundColor = input ? kInputFill : AutomaticColor;
        });
        ++row;
    }
    s.ChangeStyle({4, 12, 5, 12}, [](TStyle& st) { st.FormatIndex = 9; }); // the rate: 0%
    s.ChangeStyle({0, 4, 0, row - 1}, [](TStyle& st) { st.HAlign = THorzAlign::Center; });
    s.SetRowHidden(8, true); // line 5 does not apply to this taxpayer
    s.SetString(0, row, "小型微利企业");
    s.Merge({0, row, 3, row});
    s.SetText(4, row, "1");
    s.ChangeStyle({4, row, 4, row}, [](TStyle& st) {
        st.Locked = true;
        st.HAlign = THorzAlign::Center;
    });
    s.SetString(5, row, "是（勾选）");
    Grid(s, {0, 3, 5, row});
    s.SetProtected(true);

    TSheet& schedule = book.AddSheet("附表一");
    schedule.SetColumnWidth(0, 6 * 256);
    schedule.SetColumnWidth(1, 36 * 256);
    schedule.SetColumnWidth(2, 16 * 256);
    schedule.SetString(0, 0, "免税收入、减计收入、所得减免等优惠明细表");
    schedule.Merge({0, 0, 2, 0});
    schedule.ChangeStyle({0, 0, 2, 0}, [](TStyle& st) {
        st.Bold = true;
        st.HAlign = THorzAlign::Center;
    });
    schedule.SetString(0, 1, "行次");
    schedule.SetString(1, 1, "项目");
    schedule.SetString(2, 1, "金额");
    const char* items[] = {"国债利息收入免征企业所得税",
                           "符合条件的居民企业之间的股息、红利等权益性投资收益",
                           "投资者从证券投资基金分配中取得的收入", "取得的地方政府债券利息收入"};
    for (int i = 0; i < 4; ++i) {
        schedule.SetNumber(0, 2 + i, i + 1);
        schedule.SetString(1, 2 + i, items[i]);
        schedule.SetNumber(2, 2 + i, 3000 * (i + 1));
        schedule.SetFormatIndex(2, 2 + i, 4);
    }
    schedule.ChangeStyle({1, 2, 1, 5}, [](TStyle& st) { st.WrapText = true; });
    schedule.SetRowHeight(3, 540); // the long item wraps onto a second line
    Grid(schedule, {0, 1, 2, 5});

    TSheet& control = book.AddSheet("控制");
    control.SetString(0, 0, "CR_SHEET_CONTROL");
    control.SetVisible(false);
    book.SetActiveSheet(0);
    book.EndUpdate();
}

// A page of count rows: "第n行" in A, a number in B, "项目n" in C.
inline TSheet& BuildLongSheet(TWorkbook& book, const std::string& caption, int count) {
    TSheet& s = book.AddSheet(caption);
    book.BeginUpdate();
    for (int r = 0; r < count; ++r) {
        s.SetString(0, r, "第" + std::to_string(r + 1) + "行");
        s.SetNumber(1, r, r * 10.5);
        s.SetString(2, r, "项目" + std::to_string(r + 1));
    }
    book.EndUpdate();
    return s;
}

// A form page of rows x cols with merged label blocks, borders on every cell, fills and
// numbers: what a busy declaration page looks like to the painter.
inline TSheet& BuildBusyForm(TWorkbook& book, const std::string& caption, int rows, int cols) {
    TSheet& s = book.AddSheet(caption);
    book.BeginUpdate();
    for (int c = 0; c < cols; ++c)
        s.SetColumnWidth(c, (c % 3 == 0 ? 14 : 10) * 256);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (c % 4 == 0)
                s.SetString(c, r, "项目" + std::to_string(r + 1) + "之" + std::to_string(c));
            else
                s.SetNumber(c, r, (r + 1) * 1000.25 + c);
        }
        if (r % 5 == 0 && cols >= 3)
            s.Merge({1, r, 2, r});
    }
    s.ChangeStyle({0, 0, cols - 1, rows - 1}, [](TStyle& st) {
        st.Left = st.Right = st.Top = st.Bottom = Line();
        st.FormatIndex = 4;
    });
    s.ChangeStyle({0, 0, cols - 1, 0}, [](TStyle& st) {
        st.BackgroundColor = kHeaderFill;
        st.Bold = true;
    });
    book.EndUpdate();
    return s;
}

} // namespace vexa::sheet::samples
