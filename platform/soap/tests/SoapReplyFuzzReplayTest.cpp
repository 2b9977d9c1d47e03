// Replays the SOAP reply fuzzer's saved corpus, and a fixed-seed run of mutations of it: no
// reply may crash the reader or escape it as anything but its own refusal.
#include "platform/soap/tests/fuzz/SoapReplyFuzzTarget.h"

#include "testsupport/FuzzReplay.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Corpus() {
    return vexa::testsupport::ReadCorpus(VEXA_TEST_DATA_DIR "/soap-corpus");
}

TEST(SoapReplyFuzzReplay, CorpusRunsClean) {
    const std::vector<std::string> corpus = Corpus();
    ASSERT_FALSE(corpus.empty());
    for (const std::string& input : corpus)
        vexa::soaptest::FuzzSoapReply(input);
}

TEST(SoapReplyFuzzReplay, MutationsOfTheCorpusRunClean) {
    const std::string alphabet = "<>/=\"#:&;xid0123456789 hrefnil-T.Z+";
    vexa::testsupport::ForEachMutation(
        Corpus(), alphabet, 20240917, 3000,
        [](const std::string& bytes) { vexa::soaptest::FuzzSoapReply(bytes); });
}

} // namespace
