// The exception every reader and writer of Excel 97-2003 workbooks raises for a file it cannot
// use: its message names what is wrong (the record, the stream, the limit), never a crash.
#pragma once

#include "platform/rtl/PlatformError.h"

#include <stdexcept>
#include <string>

namespace vexa::xls {

// A bad, truncated or hostile workbook file, or a workbook the format cannot hold.
class EXlsError : public EPlatformError {
public:
    // Carries a message that says what is wrong, for the user and for the log.
    explicit EXlsError(const std::string& what) : EPlatformError("Excel file: " + what) {}
};

// Raises EXlsError with the message when the condition about the file does not hold.
inline void FileCheck(bool condition, const char* what) {
    if (!condition)
        throw EXlsError(what);
}

} // namespace vexa::xls
