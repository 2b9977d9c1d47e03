// libFuzzer target for the Excel 97-2003 reader (built with -DVEXA_FUZZ=ON and clang).
#include "platform/xls/XlsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexa::xls::FuzzOneInput(data, size);
    return 0;
}
