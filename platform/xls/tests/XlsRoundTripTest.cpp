// Workbooks saved and loaded again by ourselves: the same model comes back.
#include "platform/xls/Xls.h"
#include "platform/xls/XlsError.h"

#include "SampleWorkbook.h"

#include <gtest/gtest.h>

using namespace vexa;
using namespace vexa::xls;

TEST(XlsRoundTrip, SaveThenLoadGivesTheSameWorkbook) {
    auto book = sample::SampleWorkbook();
    std::string bytes = SaveXls(*book);
    auto loaded = LoadXls(bytes);
    sample::ExpectSameWorkbook(*book, *loaded);
    // And once more, from what we read.
    sample::ExpectSameWorkbook(*loaded, *LoadXls(SaveXls(*loaded)));
}
