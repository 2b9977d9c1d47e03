// Replays the XML fuzzer's saved corpus, and a fixed-seed run of mutations of it, through the
// same fuzzing step: no input may crash, hang or save a document that does not load again.
#include "core/tests/fuzz/XmlFuzzTarget.h"

#include "testsupport/FuzzReplay.h"

#include <gtest/gtest.h>

using namespace vexa::xmltest;

namespace {

std::vector<std::string> Corpus() {
    return vexa::testsupport::ReadCorpus(VEXA_TEST_DATA_DIR "/xml/fuzz_corpus");
}

TEST(XmlFuzzReplay, CorpusRunsClean) {
    std::vector<std::string> corpus = Corpus();
    ASSERT_FALSE(corpus.empty());
    for (const std::string& input : corpus)
        FuzzXml(input);
}

TEST(XmlFuzzReplay, MutationsOfTheCorpusRunClean) {
    std::vector<std::string> corpus = Corpus();
    const std::string alphabet = "<>/?!-[]=\"' &;#x\r\n\tabAB01CDATA中";
    vexa::testsupport::ForEachMutation(corpus, alphabet, 20240607, 5000,
                                       [](const std::string& text) { FuzzXml(text); });
}

} // namespace
