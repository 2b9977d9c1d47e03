// libFuzzer entry for the support service's replies. Build and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVEXA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_support_reply
//   build-fuzz/fuzz/fuzz_support_reply update/package/tests/data/support-corpus
#include "update/package/tests/fuzz/SupportReplyFuzzTarget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexa::supporttest::FuzzSupportReply(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
