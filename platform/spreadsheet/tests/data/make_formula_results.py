#!/usr/bin/env python3
"""Fills the expected column of formula_results.tsv from LibreOffice Calc.

Writes the fixture workbook of the table (the same cells SpreadsheetFormulaTest builds) with
every formula of the table into column F of the first sheet as an .xlsx file, lets
`soffice --headless --convert-to xlsx` load, recalculate and save it, and reads back each
cached result with its type. Rows whose source column starts with "excel" keep the expected
value written by hand: there Excel's rule holds where LibreOffice differs.

Usage: make_formula_results.py formula_results.tsv
"""
import html, os, re, subprocess, sys, tempfile, zipfile
import xml.etree.ElementTree as ET

FIXTURE = {
    "Main": {"A1": 1, "A2": 2, "A3": 3, "A5": "abc", "A6": "5", "A7": True, "A8": 2.5,
             "A9": -2.5, "A10": 0.5, "B1": "  a  b  ", "B2": 0.125, "B3": "Hello",
             "B4": "hello", "B5": 1e20, "B6": "=1/0", "C1": 1, "C2": 2, "C3": 3,
             "D1": "one", "D2": "two", "D3": "three",
             "G1": "apple", "G2": "banana", "G3": "cherry", "G4": "date", "G5": "elder",
             "H1": 10, "H2": 20, "H3": 30, "H4": 40, "H5": 50,
             "I1": 45356, "I2": 0.5625, "I3": "2024-3-5", "I4": "中文abc", "I5": "x",
             "J1": 5, "J2": 3, "J3": 3, "J4": 1, "J5": 8},
    "表二": {"A1": 10, "B1": 20, "A2": "x"},
    "2024": {"A1": 100},
    "附表-1": {"A1": 7, "A2": 8},
}
QUOTE = [("2024!", "'2024'!"), ("附表-1!", "'附表-1'!")]
# Defined names: (name, sheet index of a sheet-local name or None, formula).
NAMES = [("limit", None, "60000"), ("local", 0, "Main!$H$1"), ("block", None, "Main!$H$1:$H$5")]


def cell_xml(ref, value):
    if isinstance(value, bool):
        return '<c r="%s" t="b"><v>%d</v></c>' % (ref, value)
    if isinstance(value, (int, float)):
        return '<c r="%s"><v>%r</v></c>' % (ref, value)
    if value.startswith("="):
        return '<c r="%s"><f>%s</f></c>' % (ref, html.escape(value[1:]))
    return '<c r="%s" t="inlineStr"><is><t xml:space="preserve">%s</t></is></c>' % (ref, html.escape(value))


def sheet_xml(cells):
    rows = {}
    for ref, value in cells.items():
        rows.setdefault(int(re.sub(r"[A-Z]+", "", ref)), []).append(cell_xml(ref, value))
    body = "".join('<row r="%d">%s</row>' % (r, "".join(c)) for r, c in sorted(rows.items()))
    return ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            "<sheetData>%s</sheetData></worksheet>" % body)


def write_xlsx(path, sheets):
    ns = 'xmlns="http://schemas.openxmlformats.org/package/2006/'
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("[Content_Types].xml",
                   '<Types %scontent-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>%s</Types>'
                   % (ns, "".join('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % (i + 1) for i in range(len(sheets)))))
        z.writestr("_rels/.rels", '<Relationships %srelationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>' % ns)
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships %srelationships">%s</Relationships>' % (ns, "".join(
            '<Relationship Id="r%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet%d.xml"/>' % (i + 1, i + 1) for i in range(len(sheets)))))
        names = "".join('<definedName name="%s"%s>%s</definedName>' % (
            name, "" if local is None else ' localSheetId="%d"' % local, html.escape(formula))
            for name, local, formula in NAMES)
        z.writestr("xl/workbook.xml", '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>%s</sheets><definedNames>%s</definedNames></workbook>' % ("".join(
            '<sheet name="%s" sheetId="%d" r:id="r%d"/>' % (html.escape(name), i + 1, i + 1) for i, name in enumerate(sheets)), names))
        for i, cells in enumerate(sheets.values()):
            z.writestr("xl/worksheets/sheet%d.xml" % (i + 1), sheet_xml(cells))


def read_results(path):
    m = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    with zipfile.ZipFile(path) as z:
        shared = [ "".join(t.text or "" for t in si.iter(m + "t"))
                   for si in ET.fromstring(z.read("xl/sharedStrings.xml")).iter(m + "si")] \
            if "xl/sharedStrings.xml" in z.namelist() else []
        results = {}
        for c in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter(m + "c"):
            ref, kind, v = c.get("r"), c.get("t", "n"), c.find(m + "v")
            text = v.text if v is not None else ""
            if kind == "s":
                results[ref] = "s:" + shared[int(text)]
            elif kind in ("str", "inlineStr"):
                results[ref] = "s:" + (text or "".join(t.text or "" for t in c.iter(m + "t")))
            elif kind == "b":
                results[ref] = "b:" + ("TRUE" if text == "1" else "FALSE")
            elif kind == "e":
                results[ref] = "e:" + text
            else:
                results[ref] = "n:" + repr(float(text)).removesuffix(".0")
        return results


def main(table):
    lines = open(table, encoding="utf-8").read().split("\n")
    rows = [i for i, l in enumerate(lines) if l and not l.startswith("#")]
    sheets = {k: dict(v) for k, v in FIXTURE.items()}
    for n, i in enumerate(rows):
        formula = lines[i].split("\t")[0]
        for plain, quoted in QUOTE:
            formula = formula.replace(quoted, plain).replace(plain, quoted)
        sheets["Main"]["F%d" % (n + 1)] = formula
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.xlsx")
        write_xlsx(src, sheets)
        out = os.path.join(tmp, "out")
        subprocess.run(["soffice", "--headless", "--convert-to", "xlsx", "--outdir", out, src],
                       check=True, capture_output=True)
        results = read_results(os.path.join(out, "in.xlsx"))
    for n, i in enumerate(rows):
        cols = lines[i].split("\t")
        while len(cols) < 3:
            cols.append("lo" if len(cols) == 2 else "")
        if not cols[2].startswith("excel"):
            cols[1] = results.get("F%d" % (n + 1), "n:0")
        lines[i] = "\t".join(cols[:3])
    open(table, "w", encoding="utf-8").write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1])
