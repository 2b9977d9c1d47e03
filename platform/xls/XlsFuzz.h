// The entry point of the reader's fuzz target: loads arbitrary bytes as a workbook, recalculates
// and saves it. A bad file may only raise EXlsError; anything else is a fault.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa::xls {

// Runs one input through the reader, the recalculation and the writer.
void FuzzOneInput(const std::uint8_t* data, std::size_t size);

} // namespace vexa::xls
