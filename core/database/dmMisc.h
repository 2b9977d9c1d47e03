// The code-table data module: the code lists of CodeTable, the category labels of Category and
// the whole code-table documents of CodeTableXml.
#pragma once

#include "core/database/dmCustom.h"
#include "platform/dataset/DataSet.h"

#include <map>
#include <string>

namespace vexa {

// Code → description of one code list, ordered by code.
using TCodeTableMap = std::map<std::string, std::string>;

// The code-table data module. Used on the main thread; each operation closes what it opened.
class TMiscDM : public TCustomDM {
public:
    // Creates the queries on the database "VexaDB" (which need not be open yet).
    TMiscDM();

    dataset::TQuery qCodeTable; // Code, Description of the CodeTable rows whose Name is LIKE :name
    dataset::TQuery qCategory;  // Label of the Category rows whose Category is LIKE :cat
    dataset::TQuery qCodeTableXml; // set at each use: the CodeTableXml row whose Name is :Name
    dataset::TQuery qCommon;       // free query; callers set the statement

    // A data-set filter expression: "(" FieldName " like '<item>')" for each item of the
    // comma-separated List up to its first empty item, untrimmed, each item a quoted text
    // literal (quotes doubled), joined by " or "; "" for an empty List.
    static std::string PrepareCategoryFilter(const std::string& List, const std::string& FieldName);
    // Code → Description of the CodeTable rows whose Name is LIKE Pattern.
    TCodeTableMap PrepareCodeTable(const std::string& Pattern);
    // Label of the first Category row whose Category is LIKE Pattern; "" when none.
    std::string QueryCategoryLabel(const std::string& Pattern);
    // Description of the first CodeTable row whose Name is LIKE "CAT." + Code; "" when none.
    std::string QueryCodeLabel(const std::string& Code);
    // CodeXml of the CodeTableXml row Name, with its CodeFileName and SubDirType (SubDirType ""
    // when the table has no such column); all three "" when there is no row.
    std::string GetCodeTableXml(const std::string& Name, std::string& FileName,
                                std::string& SubDirType);
};

// The code-table data module, created when the core loads.
extern TMiscDM* MiscDM;

} // namespace vexa
