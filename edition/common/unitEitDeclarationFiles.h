// The declaration files of the regional edition: the companion forms' files that an account's
// folder keeps for a period, the folder (label) each file lands in inside the export's period
// folder, and the writing of one file in the encoding its declaration line names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// One file of an export: the folder it lands in, its bare name and its bytes.
struct TDeclarationFile {
    std::string Label;
    std::string Name;
    std::string Content;
};

// How a companion file is recognised by its name. The accounting rule (empty Text and Label)
// takes a name that contains one of the accounting statements' names and labels it by the
// name's beginning; a name that only contains one keeps the label of the file before it.
struct TCompanionRule {
    std::string Text;  // a part of the name
    std::string Label; // the folder of the file
    std::string Group; // how the question names the kind
};

// The label of an accounting statement's file by the beginning of its name ("资产负债表",
// "利润表_准则", ...); "" when the name begins with none of them.
std::string AccountingLabel(std::string_view Name);

// Text with the characters a file mask reads as wild cards escaped.
std::string MaskLiteral(std::string_view Text);

// Pattern with {begin}, {end} and {tpid} replaced by those texts, each taken literally.
std::string CompanionFileMask(std::string_view Pattern, const std::string& Begin,
                              const std::string& End, const std::string& TaxPayerID);

// The files directly in Folder whose names match Mask ("*" and "?" as wild cards, any case),
// in name order, each read into memory and labelled by the rules; files no rule takes are
// left out. Groups receives the groups of the files taken, each once, in the rules' order.
std::vector<TDeclarationFile> ReadCompanionFiles(const std::string& Folder, const std::string& Mask,
                                                 const std::vector<TCompanionRule>& Rules,
                                                 std::vector<std::string>& Groups);

// True when the text's declaration names UTF-8 (encoding="utf-8" in any case).
bool DeclaresUtf8(std::string_view Content);
// A declaration made as UTF-8 text, in the encoding it declares: the text itself for UTF-8,
// else its GBK bytes.
std::string DeclaredEncodingOfText(const std::string& Utf8Text);
// A stored file's bytes in the encoding they declare: a UTF-8 declaration whose bytes are not
// UTF-8 (written in GBK) is converted once; everything else stays byte for byte.
std::string DeclaredEncodingOfBytes(const std::string& Bytes);

// Writes File into <PeriodFolder><Label>/<Name> (the folders created as needed) as a whole or
// not at all; returns the path. The label and the name must be bare names.
std::string WriteDeclarationFile(const std::string& PeriodFolder, const TDeclarationFile& File);

} // namespace vexa
