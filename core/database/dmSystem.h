// The data module of the settings table SystemConfig: its named queries and the row
// operations that the settings object forwards to.
#pragma once

#include "core/database/dmCustom.h"
#include "platform/dataset/DataSet.h"

#include <map>
#include <string>

namespace vexa {

// Owner of the settings table's queries. Keys (category and name) are matched exactly.
class TSystemDM : public TCustomDM {
public:
    // Creates the queries on the database "VexaDB" (which need not be open yet).
    TSystemDM();

    // Distinct categories with the Description of their "SYSCAT." code-table row.
    dataset::TQuery qSystemConfigCat;
    // Category, Name, Label, Description, DefaultValue, Value, Internal of one user (uid) and
    // one category (cat).
    dataset::TQuery qSystemConfig;
    // Value, DefaultValue of the row of one user (uid), category (pcat) and name (pname).
    dataset::TQuery qSystemConfigFromCN;
    // Sets Value (pvalue) of the row of one user (uid), category (pcat) and name (pname).
    dataset::TQuery qUpdateSystemConfig;
    // Adds the row of one user (uid), category (pcat) and name (pname) with Value (pvalue),
    // taking Label, Description, DefaultValue and Internal from the global row of that key.
    dataset::TQuery qInsertSystemConfig;
    // Copies every row of the pattern user (puid) to a new user (uid).
    dataset::TQuery qInitUserSystemConfig;
    // Sets Value (pvalue) and UserID (uid) of every row of a category (pcat) and name (pname).
    dataset::TQuery qUpdateUid;
    // Value, DefaultValue of the rows of a category (pcat) and name (pname), any user, global
    // rows first.
    dataset::TQuery qSystemConfigConditionCN;

    // Categories present in SystemConfig that have a "SYSCAT." code-table row, mapped to that
    // row's Description. A non-empty Filter is a comma-separated list of LIKE patterns (the
    // list ends at its first empty item) of which a category must match one.
    std::map<std::string, std::string> SystemConfigCategory(const std::string& Filter);
    // Opens qSystemConfig on the rows of one user and category and returns it; the query
    // stays open until the next call or until the database closes.
    dataset::TQuery& SystemConfig(int UserID, const std::string& Category);
    // The effective value of the row of that user, category and name; "" when none.
    std::string GetValueByUCN(int UserID, const std::string& Category, const std::string& Name);
    // Sets Value of the row of that user, category and name; a missing row is added.
    void SetValueByUCN(int UserID, const std::string& Category, const std::string& Name,
                       const std::string& Value);
    // Sets Value and UserID of every row of that category and name; when there is none, the
    // row is added for that user.
    void SetUidValueByCN(int UserID, const std::string& Category, const std::string& Name,
                         const std::string& Value);
    // Gives the user a copy of every row of user 1.
    void InitUserSystemConfig(int UserID);
    // The effective value of the first row of that category and name, of any user (global
    // rows first); "" when none.
    std::string GetValueByCatName(const std::string& Category, const std::string& Name);

private:
    void InsertRow(int UserID, const std::string& Category, const std::string& Name,
                   const std::string& Value);
};

// The effective value of a settings row: Value, or DefaultValue when Value is empty or holds
// only blanks.
std::string EffectiveValue(const std::string& Value, const std::string& DefaultValue);

// The settings data module, created when the core loads.
extern TSystemDM* SystemDM;

} // namespace vexa
