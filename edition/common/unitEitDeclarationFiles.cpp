/*
 * Finds the companion files of a declaration, labels them, settles the encoding of declaration
 * contents and writes them into labelled folders. A pattern first becomes a file mask through
 * CompanionFileMask, and ReadCompanionFiles then matches names against it and reads the contents.
 * WriteDeclarationFile stores one such file under the folder named by its label. The functions
 * share no changing state; the table of accounting names is constant.
 */
#include "edition/common/unitEitDeclarationFiles.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "workspace/unitFormFiles.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>

namespace vexa {

namespace fs = std::filesystem;

namespace {

// The accounting statements' names, each with the label of a file whose name begins with it;
// the longer names first, so that "taxML_2007ZCFZB" is not read as a plain "ZCFZB".
struct TAccountingName {
    const char* Prefix;
    const char* Label;
};
constexpr TAccountingName AccountingNames[] = {{"taxML_2007ZCFZB", "资产负债表_准则"},
                                               {"taxML_2007LRB", "利润表_准则"},
                                               {"taxML_2007XJLLB", "现金流量表_准则"},
                                               {"taxML_2007SYZQYBDB", "所有者权益表_准则"},
                                               {"ZCFZB", "资产负债表"},
                                               {"LRB", "利润表"},
                                               {"XJLLB", "现金流量表"}};

// Finds the name anywhere in the file name, whereas AccountingLabel wants it at the start. A file
// can therefore count as accounting and still have no label of its own.
bool ContainsAccountingName(std::string_view Name) {
    return std::any_of(
        std::begin(AccountingNames), std::end(AccountingNames),
        [&](const TAccountingName& n) { return Name.find(n.Prefix) != std::string_view::npos; });
}

} // namespace

std::string AccountingLabel(std::string_view Name) {
    for (const TAccountingName& n : AccountingNames)
        if (Name.rfind(n.Prefix, 0) == 0)
            return n.Label;
    return {};
}

std::string MaskLiteral(std::string_view Text) {
    std::string escaped;
    for (char c : Text) {
        // The backslash makes fnmatch take the character literally: "a*b" becomes "a\*b" and
        // matches only that text.
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string CompanionFileMask(std::string_view Pattern, const std::string& Begin,
                              const std::string& End, const std::string& TaxPayerID) {
    const std::pair<std::string_view, const std::string&> fields[] = {
        {"{begin}", Begin}, {"{end}", End}, {"{tpid}", TaxPayerID}};
    std::string mask;
    // The pattern is read once from left to right and inserted values are not scanned again, so
    // braces in a value stay plain text. Wildcards of the pattern keep their effect:
    // "*_{tpid}_{begin}.xml" with "91A" and "20180101" gives "*_91A_20180101.xml".
    while (!Pattern.empty()) {
        const auto field = std::find_if(std::begin(fields), std::end(fields), [&](const auto& f) {
            return Pattern.substr(0, f.first.size()) == f.first;
        });
        if (field != std::end(fields)) {
            mask += MaskLiteral(field->second);
            Pattern.remove_prefix(field->first.size());
        } else {
            mask += Pattern.front();
            Pattern.remove_prefix(1);
        }
    }
    return mask;
}

std::vector<TDeclarationFile> ReadCompanionFiles(const std::string& Folder, const std::string& Mask,
                                                 const std::vector<TCompanionRule>& Rules,
                                                 std::vector<std::string>& Groups) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened yields no files instead of an exception. Folder must end with
    // a separator, because the file name is appended to it directly below.
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder, error)) {
        const std::string name = entry.path().filename().string();
        // Upper and lower case are treated alike, and a leading period must be matched by a period
        // in the mask, so "*" does not pick up hidden files.
        if (entry.is_regular_file(error) &&
            fnmatch(Mask.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0)
            names.push_back(name);
    }
    // Directory order is unspecified; sorting fixes which file comes before another, and an
    // unlabelled file takes its label from the one before it.
    std::sort(names.begin(), names.end());
    std::vector<TDeclarationFile> files;
    std::vector<bool> used(Rules.size(), false);
    std::string previous;
    for (const std::string& name : names) {
        for (std::size_t i = 0; i < Rules.size(); ++i) {
            const TCompanionRule& rule = Rules[i];
            // A rule with an empty text stands for the accounting statements. The first rule that
            // fits a name decides, and later ones are not tried even if the file ends up without a
            // label.
            const bool accounting = rule.Text.empty();
            if (accounting ? !ContainsAccountingName(name)
                           : name.find(rule.Text) == std::string::npos)
                continue;
            std::string label = accounting ? AccountingLabel(name) : rule.Label;
            if (label.empty())
                label = previous;
            // With no label of its own and no earlier labelled file, the file is left out and its
            // rule does not count as used.
            if (!label.empty()) {
                files.push_back({label, name, rtl::ReadFileBytes(Folder + name)});
                used[i] = true;
                previous = label;
            }
            break;
        }
    }
    // Groups follow the order of the rules, not of the files; a group already in the caller's list
    // is not added twice.
    for (std::size_t i = 0; i < Rules.size(); ++i)
        if (used[i] && std::find(Groups.begin(), Groups.end(), Rules[i].Group) == Groups.end())
            Groups.push_back(Rules[i].Group);
    return files;
}

bool DeclaresUtf8(std::string_view Content) {
    // Letter case does not matter, but only the form with double quotes and no blanks around the
    // equals sign is recognised.
    return rtl::LowerCase(Content).find("encoding=\"utf-8\"") != std::string::npos;
}

std::string DeclaredEncodingOfText(const std::string& Utf8Text) {
    return DeclaresUtf8(Utf8Text) ? Utf8Text : rtl::Utf8ToGbk(Utf8Text);
}

std::string DeclaredEncodingOfBytes(const std::string& Bytes) {
    // Converts only bytes that declare UTF-8 but are not valid UTF-8, taking them as GBK; other
    // content passes unchanged.
    return DeclaresUtf8(Bytes) && !rtl::IsValidUtf8(Bytes) ? rtl::GbkToUtf8(Bytes) : Bytes;
}

std::string WriteDeclarationFile(const std::string& PeriodFolder, const TDeclarationFile& File) {
    const std::string folder = JoinBareName(PeriodFolder, File.Label) + "/";
    // Creates missing parent folders too and accepts an existing one, so several files with the
    // same label can share a folder.
    fs::create_directories(folder);
    const std::string path = JoinBareName(folder, File.Name);
    rtl::WriteFileAtomically(path, File.Content);
    return path;
}

} // namespace vexa
