// libFuzzer entry for the formula engine. Build it with clang in a build folder of its own:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVEXA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_formula_parser
//   build-fuzz/fuzz/fuzz_formula_parser platform/spreadsheet/tests/data/formula_corpus
// New findings belong in that corpus folder: the test suite replays it.
#include "FormulaFuzzTarget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexa::sheet::FuzzFormula(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
