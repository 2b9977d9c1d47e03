// The regional account manager without its window: the property grid of one taxpayer account
// as rows, the rules that switch rows on and off by the values of others, saving the account
// with its properties in one transaction, and the import and export of the account's initial
// data. The window shows the rows and calls these operations from its buttons; messages go
// through the message-box presenter.
#pragma once

#include "core/xml/XXmlDom.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexa {

// How a row is drawn.
enum class TRowStyle { Default, Disabled, Required };

// One row of the property grid: a category row ("INFO", "QYSDSND") or a property row named
// Category + "_" + SubCategory + "_" + Name.
struct TAccountPropRow {
    std::string Name;
    bool IsCategory = false;
    std::string Caption; // the definition's label, with "(*)" when the property is required
    std::string Hint;
    int EditType = 0;      // 2 check box, 3 radio group, 6 currency, 7 percentage, 8 date
    std::string CodeTable; // the code table of list editors
    std::vector<std::pair<std::string, std::string>> Items; // list items: code, description
    // The value as the grid holds it: "1"/"0" for a check box, the percentage number (25 for
    // 25 %) for a percentage row, the text otherwise; nothing while null.
    std::optional<std::string> Value;
    bool Editable = true;
    TRowStyle Style = TRowStyle::Default;

    // The property name: the part after the second "_" of Name.
    std::string PropName() const;
    bool Required() const;
    bool IsCheckBox() const { return EditType == 2; }
    bool IsCurrency() const { return EditType == 6 || EditType == 7; }
    bool IsPercentage() const { return EditType == 7; }
    bool IsList() const { return EditType == 3 || !CodeTable.empty(); }
};

// The edition switch of an account: its property TAX/QYSDSND/KORVANPLUSFUNC is "1" when the key
// KORVANPLUSFUNC of section [SYSTEM] of <root>bin/BrancheVer.ini is "2", else "0".
void SaveEditionSwitch(int AccountID);

class TAccountManagerKVN {
public:
    TAccountManagerKVN();
    ~TAccountManagerKVN();

    // What the password box shows for the stored password of an existing account.
    static constexpr const char* PasswordPlaceholder = "JATUOBQDHJROR";

    // Set before each showing: the account to edit (-1 for a new one) and the new-account mode.
    int AccountID = -1;
    bool IsNewAccount = true;
    // The hidden boxes of the online login: login name and password. The password box shows
    // the placeholder "JATUOBQDHJROR" for the stored password of an existing account until
    // the user edits it (PasswordEdited).
    std::string LoginName, Password;
    bool PasswordEdited = false;
    // The grid.
    std::vector<TAccountPropRow> Rows;
    // Descriptions of the accounting-system code table: entry k for code k + 1.
    std::vector<std::string> SykjzdLabels;

    // ---- the grid ----
    // Rebuilds the rows from the database for AccountID (defaults for a new account) and fills
    // the hidden boxes and the name and number rows.
    void LoadData();
    // Adds the category row and the rows of one sub category.
    void LoadAccountProps(int ForAccountID, const std::string& Category,
                          const std::string& SubCategory);
    // The row of that name, or null.
    TAccountPropRow* FindRow(const std::string& Name);
    // The first row whose property name is Name, or null.
    TAccountPropRow* GetEditorRow(const std::string& Name);
    // The dependency rules for one row.
    void DoComBoxChangeChange(const TAccountPropRow& Row);
    // Switches a row on (default style, editable) or off (disabled style, read-only, value
    // reset: currency 0, list its first item, anything else the empty text).
    void EnableEditorRow(TAccountPropRow& Row, bool Enabled);
    // Refills the accounting-system list for an enterprise type.
    void SynSYKJZDItem(const std::string& QYLX);
    // The dependency rules for the rows in order up to the collection-method row.
    void IniVGrid();
    // A value the user entered in a row: stored, the row's style kept up with it, and for a
    // list the dependency rules run.
    void EditValue(TAccountPropRow& Row, std::optional<std::string> Value);
    // After an edit: a required row is drawn required while it is empty, else as usual; then
    // SynEditorRowItem.
    void OnVerticalGridEditValueChanged(TAccountPropRow& Row);
    // After an edit of the enterprise's tax mark: a mark above "0" makes the cross-region row
    // required and empties it, any other mark makes it optional with the value "0".
    void SynEditorRowItem(const TAccountPropRow& Row);
    // The stored text of a row's value ("1"/"0" for a check box, the fraction for a
    // percentage, "0" for an empty percentage).
    static std::string PropValueText(const TAccountPropRow& Row);

    // ---- saving ----
    // Every required row holds a value, and a required accounting system is not "0".
    bool ValidateData() const;
    // The Save button: the checks of the number, the required rows, the name and a number
    // another account has, then the save and its message. True when it saved.
    bool btnOKClick();
    // The stored form of the password to save: the account's stored one while the box was not
    // edited, else the stored form of the typed password ("" for an empty box).
    std::string StoredPassword();
    // Saves the account and its properties in one transaction, then a pending initial-data
    // document and the edition flag. A new account whose taxpayer ID another account already
    // has is refused. False, after the message, when nothing was saved.
    bool SaveData();
    // Stores every non-null property row of the grid for the account.
    void SaveAccountProps(int ForAccountID);

    // ---- initial data ----
    // Imports a file (plain or encrypted) into the grid; on success its document is kept for
    // the next save. A file that is neither shows the format message.
    bool input(const std::string& FileName);
    // Imports a document given as text; it is not kept.
    bool inputFromXmlString(const std::string& Text);
    // Fills the grid from a document: the login name, then each INFO and QYSDSND element whose
    // row exists; then the accounting-system list and the dependency rules. False when the
    // document has no body/TAX.
    bool input(const TXmlDDocument& Document);
    // The export text.
    std::string output() const;
    // The export file name the save dialog proposes.
    std::string ExportFileName() const;
    // The import button with the chosen file: imports it and says how it went.
    bool btnImportClick(const std::string& FileName);
    // The export button with the chosen path: writes the export, encrypted.
    bool cxButton1Click(const std::string& FileName);
    // The import from the previous product: RunImportWindow shows that window and gives its
    // output folder when it closed with OK; then every file of the folder becomes an account.
    void N1Click(const std::function<bool(std::string& Folder)>& RunImportWindow);
    // Imports every file of the folder (sub folders skipped) as a new account, reports the
    // counts and empties the folder.
    void ImportInitialDataFolder(const std::string& Folder);

    // True while an imported document waits for the next save.
    bool HasPendingInitialData() const { return pending_ != nullptr; }

private:
    std::string RowText(const std::string& PropName);
    bool Is(const std::string& PropName, const std::string& Code);
    void Enable(const std::string& PropName, bool Enabled);

    std::unique_ptr<TXmlDDocument> pending_;
};

} // namespace vexa
