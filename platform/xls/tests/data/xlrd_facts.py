# Prints what python3-xlrd sees in an .xls file, one fact a line, for the peer tests to compare
# with the workbook that was saved: sheets; defined names with their scope (-1 for the whole
# workbook) and what they name (a rectangle, a number, or another formula); merges; hidden rows;
# and for every cell its locked flag, bold flag, font colour and fill colour, its value
# (numbers with 17 significant digits; a backslash and a line break in a text as \\ and \n)
# and, for the workbook's own formats, its format. With --values first, only the sheets, names,
# merges, hidden rows and values: the facts of any workbook, large ones too.
import sys

import xlrd


def rgb(book, index):
    colour = book.colour_map.get(index)
    return "auto" if colour is None else "%02x%02x%02x" % colour


def value(book, cell):
    if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
        return "n:%.17g" % cell.value
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return "s:" + cell.value.replace("\\", "\\\\").replace("\n", "\\n")
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return "b:TRUE" if cell.value else "b:FALSE"
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return "e:" + xlrd.error_text_from_code[cell.value]
    return None


def is_number_constant(tokens):
    """A name's formula that is one number token (tInt or tNum) and nothing else."""
    return (len(tokens) == 3 and tokens[0] == 0x1E) or (len(tokens) == 9 and tokens[0] == 0x1F)


def print_style(book, sheet, index, row, col):
    xf = book.xf_list[sheet.cell_xf_index(row, col)]
    font = book.font_list[xf.font_index]
    fill = rgb(book, xf.background.pattern_colour_index) if xf.background.fill_pattern else "none"
    print("cell", index, row, col, int(xf.protection.cell_locked), int(font.bold),
          rgb(book, font.colour_index), fill)


def print_format(book, sheet, index, row, col):
    xf = book.xf_list[sheet.cell_xf_index(row, col)]
    if xf.format_key >= 164:
        print("format", index, row, col, book.format_map[xf.format_key].format_str)


values_only = sys.argv[1] == "--values"
book = xlrd.open_workbook(sys.argv[-1], formatting_info=True)
for name in book.name_obj_list:
    if name.macro:
        continue
    result = name.result
    if result is not None and result.kind == xlrd.oREF and len(result.value) == 1:
        sheet, _, rlo, rhi, clo, chi = result.value[0].coords
        print("name", name.name, name.scope, "area", sheet, rlo, rhi - 1, clo, chi - 1)
    elif is_number_constant(name.raw_formula):
        print("name", name.name, name.scope, "number", "%.15g" % result.value)
    else:
        print("name", name.name, name.scope, "formula")
for index, sheet in enumerate(book.sheets()):
    print("sheet", index, sheet.name, sheet.visibility)
    for rlo, rhi, clo, chi in sheet.merged_cells:
        print("merge", index, rlo, rhi - 1, clo, chi - 1)
    for row, info in sorted(sheet.rowinfo_map.items()):
        if info.hidden:
            print("hidden", index, row)
    for row in range(sheet.nrows):
        for col in range(sheet.ncols):
            if not values_only:
                print_style(book, sheet, index, row, col)
            shown = value(book, sheet.cell(row, col))
            if shown is not None:
                print("value", index, row, col, shown)
            if not values_only:
                print_format(book, sheet, index, row, col)
