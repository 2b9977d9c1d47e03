// The fuzz entry point, shared by the libFuzzer target and the corpus replay test.
#include "platform/xls/XlsFuzz.h"

#include "platform/xls/Xls.h"
#include "platform/xls/XlsError.h"

#include <string_view>

namespace vexa::xls {

void FuzzOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto book = LoadXls(std::string_view(reinterpret_cast<const char*>(data), size));
        book->Recalculate();
        SaveXls(*book);
    } catch (const EXlsError&) {
        // A clear refusal of a bad file is the expected outcome.
    }
}

} // namespace vexa::xls
