// libFuzzer entry for the XML pull reader and document loader.
#include "core/tests/fuzz/XmlFuzzTarget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexa::xmltest::FuzzXml(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
