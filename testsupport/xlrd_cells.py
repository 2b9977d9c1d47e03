#!/usr/bin/python3
"""Prints what python3-xlrd sees in cells of an .xls file, one line per cell:

  xlrd_cells.py <file.xls> <sheet>:<row>:<col> ...   (0-based)

Each line: "<sheet>:<row>:<col> <kind> <value> <format>", kind one of empty, text, number,
bool, error, blank; the value as Python prints it; the number format string of the cell.
"""
import sys

import xlrd

KINDS = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
         xlrd.XL_CELL_DATE: "date", xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error",
         xlrd.XL_CELL_BLANK: "blank"}

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for address in sys.argv[2:]:
    sheet, row, col = (int(part) for part in address.split(":"))
    page = book.sheet_by_index(sheet)
    if row >= page.nrows or col >= page.ncols:
        print(address, "empty", "''", "-")
        continue
    cell = page.cell(row, col)
    xf = book.xf_list[cell.xf_index]
    print(address, KINDS[cell.ctype], repr(cell.value), book.format_map[xf.format_key].format_str)
