// libFuzzer entry for the data and tax services' replies. Build and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVEXA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_tax_reply
//   build-fuzz/fuzz/fuzz_tax_reply workspace/tests/data/tax-corpus
#include "workspace/tests/fuzz/TaxReplyFuzzTarget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexa::taxtest::FuzzTaxReply(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
