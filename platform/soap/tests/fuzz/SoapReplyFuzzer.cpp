// libFuzzer entry for the SOAP reply reader. Build and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVEXA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_soap_reply
//   build-fuzz/fuzz/fuzz_soap_reply platform/soap/tests/data/soap-corpus
#include "platform/soap/tests/fuzz/SoapReplyFuzzTarget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexa::soaptest::FuzzSoapReply(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
