// libFuzzer entry for the directory-archive reader.
#include "workspace/tests/fuzz/ArchiveFuzzTarget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexa::worktest::FuzzArchive(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
