# Prints what python3-xlrd sees in an .xls file, one fact a line, for the peer tests to compare
# with the workbook that was saved: sheets, defined names, merges, hidden rows and, for every
# cell, its locked flag, bold flag, font colour and fill colour.
import sys

import xlrd


def rgb(book, index):
    colour = book.colour_map.get(index)
    return "auto" if colour is None else "%02x%02x%02x" % colour


book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for name in book.name_obj_list:
    if name.macro or name.builtin:
        continue
    sheet, _, rlo, rhi, clo, chi = name.result.value[0].coords
    print("name", name.name, sheet, rlo, rhi - 1, clo, chi - 1)
for index, sheet in enumerate(book.sheets()):
    print("sheet", index, sheet.name, sheet.visibility)
    for rlo, rhi, clo, chi in sheet.merged_cells:
        print("merge", index, rlo, rhi - 1, clo, chi - 1)
    for row, info in sorted(sheet.rowinfo_map.items()):
        if info.hidden:
            print("hidden", index, row)
    for row in range(sheet.nrows):
        for col in range(sheet.ncols):
            xf = book.xf_list[sheet.cell_xf_index(row, col)]
            font = book.font_list[xf.font_index]
            fill = rgb(book, xf.background.pattern_colour_index) if xf.background.fill_pattern else "none"
            print("cell", index, row, col, int(xf.protection.cell_locked), int(font.bold),
                  rgb(book, font.colour_index), fill)
