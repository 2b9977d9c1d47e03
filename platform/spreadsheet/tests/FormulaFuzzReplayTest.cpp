// Replays the formula fuzzer's corpus, and a fixed-seed run of mutations of it, through the
// same fuzzing step: nothing may crash, hang or print a formula that does not parse back.
#include "fuzz/FormulaFuzzTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace vexa::sheet;

namespace {

std::vector<std::string> Corpus() {
    std::vector<std::string> inputs;
    for (const auto& entry :
         std::filesystem::directory_iterator(VEXA_TEST_DATA_DIR "/formula_corpus")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        inputs.push_back(text.str());
    }
    return inputs;
}

TEST(FormulaFuzzReplay, CorpusRunsClean) {
    std::vector<std::string> corpus = Corpus();
    ASSERT_FALSE(corpus.empty());
    for (const std::string& input : corpus)
        FuzzFormula(input);
}

TEST(FormulaFuzzReplay, MutationsOfTheCorpusRunClean) {
    std::vector<std::string> corpus = Corpus();
    std::mt19937 random(20240101);
    const std::string alphabet = "=+-*/^&%<>(),:!$'\" #.0123456789ABCZabc表二附-1EIVSUM";
    for (int round = 0; round < 20000; ++round) {
        std::string text = corpus[random() % corpus.size()];
        for (int edits = 1 + random() % 3; edits > 0; --edits) {
            size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 3) {
            case 0:
                text.insert(text.begin() + at, alphabet[random() % alphabet.size()]);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default:
                text.insert(at, corpus[random() % corpus.size()].substr(0, 1 + random() % 8));
            }
        }
        FuzzFormula(text);
    }
}

} // namespace
