// Replays the formula fuzzer's corpus, and a fixed-seed run of mutations of it, through the
// same fuzzing step: nothing may crash, hang or print a formula that does not parse back.
#include "fuzz/FormulaFuzzTarget.h"

#include "testsupport/FuzzReplay.h"

#include <gtest/gtest.h>

using namespace vexa::sheet;

namespace {

std::vector<std::string> Corpus() {
    return vexa::testsupport::ReadCorpus(VEXA_TEST_DATA_DIR "/formula_corpus");
}

TEST(FormulaFuzzReplay, CorpusRunsClean) {
    std::vector<std::string> corpus = Corpus();
    ASSERT_FALSE(corpus.empty());
    for (const std::string& input : corpus)
        FuzzFormula(input);
}

TEST(FormulaFuzzReplay, MutationsOfTheCorpusRunClean) {
    std::vector<std::string> corpus = Corpus();
    const std::string alphabet = "=+-*/^&%<>(),:;{}!$'\" #.0123456789ABCZabc表二附-1EIVSUM";
    vexa::testsupport::ForEachMutation(corpus, alphabet, 20240101, 20000,
                                       [](const std::string& text) { FuzzFormula(text); });
}

} // namespace
