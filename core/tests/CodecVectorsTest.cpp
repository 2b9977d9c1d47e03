// Known answers of the established cipher pack (tests/data/vectors.txt): the LMD key generation,
// the DES stream and string forms, single DES blocks and the digests, reproduced by the codec,
// the crypto layer and the system's own DES.
#include "core/utils/unitDes.h"
#include "core/utils/unitSystem_Codec.h"
#include "platform/crypto/Des.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/Lmd.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace vexa {
namespace {

using vexa::test::Hex;
using vexa::test::Unhex;
// The hex text must not hold more bytes than TKey64 has room for, as the copy does not check; a
// shorter one leaves the remaining key bytes zero.
crypto::TKey64 KeyOf(std::string_view hex) {
    const std::string bytes = Unhex(hex);
    crypto::TKey64 key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// One vector line: its kind, its named fields, its unnamed input and the expected answer.
struct Vector {
    std::string line;
    std::string kind;
    std::map<std::string, std::string> fields; // key, pt, ct: inputs as bytes
    std::string keyForm;                       // raw, lmd or hextobuffer
    std::string keySource;                     // the quoted text the key is made from
    std::string input;                         // the unnamed input, as bytes
    std::string expected;                      // hex, or the quoted text
};

// Reads "..." (optionally followed by xN repetitions) or hex:.. from the front of the text.
std::string TakeInput(std::string_view& text) {
    if (text.starts_with("hex:")) {
        text.remove_prefix(4);
        // Without a following space find gives npos; the minimum turns that into the length of the
        // text, because remove_prefix must not go past the end.
        const auto end = std::min(text.find(' '), text.size());
        std::string bytes = Unhex(text.substr(0, end));
        text.remove_prefix(end);
        return bytes;
    }
    // Anything that does not start with a quote is read as bare hex up to the next space.
    if (!text.starts_with('"')) {
        const auto end = std::min(text.find(' '), text.size());
        std::string bytes = Unhex(text.substr(0, end));
        text.remove_prefix(end);
        return bytes;
    }
    // There are no escapes: the first quote after the opening one ends the text.
    const auto close = text.find('"', 1);
    std::string bytes(text.substr(1, close - 1));
    text.remove_prefix(close + 1);
    if (text.starts_with('x')) {
        std::size_t digits = 0;
        // stoi stops at the first character that is no digit and reports how many it used. For
        // "ab"x3 the count is 3 and digits is 1, so two characters, x3, are removed and the result
        // is ababab. A count of 0 gives an empty input.
        const int count = std::stoi(std::string(text.substr(1)), &digits);
        text.remove_prefix(1 + digits);
        std::string repeated;
        for (int i = 0; i < count; ++i) {
            repeated += bytes;
        }
        bytes = repeated;
    }
    return bytes;
}

Vector Parse(const std::string& line) {
    Vector v;
    v.line = line;
    // The last arrow is the separator, so an earlier one inside a quoted input stays part of that
    // input.
    const auto arrow = line.rfind(" -> ");
    std::string_view answer = std::string_view(line).substr(arrow + 4);
    v.expected = answer.starts_with('"') ? std::string(answer.substr(1, answer.size() - 2))
                                         : std::string(answer);
    std::string_view rest = std::string_view(line).substr(0, arrow);
    v.kind = std::string(rest.substr(0, rest.find(' ')));
    // Also drops the space after the kind, so a line needs at least that space before its arrow.
    rest.remove_prefix(v.kind.size() + 1);
    while (!rest.empty()) {
        const auto eq = rest.find('=');
        // An equals sign names a field only when it comes before the first space or quote. In
        // pt="a=b" the first one stands at 2 and the quote at 3, so pt is a name; in "a=b" the
        // quote comes first, so the whole is the unnamed input.
        const bool named = eq != std::string_view::npos && eq < rest.find_first_of(" \"");
        if (!named) {
            v.input = TakeInput(rest);
        } else {
            const std::string name(rest.substr(0, eq));
            rest.remove_prefix(eq + 1);
            // A parenthesis before the next space marks a key given with its origin. From
            // key=lmd("abc")=0011 the form is lmd and the source abc; once the closing )= is
            // dropped, 0011 is read below as the key bytes.
            if (name == "key" && rest.find('(') < rest.find(' ')) {
                const auto open = rest.find('(');
                v.keyForm = std::string(rest.substr(0, open));
                rest.remove_prefix(open + 1);
                v.keySource = TakeInput(rest);
                rest.remove_prefix(2); // ")="
            }
            v.fields[name] = TakeInput(rest);
        }
        while (!rest.empty() && rest.front() == ' ') {
            rest.remove_prefix(1);
        }
        if (rest.starts_with('(')) { // a remark such as "(300 bytes)"
            rest.remove_prefix(std::min(rest.find(')') + 1, rest.size()));
            while (!rest.empty() && rest.front() == ' ') {
                rest.remove_prefix(1);
            }
        }
    }
    return v;
}

std::vector<Vector> LoadVectors() {
    // A file that cannot be opened raises nothing here and gives an empty list; the counts in
    // ParsesEveryLine then fail.
    std::ifstream file(std::string(VEXA_TEST_DATA_DIR) + "/vectors.txt");
    std::vector<Vector> vectors;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line[0] != '#') {
            vectors.push_back(Parse(line));
        }
    }
    return vectors;
}

// Restores the default deployment keys when a test ends.
class CodecVectorsTest : public ::testing::Test {
protected:
    void TearDown() override { SetFilePassphrase(DefaultFilePassphrase); }
    // Read afresh for each test, as the framework builds a new fixture object every time.
    const std::vector<Vector> vectors = LoadVectors();

    std::vector<Vector> Of(std::string_view kind) const {
        std::vector<Vector> selected;
        std::copy_if(vectors.begin(), vectors.end(), std::back_inserter(selected),
                     [&](const Vector& v) { return v.kind == kind; });
        return selected;
    }
};

// The other tests loop over the vectors of a kind and would pass without one check if there were
// none; the counts rule that out for these five kinds.
TEST_F(CodecVectorsTest, ParsesEveryLine) {
    EXPECT_EQ(Of("lmdkey8").size(), 10u);
    EXPECT_EQ(Of("lmdkey16").size(), 8u);
    EXPECT_EQ(Of("desstream").size(), 12u);
    EXPECT_EQ(Of("desstringex").size(), 13u);
    EXPECT_EQ(Of("lmd2048").size(), 1u);
    EXPECT_EQ(Of("lmdkey8")[9].input.size(), 300u);
}

TEST_F(CodecVectorsTest, LmdKeysAndDigest) {
    for (const auto& v : Of("lmdkey8")) {
        const auto key = crypto::GenerateLMDKey(v.input);
        // The form without a length returns a key array, which is turned into bytes for Hex; the
        // result of the form with a length goes in directly.
        EXPECT_EQ(Hex({key.begin(), key.end()}), v.expected) << v.line;
    }
    for (const auto& v : Of("lmdkey16")) {
        EXPECT_EQ(Hex(crypto::GenerateLMDKey(v.input, 16)), v.expected) << v.line;
    }
    for (const auto& v : Of("lmd2048")) {
        EXPECT_EQ(Hex(crypto::HashLMD(v.input)), v.expected) << v.line;
    }
}

TEST_F(CodecVectorsTest, DesStreamFormUnderTheFilePassphrase) {
    for (const auto& v : Of("desstream")) {
        ASSERT_EQ(v.keyForm, "lmd") << v.line;
        // The key listed in the file is checked against its passphrase first, so that a wrong
        // cipher text below is not confused with a wrong key.
        EXPECT_EQ(Hex(v.fields.at("key")), Hex(crypto::GenerateLMDKey(v.keySource, 8))) << v.line;
        // DESEncryptStream takes no key argument: it works under the passphrase set here, which
        // outlasts the loop and is put back in TearDown.
        SetFilePassphrase(v.keySource);
        const std::string cipher = DESEncryptStream(v.fields.at("pt"), true);
        EXPECT_EQ(Hex(cipher), v.expected) << v.line;
        // The second argument selects the direction: true encrypts, false decrypts.
        EXPECT_EQ(DESEncryptStream(cipher, false), v.fields.at("pt")) << v.line;
    }
}

TEST_F(CodecVectorsTest, DesStringForm) {
    for (const auto& v : Of("desstringex")) {
        const std::string& plain = v.fields.at("pt");
        // Parse has already turned the key into bytes, while KeyOf expects hex, hence the way back
        // through Hex.
        const crypto::TKey64 key = KeyOf(Hex(v.fields.at("key")));
        EXPECT_EQ(crypto::DESEncryptStringEx(plain, key, true), v.expected) << v.line;
        EXPECT_EQ(crypto::DESEncryptStringEx(v.expected, key, false), plain) << v.line;
        // OSDesEncode and OSDesDecode take the key as text, so they are compared only where the
        // quoted text itself is the key.
        if (v.keyForm == "raw") {
            EXPECT_EQ(OSDesEncode(v.keySource, plain), v.expected) << v.line;
            EXPECT_EQ(OSDesDecode(v.keySource, v.expected), plain) << v.line;
        }
    }
}

TEST_F(CodecVectorsTest, SingleBlocksThroughBothDesImplementations) {
    for (const auto& v : Of("des-ecb")) {
        const std::string key = v.fields.at("key");
        EXPECT_EQ(Hex(EncryStr(v.fields.at("pt"), key)), v.expected) << v.line;
        // A copy, because Encrypt below writes its result over its input: source and target are
        // the same eight bytes.
        std::string block = v.fields.at("pt");
        auto* bytes = reinterpret_cast<std::uint8_t*>(block.data());
        crypto::TDesEcb(KeyOf(Hex(key))).Encrypt(bytes, bytes, 8);
        EXPECT_EQ(Hex(block), v.expected) << v.line;
    }
    for (const auto& v : Of("des-ecb-decrypt")) {
        EXPECT_EQ(Hex(DecryStr(v.fields.at("ct"), v.fields.at("key"))), v.expected) << v.line;
    }
}

TEST_F(CodecVectorsTest, Digests) {
    for (const auto& v : Of("md5")) {
        // Digests are compared as hex text, so the letter case used in the vector file matters.
        EXPECT_EQ(Hex(crypto::HashMD5(v.input)), v.expected) << v.line;
    }
    for (const auto& v : Of("sha1")) {
        EXPECT_EQ(Hex(crypto::HashSHA1(v.input)), v.expected) << v.line;
    }
}

} // namespace
} // namespace vexa
