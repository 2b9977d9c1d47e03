// The patcher keeps the workbook stream as a list of its physical records (CONTINUE records
// stay records of their own). An edit replaces or inserts cell records inside one worksheet's
// cell table; saving lays the list out again and then rewrites the fields that hold stream
// positions: BOUNDSHEET (where each sheet begins), EXTSST (where string buckets begin), INDEX
// (where each row block's DBCELL is) and the DBCELL records of the row blocks that changed
// (where each row's first cell is). Records that nothing changed keep their bytes.
#include "platform/xls/XlsPatcher.h"

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/xls/BiffRecords.h"
#include "platform/xls/BiffStrings.h"
#include "platform/xls/Xls.h"
#include "platform/xls/XlsError.h"
#include "platform/xls/XlsPatcherContainer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace vexa::xls {

namespace {

// Record types the patcher reads beyond those of the workbook reader.
constexpr std::uint16_t RString = 0x00D6;
constexpr std::uint16_t DbCell = 0x00D7;
constexpr std::uint16_t Index = 0x020B;
constexpr std::uint16_t Table = 0x0236;

constexpr std::uint16_t TextFormat = 49;          // the built-in number format "@"
constexpr std::uint16_t DefaultCellXf = 15;       // the default cell format of every workbook
constexpr std::uint8_t XfUsesNumberFormat = 0x04; // XF byte 9: the format is the XF's own
constexpr std::size_t RowRecordSize = 20;         // header and payload of a ROW record
constexpr std::size_t MaxLabelChars = 255;

struct TRec {
    std::uint16_t Type = 0;
    std::string Data;
    std::int64_t OldOffset = -1; // where the record stood in the read stream; -1 for new ones
    std::size_t OldSize = 0;     // its size there, header included
    bool Changed = false;        // its payload was rewritten
    std::size_t NewOffset = 0;   // where it stands in the written stream
};

std::uint16_t Get16(const std::string& d, std::size_t at) {
    FileCheck(at + 2 <= d.size(), "a record is shorter than its fields");
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) |
                                      static_cast<unsigned char>(d[at + 1]) << 8);
}
std::uint32_t Get32(const std::string& d, std::size_t at) {
    return Get16(d, at) | static_cast<std::uint32_t>(Get16(d, at + 2)) << 16;
}
void Set16(std::string& d, std::size_t at, std::uint16_t v) {
    d[at] = static_cast<char>(v & 0xFF);
    d[at + 1] = static_cast<char>(v >> 8);
}
void Set32(std::string& d, std::size_t at, std::uint32_t v) {
    Set16(d, at, static_cast<std::uint16_t>(v & 0xFFFF));
    Set16(d, at + 2, static_cast<std::uint16_t>(v >> 16));
}

bool IsCell(std::uint16_t type) {
    switch (type) {
    case rt::Blank:
    case rt::Number:
    case rt::Label:
    case rt::LabelSst:
    case rt::Rk:
    case rt::MulRk:
    case rt::MulBlank:
    case rt::BoolErr:
    case rt::Formula:
    case RString:
        return true;
    default:
        return false;
    }
}

// Records that belong to the FORMULA record before them (a long STRING goes on in CONTINUE
// records).
bool IsAttached(std::uint16_t type) {
    return type == rt::String || type == rt::Continue || type == rt::Array ||
           type == rt::SharedFormula || type == Table;
}

bool IsCellTable(std::uint16_t type) {
    return IsCell(type) || IsAttached(type) || type == rt::Row || type == DbCell;
}

std::vector<TRec> SplitRecords(const std::string& stream) {
    std::vector<TRec> records;
    std::size_t at = 0;
    while (at + 4 <= stream.size()) {
        TRec rec;
        rec.Type = Get16(stream, at);
        const std::size_t size = Get16(stream, at + 2);
        FileCheck(at + 4 + size <= stream.size(), "a record runs past the end of the stream");
        rec.Data = stream.substr(at + 4, size);
        rec.OldOffset = static_cast<std::int64_t>(at);
        rec.OldSize = 4 + size;
        records.push_back(std::move(rec));
        at += 4 + size;
    }
    return records;
}

TRec NewRecord(std::uint16_t type, std::string data) {
    TRec rec;
    rec.Type = type;
    rec.Data = std::move(data);
    return rec;
}

std::string CellHeader(int row, int col, std::uint16_t xf) {
    std::string data(6, '\0');
    Set16(data, 0, static_cast<std::uint16_t>(row));
    Set16(data, 2, static_cast<std::uint16_t>(col));
    Set16(data, 4, xf);
    return data;
}

std::string DoubleBytes(double value) {
    std::string bytes(8, '\0');
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

// The record of one cell holding the value.
TRec ValueRecord(int row, int col, std::uint16_t xf, const sheet::TCellValue& value) {
    std::string data = CellHeader(row, col, xf);
    switch (value.Kind) {
    case sheet::TValueKind::Number:
        return NewRecord(rt::Number, data + DoubleBytes(value.Number));
    case sheet::TValueKind::String: {
        if (Utf16Length(value.Text) > MaxLabelChars)
            throw EXlsError("a cell text longer than 255 characters cannot be written");
        TBiffBuffer text;
        WriteUnicodeString(text, value.Text);
        return NewRecord(rt::Label, data + text.Data());
    }
    case sheet::TValueKind::Boolean:
        return NewRecord(rt::BoolErr,
                         data + std::string{static_cast<char>(value.Bool() ? 1 : 0), 0});
    case sheet::TValueKind::Error:
        return NewRecord(rt::BoolErr, data + std::string{static_cast<char>(value.Error), 1});
    default:
        return NewRecord(rt::Blank, data);
    }
}

// The eight result bytes of a FORMULA record for a value.
std::string ResultBytes(const sheet::TCellValue& value) {
    std::string bytes(8, '\0');
    bytes[6] = bytes[7] = static_cast<char>(0xFF);
    switch (value.Kind) {
    case sheet::TValueKind::Number:
        return DoubleBytes(value.Number);
    case sheet::TValueKind::String:
        bytes[0] = value.Text.empty() ? 3 : 0;
        break;
    case sheet::TValueKind::Boolean:
        bytes[0] = 1;
        bytes[2] = value.Bool() ? 1 : 0;
        break;
    case sheet::TValueKind::Error:
        bytes[0] = 2;
        bytes[2] = static_cast<char>(value.Error);
        break;
    default:
        bytes[0] = 3; // an empty result shows as an empty text
    }
    return bytes;
}

struct TWorksheet {
    std::string Name;
    std::size_t Bof = 0;        // record index of its BOF
    std::size_t BoundSheet = 0; // record index of its BOUNDSHEET
    int Model = -1;             // its page in the workbook model
};

} // namespace

struct TXlsPatcher::TImpl {
    TOleEntry Root;
    std::vector<TRec> Recs;
    std::vector<TWorksheet> Sheets;
    std::vector<std::string> Names;
    std::unique_ptr<sheet::TWorkbook> Model;
    std::map<std::tuple<int, int, int>, sheet::TCellValue> FormulasBefore;
    std::map<std::uint16_t, std::uint16_t> TextXfs; // XF → its text-format twin

    // ---- structure ----

    // The record index of the EOF that ends the substream beginning at bof (nested substreams
    // such as embedded charts included).
    std::size_t SubstreamEnd(std::size_t bof) const {
        int depth = 0;
        for (std::size_t i = bof; i < Recs.size(); ++i) {
            if (Recs[i].Type == rt::Bof)
                ++depth;
            else if (Recs[i].Type == rt::Eof && --depth == 0)
                return i;
        }
        throw EXlsError("a worksheet has no end");
    }

    void Insert(std::size_t at, std::vector<TRec> added) {
        Recs.insert(Recs.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        for (TWorksheet& sheet : Sheets) {
            if (sheet.Bof >= at)
                sheet.Bof += added.size();
            if (sheet.BoundSheet >= at)
                sheet.BoundSheet += added.size();
        }
    }

    void Erase(std::size_t at) {
        Recs.erase(Recs.begin() + static_cast<std::ptrdiff_t>(at));
        for (TWorksheet& sheet : Sheets) {
            if (sheet.Bof > at)
                --sheet.Bof;
            if (sheet.BoundSheet > at)
                --sheet.BoundSheet;
        }
    }

    void Read(std::string_view file) {
        Root = ReadCompoundFile(file);
        TOleEntry* workbook = FindWorkbookStream(Root);
        FileCheck(workbook != nullptr, "the compound file holds no Workbook stream");
        Recs = SplitRecords(workbook->Bytes);
        FileCheck(!Recs.empty() && Recs[0].Type == rt::Bof && Recs[0].Data.size() >= 4 &&
                      Get16(Recs[0].Data, 0) == 0x0600,
                  "the workbook is not in the Excel 97-2003 format");
        std::map<std::int64_t, std::size_t> byOffset;
        for (std::size_t i = 0; i < Recs.size(); ++i)
            byOffset[Recs[i].OldOffset] = i;
        const std::size_t globalsEnd = SubstreamEnd(0);
        for (std::size_t i = 0; i < globalsEnd; ++i) {
            if (Recs[i].Type != rt::BoundSheet)
                continue;
            TBiffRecord record;
            record.Type = rt::BoundSheet;
            record.Data = Recs[i].Data;
            TBiffCursor cursor(record);
            const std::uint32_t offset = cursor.U32();
            cursor.U8(); // visibility
            const std::uint8_t type = cursor.U8();
            std::string name = ReadShortUnicodeString(cursor);
            if (type != 0)
                continue; // charts and macro sheets are kept, never written into
            auto found = byOffset.find(offset);
            FileCheck(found != byOffset.end() && Recs[found->second].Type == rt::Bof,
                      "a sheet's position names no sheet");
            Sheets.push_back({std::move(name), found->second, i, -1});
            Names.push_back(Sheets.back().Name);
        }
        Model = LoadXls(file);
        for (TWorksheet& sheet : Sheets)
            if (sheet::TSheet* page = Model->FindSheet(sheet.Name))
                sheet.Model = page->Index();
        // The formulas' results as loaded: a formula counts as reached by an edit when its
        // result differs from this afterwards.
        for (std::size_t s = 0; s < Sheets.size(); ++s) {
            if (Sheets[s].Model < 0)
                continue;
            const sheet::TSheet& page = Model->GetSheet(Sheets[s].Model);
            for (int row = 0; row < page.RowCount(); ++row)
                for (int col = 0; col < static_cast<int>(page.RowList()[row].Cells.size()); ++col)
                    if (page.HasFormula(col, row))
                        FormulasBefore[{static_cast<int>(s), row, col}] = page.GetValue(col, row);
        }
    }

    // ---- cells ----

    struct TFound {
        std::size_t Index; // the record holding the cell
        std::uint16_t Xf;  // the cell's format
    };

    std::optional<TFound> FindCell(const TWorksheet& sheet, int row, int col) const {
        const std::size_t end = SubstreamEnd(sheet.Bof);
        for (std::size_t i = sheet.Bof + 1; i < end; ++i) {
            const TRec& r = Recs[i];
            if (!IsCell(r.Type) || Get16(r.Data, 0) != row)
                continue;
            const int first = Get16(r.Data, 2);
            if (r.Type == rt::MulBlank || r.Type == rt::MulRk) {
                const int last = Get16(r.Data, r.Data.size() - 2);
                const std::size_t step = r.Type == rt::MulBlank ? 2 : 6;
                if (col >= first && col <= last)
                    return TFound{i,
                                  Get16(r.Data, 4 + step * static_cast<std::size_t>(col - first))};
            } else if (first == col) {
                return TFound{i, Get16(r.Data, 4)};
            }
        }
        return std::nullopt;
    }

    // The format a cell without a record shows: its column's, else its row's, else the
    // default cell format.
    std::uint16_t DefaultXf(const TWorksheet& sheet, int row, int col) const {
        const std::size_t end = SubstreamEnd(sheet.Bof);
        std::optional<std::uint16_t> rowXf;
        for (std::size_t i = sheet.Bof + 1; i < end; ++i) {
            const TRec& r = Recs[i];
            if (r.Type == rt::ColInfo && r.Data.size() >= 8 && col >= Get16(r.Data, 0) &&
                col <= Get16(r.Data, 2))
                return Get16(r.Data, 6);
            if (r.Type == rt::Row && r.Data.size() >= 16 && Get16(r.Data, 0) == row &&
                (Get32(r.Data, 12) & 0x80))
                rowXf = static_cast<std::uint16_t>((Get32(r.Data, 12) >> 16) & 0x0FFF);
        }
        return rowXf.value_or(DefaultCellXf);
    }

    // Replaces the multi-cell record at index by the cells before col, the new cell and the
    // cells after col.
    void SplitAround(std::size_t index, int col, TRec cell) {
        const TRec old = Recs[index];
        const int row = Get16(old.Data, 0), first = Get16(old.Data, 2);
        const int last = Get16(old.Data, old.Data.size() - 2);
        const bool blanks = old.Type == rt::MulBlank;
        const std::size_t step = blanks ? 2 : 6;
        auto run = [&](int from, int to) -> std::optional<TRec> {
            if (from > to)
                return std::nullopt;
            const std::size_t at = 4 + step * static_cast<std::size_t>(from - first);
            const std::string items =
                old.Data.substr(at, step * static_cast<std::size_t>(to - from + 1));
            if (from == to)
                return NewRecord(blanks ? rt::Blank : rt::Rk,
                                 CellHeader(row, from, Get16(items, 0)) + items.substr(2));
            std::string data = old.Data.substr(0, 2);
            data += std::string(2, '\0');
            Set16(data, 2, static_cast<std::uint16_t>(from));
            data += items;
            data += std::string(2, '\0');
            Set16(data, data.size() - 2, static_cast<std::uint16_t>(to));
            return NewRecord(old.Type, data);
        };
        std::vector<TRec> parts;
        if (auto left = run(first, col - 1))
            parts.push_back(*left);
        parts.push_back(std::move(cell));
        if (auto right = run(col + 1, last))
            parts.push_back(*right);
        Erase(index);
        Insert(index, std::move(parts));
    }

    // Where a new cell of (row, col) goes, adding the row's ROW record when it has none.
    std::size_t InsertionPoint(TWorksheet& sheet, int row, int col) {
        std::size_t end = SubstreamEnd(sheet.Bof);
        std::optional<std::size_t> rowRecord, firstTable, lastRowBefore, dimensions;
        for (std::size_t i = sheet.Bof + 1; i < end; ++i) {
            const TRec& r = Recs[i];
            if (r.Type == rt::Dimensions)
                dimensions = i;
            if (!IsCellTable(r.Type))
                continue;
            if (!firstTable)
                firstTable = i;
            if (r.Type == rt::Row) {
                const int rowNumber = Get16(r.Data, 0);
                if (rowNumber == row)
                    rowRecord = i;
                else if (rowNumber < row)
                    lastRowBefore = i;
            }
        }
        if (!rowRecord) {
            // The row's ROW record goes after the last one of a lower row (or before the first
            // of all), inside that row block.
            std::string data(16, '\0');
            Set16(data, 0, static_cast<std::uint16_t>(row));
            Set16(data, 2, static_cast<std::uint16_t>(col));
            Set16(data, 4, static_cast<std::uint16_t>(col + 1));
            Set16(data, 6, 0x00FF);
            Set32(data, 12, 0x000F0100);
            std::size_t at = lastRowBefore ? *lastRowBefore + 1
                             : firstTable  ? *firstTable
                             : dimensions  ? *dimensions + 1
                                           : sheet.Bof + 1;
            Insert(at, {NewRecord(rt::Row, data)});
            rowRecord = at;
            end = SubstreamEnd(sheet.Bof);
        }
        // The cells of a row block follow its ROW records in row order, each row's in column
        // order; the new cell goes before the first cell that sorts after it in its block.
        std::size_t i = *rowRecord + 1;
        while (i < end && Recs[i].Type == rt::Row)
            ++i;
        for (; i < end && IsCellTable(Recs[i].Type) && Recs[i].Type != DbCell; ++i) {
            if (!IsCell(Recs[i].Type))
                continue;
            const int r = Get16(Recs[i].Data, 0), c = Get16(Recs[i].Data, 2);
            if (r > row || (r == row && c > col))
                return i;
        }
        // After the block's last cell (and the records attached to it).
        return i;
    }

    void ExtendBounds(TWorksheet& sheet, int row, int col) {
        const std::size_t end = SubstreamEnd(sheet.Bof);
        for (std::size_t i = sheet.Bof + 1; i < end; ++i) {
            TRec& r = Recs[i];
            if (r.Type == rt::Dimensions && r.Data.size() >= 12) {
                const std::uint32_t rowFirst = Get32(r.Data, 0), rowEnd = Get32(r.Data, 4);
                const std::uint16_t colFirst = Get16(r.Data, 8), colEnd = Get16(r.Data, 10);
                const bool empty = rowEnd == 0;
                std::string data = r.Data;
                Set32(data, 0, empty ? row : std::min<std::uint32_t>(rowFirst, row));
                Set32(data, 4, std::max<std::uint32_t>(empty ? 0 : rowEnd, row + 1));
                Set16(data, 8, empty ? col : std::min<std::uint16_t>(colFirst, col));
                Set16(data, 10, std::max<std::uint16_t>(empty ? 0 : colEnd, col + 1));
                if (data != r.Data) {
                    r.Data = data;
                    r.Changed = true;
                }
            } else if (r.Type == rt::Row && Get16(r.Data, 0) == row) {
                std::string data = r.Data;
                Set16(data, 2, std::min<std::uint16_t>(Get16(data, 2), col));
                Set16(data, 4, std::max<std::uint16_t>(Get16(data, 4), col + 1));
                if (data != r.Data) {
                    r.Data = data;
                    r.Changed = true;
                }
            }
        }
    }

    // An XF like xf whose number format is "@": xf itself, an equal one, or a new one after the
    // last XF record.
    std::uint16_t TextXf(std::uint16_t xf) {
        if (auto known = TextXfs.find(xf); known != TextXfs.end())
            return known->second;
        std::vector<std::size_t> xfs;
        const std::size_t globalsEnd = SubstreamEnd(0);
        for (std::size_t i = 0; i < globalsEnd; ++i)
            if (Recs[i].Type == rt::Xf)
                xfs.push_back(i);
        FileCheck(xf < xfs.size() && Recs[xfs[xf]].Data.size() >= 20, "a cell names no format");
        std::string twin = Recs[xfs[xf]].Data;
        std::uint16_t result = xf;
        if (Get16(twin, 2) != TextFormat) {
            Set16(twin, 2, TextFormat);
            twin[9] = static_cast<char>(twin[9] | XfUsesNumberFormat);
            auto same = std::find_if(xfs.begin(), xfs.end(),
                                     [&](std::size_t i) { return Recs[i].Data == twin; });
            if (same != xfs.end()) {
                result = static_cast<std::uint16_t>(same - xfs.begin());
            } else {
                FileCheck(xfs.size() < 4000, "the workbook has no room for another format");
                Insert(xfs.back() + 1, {NewRecord(rt::Xf, twin)});
                result = static_cast<std::uint16_t>(xfs.size());
            }
        }
        TextXfs[xf] = result;
        return result;
    }

    void WriteCell(int s, int col, int row, const std::string& text, bool textFormat) {
        FileCheck(s >= 0 && static_cast<std::size_t>(s) < Sheets.size(), "no such sheet");
        if (col < 0 || col >= sheet::MaxColumns || row < 0 || row >= sheet::MaxRows)
            throw EXlsError("the cell " + std::to_string(row + 1) + "," + std::to_string(col + 1) +
                            " lies off the grid");
        TWorksheet& sheet = Sheets[static_cast<std::size_t>(s)];
        std::optional<TFound> found = FindCell(sheet, row, col);
        if (found && Recs[found->Index].Type == rt::Formula)
            throw EXlsError("the cell " + sheet::CellName(col, row) + " holds a formula");
        std::uint16_t xf = found ? found->Xf : DefaultXf(sheet, row, col);
        if (textFormat)
            xf = TextXf(xf);
        found = FindCell(sheet, row, col); // a new format may have moved the records

        // The model decides what the text becomes, as typing would.
        sheet::TCellValue value = sheet::TCellValue::FromString(text);
        if (sheet.Model >= 0) {
            sheet::TSheet& page = Model->GetSheet(sheet.Model);
            if (textFormat)
                page.SetFormatIndex(col, row, TextFormat);
            if (!text.empty() && text[0] == '=')
                page.SetString(col, row, text);
            else
                page.SetText(col, row, text);
            value = page.GetValue(col, row);
        } else if (text.empty()) {
            value = sheet::TCellValue::Empty();
        }
        if (value.IsEmpty() && !found)
            return; // nothing to empty
        TRec cell = ValueRecord(row, col, xf, value);
        if (!found) {
            const std::size_t at = InsertionPoint(sheet, row, col);
            Insert(at, {std::move(cell)});
        } else if (Recs[found->Index].Type == rt::MulBlank ||
                   Recs[found->Index].Type == rt::MulRk) {
            SplitAround(found->Index, col, std::move(cell));
        } else {
            Recs[found->Index] = std::move(cell);
        }
        ExtendBounds(sheet, row, col);
    }

    // ---- formula results ----

    void RefreshFormulas() {
        Model->RecalculateChanged();
        for (std::size_t s = 0; s < Sheets.size(); ++s) {
            if (Sheets[s].Model < 0)
                continue;
            const sheet::TSheet& page = Model->GetSheet(Sheets[s].Model);
            std::size_t end = SubstreamEnd(Sheets[s].Bof);
            for (std::size_t i = Sheets[s].Bof + 1; i < end; ++i) {
                if (Recs[i].Type != rt::Formula)
                    continue;
                const int row = Get16(Recs[i].Data, 0), col = Get16(Recs[i].Data, 2);
                auto before = FormulasBefore.find({static_cast<int>(s), row, col});
                const sheet::TCellValue now = page.GetValue(col, row);
                if (before == FormulasBefore.end() || before->second == now)
                    continue; // not reached by an edit: the file's own result stays
                if (now.IsError() && now.Error == sheet::TErrorCode::Name)
                    continue; // a function the model lacks: Excel computes it, not we
                SetResult(i, now);
                end = SubstreamEnd(Sheets[s].Bof);
            }
        }
    }

    void SetResult(std::size_t formula, const sheet::TCellValue& value) {
        TRec& f = Recs[formula];
        f.Data.replace(6, 8, ResultBytes(value));
        f.Changed = true;
        std::size_t last = formula, string = 0;
        for (std::size_t i = formula + 1; i < Recs.size() && IsAttached(Recs[i].Type); ++i) {
            last = i;
            if (Recs[i].Type == rt::String)
                string = i;
        }
        // The old text goes with its CONTINUE records; the new one follows the FORMULA record's
        // other attached records.
        std::size_t at = last + 1;
        if (string) {
            do
                Erase(string);
            while (string < Recs.size() && Recs[string].Type == rt::Continue);
            at = string;
        }
        if (value.IsString() && !value.Text.empty()) {
            TContinuedRecord text;
            text.String(value.Text);
            std::vector<TRec> records;
            for (const std::string& part : text.Parts())
                records.push_back(NewRecord(records.empty() ? rt::String : rt::Continue, part));
            Insert(at, std::move(records));
        }
    }

    // ---- writing ----

    // The records of the read stream that survive, in stream order (as they stay).
    std::vector<const TRec*> Survivors;

    // Where a position of the read stream lies now: in the surviving record that held it.
    std::size_t MapOffset(std::uint32_t old) const {
        auto after = std::upper_bound(Survivors.begin(), Survivors.end(), old,
                                      [](std::uint32_t value, const TRec* r) {
                                          return value < static_cast<std::uint64_t>(r->OldOffset);
                                      });
        if (after == Survivors.begin())
            return old;
        const TRec& r = **(after - 1);
        if (old >= static_cast<std::uint64_t>(r.OldOffset) + r.OldSize)
            return old;
        return r.NewOffset + (old - static_cast<std::size_t>(r.OldOffset));
    }

    // Recomputes a DBCELL from the row block before it when anything in the block is new.
    void FixDbCell(std::size_t dbcell, std::size_t blockStart) {
        bool touched = false;
        std::vector<std::size_t> rows;
        for (std::size_t i = blockStart; i < dbcell; ++i) {
            touched = touched || Recs[i].OldOffset < 0 || Recs[i].Changed;
            if (Recs[i].Type == rt::Row)
                rows.push_back(i);
        }
        if (!touched || rows.empty())
            return;
        std::string data(4 + 2 * rows.size(), '\0');
        const std::size_t firstRow = Recs[rows.front()].NewOffset;
        Set32(data, 0, static_cast<std::uint32_t>(Recs[dbcell].NewOffset - firstRow));
        std::size_t previous = firstRow + RowRecordSize;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const int row = Get16(Recs[rows[k]].Data, 0);
            std::size_t first = previous;
            for (std::size_t i = rows.back() + 1; i < dbcell; ++i)
                if (IsCell(Recs[i].Type) && Get16(Recs[i].Data, 0) == row) {
                    first = Recs[i].NewOffset;
                    break;
                }
            Set16(data, 4 + 2 * k, static_cast<std::uint16_t>(first - previous));
            previous = first;
        }
        if (data != Recs[dbcell].Data) {
            Recs[dbcell].Data = data;
            Recs[dbcell].Changed = true;
        }
    }

    std::string Layout() {
        // INDEX records list every DBCELL of their sheet: size them before anything is placed.
        for (const TWorksheet& sheet : Sheets) {
            const std::size_t end = SubstreamEnd(sheet.Bof);
            std::size_t blocks = 0, index = 0;
            for (std::size_t i = sheet.Bof + 1; i < end; ++i) {
                blocks += Recs[i].Type == DbCell;
                if (Recs[i].Type == Index)
                    index = i;
            }
            if (index && Recs[index].Data.size() != 16 + 4 * blocks)
                Recs[index].Data.resize(16 + 4 * blocks, '\0');
        }
        std::size_t at = 0;
        Survivors.clear();
        for (TRec& r : Recs) {
            r.NewOffset = at;
            at += 4 + r.Data.size();
            if (r.OldOffset >= 0)
                Survivors.push_back(&r);
        }
        for (std::size_t i = 0; i < Recs.size(); ++i) {
            TRec& r = Recs[i];
            if (r.Type == rt::BoundSheet) {
                std::string data = r.Data;
                Set32(data, 0, static_cast<std::uint32_t>(MapOffset(Get32(data, 0))));
                for (const TWorksheet& sheet : Sheets)
                    if (sheet.BoundSheet == i)
                        Set32(data, 0, static_cast<std::uint32_t>(Recs[sheet.Bof].NewOffset));
                r.Data = data;
            } else if (r.Type == rt::ExtSst) {
                for (std::size_t e = 2; e + 8 <= r.Data.size(); e += 8)
                    Set32(r.Data, e, static_cast<std::uint32_t>(MapOffset(Get32(r.Data, e))));
            }
        }
        for (const TWorksheet& sheet : Sheets) {
            const std::size_t end = SubstreamEnd(sheet.Bof);
            std::vector<std::size_t> dbcells;
            std::size_t index = 0, blockStart = 0;
            for (std::size_t i = sheet.Bof + 1; i < end; ++i) {
                if (Recs[i].Type == Index)
                    index = i;
                if (IsCellTable(Recs[i].Type) && !blockStart)
                    blockStart = i;
                if (Recs[i].Type == DbCell) {
                    FixDbCell(i, blockStart);
                    dbcells.push_back(i);
                    blockStart = i + 1;
                }
            }
            if (!index)
                continue;
            TRec& r = Recs[index];
            if (Get32(r.Data, 12) != 0)
                Set32(r.Data, 12, static_cast<std::uint32_t>(MapOffset(Get32(r.Data, 12))));
            std::uint32_t rowFirst = Get32(r.Data, 4), rowEnd = Get32(r.Data, 8);
            for (std::size_t i = sheet.Bof + 1; i < end; ++i)
                if (Recs[i].Type == rt::Row && Recs[i].OldOffset < 0) {
                    const std::uint32_t row = Get16(Recs[i].Data, 0);
                    rowFirst = rowEnd == 0 ? row : std::min(rowFirst, row);
                    rowEnd = std::max(rowEnd, row + 1);
                }
            Set32(r.Data, 4, rowFirst);
            Set32(r.Data, 8, rowEnd);
            for (std::size_t k = 0; k < dbcells.size(); ++k)
                Set32(r.Data, 16 + 4 * k, static_cast<std::uint32_t>(Recs[dbcells[k]].NewOffset));
        }
        std::string stream;
        stream.reserve(at);
        for (const TRec& r : Recs) {
            FileCheck(r.Data.size() <= 0xFFFF, "a record grew beyond its size limit");
            std::string header(4, '\0');
            Set16(header, 0, r.Type);
            Set16(header, 2, static_cast<std::uint16_t>(r.Data.size()));
            stream += header + r.Data;
        }
        return stream;
    }
};

TXlsPatcher::TXlsPatcher(std::string_view file) : impl_(std::make_unique<TImpl>()) {
    impl_->Read(file);
}

TXlsPatcher::~TXlsPatcher() = default;

const std::vector<std::string>& TXlsPatcher::SheetNames() const {
    return impl_->Names;
}

std::vector<std::pair<std::string, std::string>> TXlsPatcher::DefinedNames() const {
    std::vector<std::pair<std::string, std::string>> names;
    for (const sheet::TDefinedName& name : impl_->Model->DefinedNames())
        // A constant, a formula or a name whose cells were deleted names no cell to write.
        if (!name.Deleted && !name.Expression)
            names.emplace_back(name.Name, impl_->Model->GetSheet(name.Sheet).Caption() + "!" +
                                              sheet::RectName(name.Range));
    return names;
}

bool TXlsPatcher::HasFormula(int sheet, int col, int row) const {
    if (sheet < 0 || static_cast<std::size_t>(sheet) >= impl_->Sheets.size())
        return false;
    std::optional<TImpl::TFound> found =
        impl_->FindCell(impl_->Sheets[static_cast<std::size_t>(sheet)], row, col);
    return found && impl_->Recs[found->Index].Type == rt::Formula;
}

void TXlsPatcher::SetCellText(int sheet, int col, int row, const std::string& text,
                              bool textFormat) {
    impl_->WriteCell(sheet, col, row, text, textFormat);
}

std::string TXlsPatcher::Save() {
    impl_->RefreshFormulas();
    TOleEntry tree = impl_->Root;
    FindWorkbookStream(tree)->Bytes = impl_->Layout();
    return WriteCompoundFile(tree);
}

} // namespace vexa::xls
