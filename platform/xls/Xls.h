// Excel 97-2003 workbook files (.xls): a workbook of the spreadsheet model loaded from and saved
// to the bytes of such a file, and to files on disk.
#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <memory>
#include <string>
#include <string_view>

namespace vexa::xls {

// A new workbook holding what the file's bytes hold, with the formula results the file caches
// (call Recalculate to compute them afresh). EXlsError names what is wrong with a bad file.
std::unique_ptr<sheet::TWorkbook> LoadXls(std::string_view bytes);

// The bytes of an Excel 97-2003 file holding the workbook. EXlsError when the workbook holds
// what the format cannot (over-long texts or formulas, too many styles).
std::string SaveXls(const sheet::TWorkbook& book);

// LoadXls from a file; the run-time's EInOutError when it cannot be read.
std::unique_ptr<sheet::TWorkbook> LoadXlsFile(const std::string& path);

// SaveXls to a file, through a temporary file renamed over it so that a failed save leaves the
// previous file whole; the run-time's EInOutError when it cannot be written.
void SaveXlsFile(const sheet::TWorkbook& book, const std::string& path);

} // namespace vexa::xls
