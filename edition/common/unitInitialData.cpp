// Reading, encrypting and storing the initial-data document of an account.
#include "edition/common/unitInitialData.h"

#include "core/domain/unitVexaForm.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Files.h"
#include "platform/rtl/FileIO.h"

#include <sstream>

namespace vexa {

// Turns an account's initial data from file bytes into an XML document and back, and keeps it in
// the account's data folder. Storing goes from document to encrypted bytes to file; loading goes
// back through the same parser that takes plain and encrypted files alike, so a stored plain file
// would load as well. Failures while reading come out as null, while a failed write reaches the
// caller as an exception.
const std::array<const char*, 24> InitialDataInfoElements = {
    "NSRSBH", "GSDZDAH", "DSJSJDM",  "NSRMC",    "NSRMCYW", "SCJYDZ", "SCJYDZYW",  "SCJYDZYB",
    "GSZCRQ", "SWDJRQ",  "KYRQ",     "FDDBRMC",  "CWFZRMC", "BSRMC",  "BSRDH",     "BSRYX",
    "HYDM",   "HYMC",    "DJZCLXDM", "DJZCLXMC", "SWJGDM",  "SWJGMC", "NSRSWJGDM", "NSRSWJGMC"};

const std::array<const char*, 34> InitialDataQysdsndElements = {
    "NSRLB",     "GDSBS",    "QYLX",           "SYKJZD",      "QYSDSBS",   "ZSQ",
    "ZSFS",      "YJFS",     "HDFS",           "YSSDL",       "HDSE",      "JWSDDKFF",
    "GQZRSS6",   "BYKCJSFF", "SFCSGJJXZHJZHY", "SFYGXJSQYJM", "SFYMCBFJM", "SFYGDQYHJM",
    "SFYQTJM",   "HJBH5",    "JJNJS5",         "AQSC5",       "QTDM5",     "SBLB",
    "HJBZ",      "NDJDYJBL", "GLJY",           "JWTZ",        "JWZFKX",    "YYJSDSE",
    "ZJGFTSDSE", "ZYFPSDSE", "FZJGFTSDSE",     "LJJZYHNDCCE"};

namespace {

std::unique_ptr<TXmlDDocument> TryParse(const std::string& bytes) {
    auto document = std::make_unique<TXmlDDocument>();
    try {
        std::istringstream stream(bytes);
        document->Load(stream);
    } catch (const std::exception&) {
        return nullptr;
    }
    // A load that leaves no root element counts as a failure too, so ParseInitialData goes on to
    // try decryption.
    return document->DocumentElement() ? std::move(document) : nullptr;
}

} // namespace

std::unique_ptr<TXmlDDocument> ParseInitialData(const std::string& Bytes) {
    if (auto plain = TryParse(Bytes))
        return plain;
    try {
        return TryParse(DESEncryptStream(Bytes, false));
    } catch (const std::exception&) {
        return nullptr; // neither plain nor decryptable
    }
}

std::string EncryptedInitialData(const TXmlDDocument& Document) {
    return DESEncryptStream(Document.SaveToBytes(), true);
}

std::string StoredInitialDataPath(int AccountID) {
    return VexaFormDataDir(AccountID) + InitialDataFileName;
}

void StoreInitialData(int AccountID, const TXmlDDocument& Document) {
    // The folder of a new account may not exist yet, and the write needs it.
    OSForceDirectories(VexaFormDataDir(AccountID));
    rtl::WriteFileAtomically(StoredInitialDataPath(AccountID), EncryptedInitialData(Document));
}

std::unique_ptr<TXmlDDocument> LoadStoredInitialData(int AccountID) {
    try {
        return ParseInitialData(rtl::ReadFileBytes(StoredInitialDataPath(AccountID)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string SafeFileName(std::string Name) {
    // The cast matters where char is signed: the bytes of Chinese text are negative there and
    // would compare below 0x20, turning the name into underscores.
    for (char& c : Name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    // Also true for an empty name, so the result is never empty. ".." becomes "_", while "a/../b"
    // is "a_.._b" by now and passes.
    if (Name.find_first_not_of('.') == std::string::npos)
        return "_";
    return Name;
}

TXmlDNode* InitialDataTax(const TXmlDDocument& Document) {
    TXmlDNode* root = Document.DocumentElement();
    TXmlDNode* body = root ? root->SelectSingleNode("body") : nullptr;
    return body ? body->SelectSingleNode("TAX") : nullptr;
}

} // namespace vexa
