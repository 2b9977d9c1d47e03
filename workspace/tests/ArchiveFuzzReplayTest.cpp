// Replays the directory-archive fuzzer's saved corpus, and a fixed-seed run of mutations of
// it: no input may crash the reader or make it write outside its target folder.
#include "workspace/tests/fuzz/ArchiveFuzzTarget.h"

#include "testsupport/FuzzReplay.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Corpus() {
    return vexa::testsupport::ReadCorpus(VEXA_TEST_DATA_DIR "/archive-corpus");
}

TEST(ArchiveFuzzReplay, CorpusRunsClean) {
    std::vector<std::string> corpus = Corpus();
    ASSERT_FALSE(corpus.empty());
    for (const std::string& input : corpus)
        vexa::worktest::FuzzArchive(input);
}

TEST(ArchiveFuzzReplay, MutationsOfTheCorpusRunClean) {
    const std::string alphabet = std::string("|\\/.:\r\n0123456789\x01\x03zsf\xff\x81", 27);
    vexa::testsupport::ForEachMutation(
        Corpus(), alphabet, 20240611, 3000,
        [](const std::string& bytes) { vexa::worktest::FuzzArchive(bytes); });
}

} // namespace
