// Replays the saved corpus of each of the core's fuzz programs, and a fixed-seed run of
// mutations of it, through the same fuzzing step: no input may crash, hang, fail in an
// undocumented way or break the step's own checks.
#include "core/tests/fuzz/BeanFuzzTarget.h"
#include "core/tests/fuzz/CodecFuzzTarget.h"
#include "core/tests/fuzz/DatabaseFuzzTargets.h"
#include "core/tests/fuzz/FileFuzzTargets.h"

#include "testsupport/FuzzReplay.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vexa::coretest;
using vexa::testsupport::TFuzzSandbox;

namespace {

// Runs every corpus entry, then `rounds` mutations built from the alphabet.
void Replay(const std::string& corpus, std::string_view alphabet, unsigned seed, int rounds,
            const std::function<void(const std::string&)>& step) {
    const std::vector<std::string> inputs =
        vexa::testsupport::ReadCorpus(VEXA_TEST_DATA_DIR "/fuzz/" + corpus);
    ASSERT_FALSE(inputs.empty()) << corpus;
    for (const std::string& input : inputs)
        step(input);
    vexa::testsupport::ForEachMutation(inputs, alphabet, seed, rounds, step);
}

const std::string kXmlAlphabet = "<>/?!=\"' &;#x\r\nabAB01中";
const std::string kBinaryAlphabet = std::string("PK\x03\x04\x01\x02\x05\x06\0\xff\x80=+/", 16);

TEST(CoreFuzzReplay, FormDataCodecAndDesForms) {
    Replay("codec", kBinaryAlphabet + "AZaz09\r\n", 1, 3000, FuzzCodec);
}

TEST(CoreFuzzReplay, XmlBeanParser) {
    Replay("bean", kXmlAlphabet + "itemhead", 2, 3000, FuzzBean);
}

TEST(CoreFuzzReplay, SubmissionReceipt) {
    Replay("receipt", kXmlAlphabet + "FormIDInfo", 3, 3000, FuzzReceipt);
}

TEST(CoreFuzzReplay, TaxpayerImport) {
    const TDatabaseSandbox box("import-replay");
    Replay("import", kXmlAlphabet + "INFONSRSBH", 4, 300,
           [&box](const std::string& input) { FuzzImport(box, input); });
}

TEST(CoreFuzzReplay, BackupItemList) {
    const TDatabaseSandbox box("list-replay");
    Replay("backuplist", kXmlAlphabet + "itemAccountForm", 5, 60,
           [&box](const std::string& input) { FuzzBackupList(box, input); });
}

TEST(CoreFuzzReplay, BackupArchive) {
    const TDatabaseSandbox box("zip-replay");
    Replay("backupzip", kBinaryAlphabet, 6, 60,
           [&box](const std::string& input) { FuzzBackupZip(box, input); });
}

TEST(CoreFuzzReplay, IniReader) {
    const TFuzzSandbox box("ini-replay");
    Replay("ini", std::string("[]=;\r\n \t\"ab中\x81\xff\x5d", 18), 7, 600,
           [&box](const std::string& input) { FuzzIni(box, input); });
}

TEST(CoreFuzzReplay, ZipExtraction) {
    const TFuzzSandbox box("unzip-replay");
    Replay("unzip", kBinaryAlphabet + "./\\", 8, 300,
           [&box](const std::string& input) { FuzzUnzip(box, input); });
}

} // namespace
