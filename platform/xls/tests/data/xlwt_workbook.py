# Writes, with python3-xlwt, a workbook whose records are shaped unlike ours and LibreOffice's:
# RK, NUMBER and BOOLERR cells, errors, dates, formulas, strings long enough to continue in several
# records and rich ones, merges, a hidden row, hidden sheets, an empty one, Unicode sheet names, a sheet
# of all 256 columns, one down to the last row, and many sheets.
import datetime
import sys

import xlwt

book = xlwt.Workbook(encoding="utf-8")
data = book.add_sheet("数据 Ünïcode")
for col, number in enumerate([17, 0.01, 1234567890123, -0.5, 1e300, 2**30 + 1, -2**29, 1e-300]):
    data.write(0, col, number)
data.write(0, 8, True)
data.write(0, 9, False)
for col, code in enumerate([0x2A, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x00]):
    data.row(1).set_cell_error(col, code)
data.write(2, 0, datetime.date(2026, 12, 18), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
data.write(2, 1, datetime.datetime(1900, 3, 1, 12, 30), xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm"))
data.write(3, 0, "长" * 9000)
data.write(3, 1, "ab" * 5000)
data.write(3, 2, "混合 mixed " * 700)
for row in range(4, 40):
    data.write(row, 0, "行%d 的文本" % row)
    data.write(row, 1, row * 1.25)
data.write_merge(41, 42, 0, 3, "合并单元格")
data.write_merge(44, 44, 5, 9, "横向")
data.row(45).hidden = True
data.write(45, 0, "隐藏行")
bold = xlwt.Font()
bold.bold = True
red = xlwt.Font()
red.colour_index = 2
data.write_rich_text(46, 0, [("粗体", bold), ("红色", red), " plain"], xlwt.Style.default_style)
data.write(47, 0, "  leading and trailing  ")
data.write(48, 0, "line\nbreak\ttab \\ backslash")
data.write(49, 0, "😀 非BMP 𠀀")
# Formulas without a computed result, which xlwt stores as 0.
data.write(50, 0, xlwt.Formula("B1*2+SUM(A5:B8)"))
data.write(50, 1, xlwt.Formula('"税"&"率"'))
data.write(50, 2, xlwt.Formula("IF(B1>3,TRUE,FALSE)"))
book.add_sheet("空表 😀")
hidden = book.add_sheet("隐藏表")
hidden.write(0, 0, "在隐藏表中")
hidden.visibility = 1
book.add_sheet("很隐藏").visibility = 2
wide = book.add_sheet("Wide")
for col in range(256):
    wide.write(0, col, col)
    wide.write(1, col, "c%d" % col)
tall = book.add_sheet("Long")
for row in list(range(0, 65536, 97)) + [65535]:
    tall.write(row, 0, row)
    tall.write(row, 1, "r%d" % (row % 300))
for page in range(30):
    book.add_sheet("第%02d页" % page).write(page, page, page)
book.save(sys.argv[1])
