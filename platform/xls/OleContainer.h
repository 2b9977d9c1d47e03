// The OLE2 compound-file container of an Excel 97-2003 workbook, read and written through libgsf:
// only the "Workbook" stream matters to us; summary streams and other parts are not kept.
#pragma once

#include <string>
#include <string_view>

namespace vexa::xls {

// The bytes of the "Workbook" stream of a compound file held in memory; EXlsError when the
// bytes are no compound file, hold no workbook stream or hold only an older (BIFF5) "Book".
std::string ReadWorkbookStream(std::string_view file);

// A compound file holding the workbook stream as "Workbook", as bytes.
std::string WriteWorkbookStream(std::string_view workbook);

} // namespace vexa::xls
