// libFuzzer target for the Excel 97-2003 reader. Build and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVEXA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_xls
//   build-fuzz/fuzz/fuzz_xls platform/xls/tests/data/fuzz-corpus
#include "platform/xls/XlsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexa::xls::FuzzOneInput(data, size);
    return 0;
}
