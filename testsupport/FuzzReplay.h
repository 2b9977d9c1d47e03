// Replaying a fuzzer's saved corpus inside the test suite, and a fixed-seed run of mutations
// of it, so that every build re-checks what fuzzing once found without needing clang.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::testsupport {

// Every file of the corpus folder, as bytes.
inline std::vector<std::string> ReadCorpus(const std::filesystem::path& folder) {
    std::vector<std::string> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return inputs;
}

// Calls check with `rounds` mutations of corpus entries: each mutation makes one to four
// edits (insert a character of alphabet, erase up to three bytes, or splice in the start of
// another entry). The same seed gives the same inputs on every run.
template <typename Check>
void ForEachMutation(const std::vector<std::string>& corpus, std::string_view alphabet,
                     unsigned seed, int rounds, Check check) {
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round) {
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
        check(text);
    }
}

} // namespace vexa::testsupport
