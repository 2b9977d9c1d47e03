// Replays the XML fuzzer's saved corpus, and a fixed-seed run of mutations of it, through the
// same fuzzing step: no input may crash, hang or save a document that does not load again.
#include "core/tests/fuzz/XmlFuzzTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace vexa::xmltest;

namespace {

std::vector<std::string> Corpus() {
    std::vector<std::string> inputs;
    for (const auto& entry :
         std::filesystem::directory_iterator(VEXA_TEST_DATA_DIR "/xml/fuzz_corpus")) {
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return inputs;
}

TEST(XmlFuzzReplay, CorpusRunsClean) {
    std::vector<std::string> corpus = Corpus();
    ASSERT_FALSE(corpus.empty());
    for (const std::string& input : corpus)
        FuzzXml(input);
}

TEST(XmlFuzzReplay, MutationsOfTheCorpusRunClean) {
    std::vector<std::string> corpus = Corpus();
    std::mt19937 random(20240607);
    const std::string alphabet = "<>/?!-[]=\"' &;#x\r\n\tabAB01CDATA中";
    for (int round = 0; round < 5000; ++round) {
        std::string text = corpus[random() % corpus.size()];
        for (int edits = 1 + random() % 4; edits > 0; --edits) {
            std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 3) {
            case 0:
                text.insert(text.begin() + at, alphabet[random() % alphabet.size()]);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1 + random() % 3);
                break;
            default:
                text.insert(at, corpus[random() % corpus.size()].substr(0, 1 + random() % 12));
            }
        }
        FuzzXml(text);
    }
}

} // namespace
