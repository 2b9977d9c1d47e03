// The form-data codec picks one encryptor and one compressor per call; the file-name routines
// build names from the classic date patterns and never hand out a name twice.
#include "core/domain/unitVexaFormData.h"

#include "core/globals/unitConsts.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

#include <filesystem>
#include <mutex>
#include <set>

namespace vexa {

namespace {

constexpr const char* XmlExt = ".xml";
constexpr const char* DataFilePattern = "%s_%s_%s_%s%s";
// Both date patterns give fixed-width digits, so a form F1 for January 2024 saved at 10:15:30 gets
// the name F1_20240101_20240131_101530 plus the default extension. In the time pattern "nn" stands
// for minutes, because "mm" is the month.
constexpr const char* DatePattern = "yyyymmdd";
constexpr const char* TimePattern = "hhnnss";
constexpr int SecondsPerDay = 24 * 60 * 60;

// The position where the name part of Path begins: after its last "/", "\" or drive ":".
std::size_t NameStart(const std::string& path) {
    const auto delimiter = path.find_last_of("/\\:");
    return delimiter == std::string::npos ? 0 : delimiter + 1;
}

// Path with its extension (from the last "." of its name part) replaced by Ext, or Ext
// appended when it has none.
std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    const auto dot = path.rfind('.');
    // A dot inside a folder name is no extension: in "data.d/form" the last dot is at 4 but the
    // name starts at 7, so the extension is appended instead of cutting the path at the folder.
    if (dot == std::string::npos || dot < NameStart(path))
        return path + ext;
    return path.substr(0, dot) + ext;
}

// Shared body of the two conversions below. An empty path or a source that is not a regular file
// ends the call silently, with dest untouched, so callers get no sign that nothing was converted.
void ConvertFile(const std::string& source, const std::string& dest, const std::string& passphrase,
                 bool encrypt) {
    std::error_code error;
    if (source.empty() || dest.empty() || !std::filesystem::is_regular_file(source, error))
        return;
    const TVFDGenerator generator(source, passphrase);
    // The whole source is in memory before dest is written, so both paths may name the same file.
    const std::string bytes = rtl::ReadFileBytes(source);
    rtl::WriteFileAtomically(dest, encrypt ? generator.Encrypt(bytes) : generator.Decrypt(bytes));
}

// Names given out by this process, so that two forms created before either file exists
// still get different names.
struct TIssuedNames {
    std::mutex Mutex;
    std::set<std::string> Names;
};

// The set lives until the process ends and names are not taken out again, so a name stays used
// even after its file is deleted. Hold Mutex while touching Names.
TIssuedNames& IssuedDataFileNames() {
    static TIssuedNames issued;
    return issued;
}

// True when Pattern holds only "%%" and text conversions "%[index:][-][width][.precision]s".
bool HasOnlyTextConversions(const std::string& pattern) {
    auto digits = [&](std::size_t& i) {
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9')
            ++i;
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (++i < pattern.size() && pattern[i] == '%')
            continue;
        // Digits after "%" may be an index or a width, and only a following ":" tells which. In
        // "%1:8s" the 1 is an index; in "%8s" no colon follows, so the position goes back and the
        // 8 is read again as the width.
        const std::size_t indexStart = i;
        digits(i);
        if (i < pattern.size() && pattern[i] == ':')
            ++i;
        else
            i = indexStart;
        if (i < pattern.size() && pattern[i] == '-')
            ++i;
        digits(i);
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            digits(i);
        }
        // A pattern that ends inside a conversion, such as a lone "%" at the end, is refused here
        // too.
        if (i >= pattern.size() || (pattern[i] != 's' && pattern[i] != 'S'))
            return false;
    }
    return true;
}

// Text with every character that could name another directory replaced by "_".
// A file name holds no folder separators, no ":" and no NUL: each becomes "_".
std::string SafeFileNameText(std::string text) {
    for (char& c : text)
        if (c == '/' || c == '\\' || c == ':' || c == '\0')
            c = '_';
    return text;
}

} // namespace

TVFDGenerator::TVFDGenerator() : Passphrase(FormDataPassphrase()) {}

TVFDGenerator::TVFDGenerator(std::string fileName, std::string passphrase)
    : Passphrase(std::move(passphrase)), FileName(std::move(fileName)) {}

TVFDGenerator::TVFDGenerator(std::string fileName, std::string passphrase, std::string options,
                             TVFDEncryption encryption, TVFDCompression compression)
    : Passphrase(std::move(passphrase)), FileName(std::move(fileName)), Compression(compression),
      Encryption(encryption), Options(std::move(options)) {}

// A new encryptor is made for each call, so the generator keeps no cipher state between calls.
// Values other than DES and PKI fall to the pass-through type in the default branch.
std::unique_ptr<TVFDEncryptor> TVFDGenerator::CreateEncryptor() const {
    switch (Encryption) {
    case vfdeDES:
        return std::make_unique<TVFDDESEncryptor>();
    case vfdePKI:
        return std::make_unique<TVFDPKIEncryptor>();
    default:
        return std::make_unique<TVFDNoneEncryptor>();
    }
}

std::unique_ptr<TVFDCompressor> TVFDGenerator::CreateCompressor() const {
    if (Compression == vfdcPKZip)
        return std::make_unique<TVFDPKZipCompressor>();
    return std::make_unique<TVFDNoneCompressor>();
}

std::string TVFDGenerator::Encrypt(const std::string& stream) const {
    return CreateEncryptor()->Encrypt(stream, Passphrase);
}

std::string TVFDGenerator::Decrypt(const std::string& stream) const {
    return CreateEncryptor()->Decrypt(stream, Passphrase);
}

std::string TVFDGenerator::Compress(const std::string& stream) const {
    return CreateCompressor()->Compress(stream, FileName, Options);
}

std::string TVFDGenerator::Decompress(const std::string& stream) const {
    return CreateCompressor()->Decompress(stream, FileName, Options);
}

// Form data is encrypted twice, first alone and then with the whole archive, while the XML gets
// only the outer layer. A reader must therefore decrypt, unpack and decrypt the data entry again.
// Null and empty data are treated alike: the result then holds the XML only.
std::string TVFDGenerator::Pack(const std::string* data, const std::string& xml) const {
    const auto compressor = CreateCompressor();
    // Entry names never carry directories, whatever the constructor was given.
    const std::string name = FileName.substr(NameStart(FileName));
    // Both entries share one base name: "dir/form.xls" gives "form" with the default extension for
    // the data and "form.xml" for the XML.
    const std::string dataName = ChangeFileExt(name, VexaFileDefaultExt());
    const std::string xmlName = ChangeFileExt(name, XmlExt);
    if (data != nullptr && !data->empty())
        return Encrypt(compressor->Pack(Encrypt(*data), xml, dataName, xmlName));
    return Encrypt(compressor->Compress(xml, xmlName, std::string()));
}

std::optional<std::string> TVFDGenerator::Unpack(const std::string&, const std::string&) const {
    return std::nullopt;
}

void TVFDGenerator::SetFileName(const std::string& path) {
    FileName = path.substr(NameStart(path));
}

void VexaConvertXLS2VFD(const std::string& source, const std::string& dest,
                        const std::string& passphrase) {
    ConvertFile(source, dest, passphrase, true);
}

void VexaConvertVFD2XLS(const std::string& source, const std::string& dest,
                        const std::string& passphrase) {
    ConvertFile(source, dest, passphrase, false);
}

// Position counts from 1. With "101" positions 1 and 3 are true, while 2, 0 and 4 are false; any
// character but '0' counts as set. The lower bound is tested before the cast, which would turn a
// negative number into a huge one.
bool TVexaFormType::GetFtConfig(int position) const {
    return position >= 1 && static_cast<std::size_t>(position) <= FtConfig.size() &&
           FtConfig[static_cast<std::size_t>(position) - 1] != '0';
}

std::string VexaTemplateDir() {
    return VexaGlobals->RootPath + "template/";
}

std::string VexaFormDataDir() {
    return VexaFormDataDir(VexaGlobals->CurrentAccountID);
}

// A negative account gives an empty path, which VexaFormDataFileName takes as "no folder to look
// in".
std::string VexaFormDataDir(int accountID) {
    if (accountID < 0)
        return {};
    return VexaGlobals->RootPath + "data/" + std::to_string(accountID) + "/";
}

std::string VexaFormDataFileName(const std::string& code, rtl::TDateTime bizDateBegin,
                                 rtl::TDateTime bizDateEnd) {
    return VexaFormDataFileName(code, bizDateBegin, bizDateEnd, VexaFormDataDir(), rtl::Now());
}

std::string VexaFormDataFileName(const std::string& code, rtl::TDateTime bizDateBegin,
                                 rtl::TDateTime bizDateEnd, const std::string& dir,
                                 rtl::TDateTime now) {
    const std::string begin = rtl::FormatDateTime(DatePattern, bizDateBegin);
    const std::string end = rtl::FormatDateTime(DatePattern, bizDateEnd);
    auto& issued = IssuedDataFileNames();
    // The lock covers both the search and the insert below; otherwise two threads could find the
    // same name free and both take it.
    std::lock_guard lock(issued.Mutex);
    std::string name;
    // A taken name moves the time on by one second per try, so 101530 becomes 101531. After 235959
    // comes 000000, and the period dates in the name stay as they are.
    for (int second = 0; second < SecondsPerDay; ++second) {
        const std::string time =
            rtl::FormatDateTime(TimePattern, now + second / static_cast<double>(SecondsPerDay));
        name = rtl::Format(DataFilePattern, {code, begin, end, time, VexaFileDefaultExt()});
        std::error_code error;
        // Issued names are keyed with their folder, so two accounts may use the same file name.
        // With an empty folder only the issued names are checked, not the disk.
        const bool taken = issued.Names.count(dir + name) != 0 ||
                           (!dir.empty() && std::filesystem::exists(dir + name, error));
        if (!taken)
            break;
    }
    issued.Names.insert(dir + name);
    return name;
}

std::string VexaExportedFileName(const std::string& pattern, const std::string& text,
                                 rtl::TDateTime bizDateBegin, rtl::TDateTime bizDateEnd,
                                 const std::string& ext) {
    if (!HasOnlyTextConversions(pattern))
        return {};
    try {
        // The pattern's arguments are 0 for the begin date, 1 for the end date and 2 for the text.
        // Cleaning comes last, so it covers the pattern, the text and the extension: "%2:s_%0:s"
        // with text "A/B", a begin of 1 January 2024 and ".xls" gives "A_B_20240101.xls".
        return SafeFileNameText(
            rtl::Format(pattern, {rtl::FormatDateTime(DatePattern, bizDateBegin),
                                  rtl::FormatDateTime(DatePattern, bizDateEnd), text}) +
            ext);
    } catch (const rtl::EConvertError&) {
        // The check above does not look at index values, so a conversion error can still arise in
        // Format; it gives the same empty result as a refused pattern.
        return {};
    }
}

} // namespace vexa
