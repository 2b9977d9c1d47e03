// The code-table data module: its queries and lookups.
#include "core/database/dmMisc.h"

#include "core/database/dmCustomMain.h"

namespace vexa {

namespace {

// Looks up texts by key: descriptions in CodeTable, labels in Category and whole documents in
// CodeTableXml. A lookup binds its key, opens its query, copies the result into strings and closes
// again. PrepareCodeTable and QueryCodeLabel share qCodeTable, so neither may run while the other
// is still reading. PrepareCategoryFilter uses no query and only builds filter text.
TMiscDM miscDMInstance;

// The text of Column in the first row of Query opened with Value bound to Param; "" when none.
std::string FirstTextWhere(dataset::TQuery& query, const char* param, const std::string& value,
                           const char* column) {
    // The returned string is built before this guard is destroyed, so the field is read while the
    // query is still open.
    dataset::TCloseGuard closing{query};
    query.ParamByName(param).SetAsString(value);
    query.Open();
    return query.IsEmpty() ? std::string() : query.FieldByName(column).AsString();
}

std::string QuotedLiteral(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

TMiscDM* MiscDM = &miscDMInstance;

TMiscDM::TMiscDM()
    : qCodeTable(VexaDatabaseName), qCategory(VexaDatabaseName), qCodeTableXml(VexaDatabaseName),
      qCommon(VexaDatabaseName) {
    qCodeTable.SetSQL("SELECT Code, Description FROM CodeTable WHERE Name LIKE :name");
    qCategory.SetSQL("SELECT Label FROM Category WHERE Category LIKE :cat");
}

std::string TMiscDM::PrepareCategoryFilter(const std::string& List, const std::string& FieldName) {
    std::string filter;
    std::size_t from = 0;
    while (from <= List.size()) {
        // Without a further comma find gives npos, which min turns into the end of the list; from
        // then becomes size + 1 and the loop ends.
        const std::size_t comma = std::min(List.find(',', from), List.size());
        if (comma == from)
            break;
        // List "A,B" with FieldName "Cat" gives (Cat like 'A') or (Cat like 'B'); FieldName itself
        // goes in unquoted.
        filter += (filter.empty() ? "(" : " or (") + FieldName + " like " +
                  QuotedLiteral(List.substr(from, comma - from)) + ")";
        from = comma + 1;
    }
    return filter;
}

TCodeTableMap TMiscDM::PrepareCodeTable(const std::string& Pattern) {
    dataset::TCloseGuard closing{qCodeTable};
    qCodeTable.ParamByName("name").SetAsString(Pattern);
    qCodeTable.Open();
    TCodeTableMap codes;
    // When the matched rows repeat a Code, emplace keeps the Description read first.
    for (qCodeTable.First(); !qCodeTable.Eof(); qCodeTable.Next())
        codes.emplace(qCodeTable.FieldByName("Code").AsString(),
                      qCodeTable.FieldByName("Description").AsString());
    return codes;
}

std::string TMiscDM::QueryCategoryLabel(const std::string& Pattern) {
    return FirstTextWhere(qCategory, "cat", Pattern, "Label");
}

std::string TMiscDM::QueryCodeLabel(const std::string& Code) {
    return FirstTextWhere(qCodeTable, "name", "CAT." + Code, "Description");
}

std::string TMiscDM::GetCodeTableXml(const std::string& Name, std::string& FileName,
                                     std::string& SubDirType) {
    qCodeTableXml.SetSQL("SELECT * FROM CodeTableXml WHERE Name = :Name");
    dataset::TCloseGuard closing{qCodeTableXml};
    qCodeTableXml.ParamByName("Name").SetAsString(Name);
    qCodeTableXml.Open();
    // Cleared ahead of the empty check, so a missing row cannot leave the caller's earlier texts
    // in place.
    FileName.clear();
    SubDirType.clear();
    if (qCodeTableXml.IsEmpty())
        return {};
    FileName = qCodeTableXml.FieldByName("CodeFileName").AsString();
    if (const dataset::TField* subDir = qCodeTableXml.FindField("SubDirType"))
        SubDirType = subDir->AsString();
    return qCodeTableXml.FieldByName("CodeXml").AsString();
}

} // namespace vexa
