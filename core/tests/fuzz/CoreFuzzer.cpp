// libFuzzer entry of the core's fuzz programs. The build makes one program per step and names
// it in VEXA_FUZZ_STEP; a step that works in a scratch folder or database also names the
// sandbox type it takes in VEXA_FUZZ_SANDBOX, made once per process.
#include "core/tests/fuzz/BeanFuzzTarget.h"
#include "core/tests/fuzz/CodecFuzzTarget.h"
#include "core/tests/fuzz/DatabaseFuzzTargets.h"
#include "core/tests/fuzz/FileFuzzTargets.h"

#include <cstddef>
#include <cstdint>

#define VEXA_FUZZ_TEXT(x) VEXA_FUZZ_TEXT_OF(x)
#define VEXA_FUZZ_TEXT_OF(x) #x

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
#ifdef VEXA_FUZZ_SANDBOX
    static const VEXA_FUZZ_SANDBOX box(VEXA_FUZZ_TEXT(VEXA_FUZZ_STEP));
    vexa::coretest::VEXA_FUZZ_STEP(box, input);
#else
    vexa::coretest::VEXA_FUZZ_STEP(input);
#endif
    return 0;
}
