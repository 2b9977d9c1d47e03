#!/usr/bin/python3
"""Checks the stream positions an Excel 97-2003 workbook stream keeps inside its records.

  xls_structure.py <file.xls>

Every BOUNDSHEET must point at a BOF record; every INDEX entry at a DBCELL of its sheet; every
DBCELL back at the first ROW record of its row block and, row by row, at that row's first cell
record (an offset of 0 for a row without cells); every EXTSST bucket into the SST record or one
of its CONTINUE records. Prints one line per fault and exits 1 when there is any.
"""
import struct
import sys

from xlrd import compdoc

CELLS = {0x0006, 0x00BD, 0x00BE, 0x00D6, 0x00FD, 0x0201, 0x0203, 0x0204, 0x0205, 0x027E}

data = open(sys.argv[1], "rb").read()
stream = compdoc.CompDoc(data).get_named_stream("Workbook")
records, at = [], 0
while at + 4 <= len(stream):
    kind, size = struct.unpack_from("<HH", stream, at)
    records.append((at, kind, stream[at + 4:at + 4 + size]))
    at += 4 + size
by_position = {position: (kind, payload) for position, kind, payload in records}
faults = []

sst_span = []
for index, (position, kind, payload) in enumerate(records):
    if kind == 0x0085:
        target = struct.unpack_from("<I", payload, 0)[0]
        if by_position.get(target, (None,))[0] != 0x0809:
            faults.append("BOUNDSHEET at %d points at %d, no BOF" % (position, target))
    elif kind == 0x00FC:
        end = index + 1
        while end < len(records) and records[end][1] == 0x003C:
            end += 1
        sst_span = [(records[i][0], records[i][0] + 4 + len(records[i][2])) for i in range(index, end)]
    elif kind == 0x00FF:
        for entry in range(2, len(payload) - 7, 8):
            target = struct.unpack_from("<I", payload, entry)[0]
            if not any(start < target < stop for start, stop in sst_span):
                faults.append("EXTSST bucket at %d points outside the string table" % target)
    elif kind == 0x020B:
        for entry in range(16, len(payload) - 3, 4):
            target = struct.unpack_from("<I", payload, entry)[0]
            if by_position.get(target, (None,))[0] != 0x00D7:
                faults.append("INDEX at %d names %d, no DBCELL" % (position, target))
    elif kind == 0x00D7:
        first = position - struct.unpack_from("<I", payload, 0)[0]
        if by_position.get(first, (None,))[0] != 0x0208:
            faults.append("DBCELL at %d: its first ROW is not at %d" % (position, first))
            continue
        rows, cursor = [], first
        while by_position.get(cursor, (None,))[0] == 0x0208:
            rows.append(struct.unpack_from("<H", by_position[cursor][1], 0)[0])
            cursor += 20
        offsets = [struct.unpack_from("<H", payload, 4 + 2 * k)[0] for k in range((len(payload) - 4) // 2)]
        if len(offsets) != len(rows):
            faults.append("DBCELL at %d: %d offsets for %d rows" % (position, len(offsets), len(rows)))
            continue
        previous = first + 20
        for row, offset in zip(rows, offsets):
            target = previous + offset
            kind_there, there = by_position.get(target, (None, b""))
            if kind_there in CELLS and struct.unpack_from("<H", there, 0)[0] == row:
                previous = target
            elif offset != 0:
                faults.append("DBCELL at %d: row %d's first cell is not at %d" % (position, row, target))
print("\n".join(faults))
sys.exit(1 if faults else 0)
