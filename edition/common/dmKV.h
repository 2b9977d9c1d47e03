// The regional data module: the statements through which the regional edition keeps single
// cell values of its forms in the table FormDataList (the carry-over of figures from one
// year's return into the next), and removes them when forms or accounts are deleted.
#pragma once

#include "core/database/dmCustom.h"
#include "platform/dataset/DataSet.h"
#include "platform/rtl/DateTime.h"

#include <optional>
#include <string>
#include <vector>

namespace vexa {

// The key of one kept cell value; at most one row holds a key.
struct TFormDataListKey {
    int AccountID = 0;         // the account the value belongs to
    std::string FormTypeName;  // the form type's Name (code)
    std::string FormSheetName; // the caption of the sheet the value comes from
    std::string CellName;      // source cell, "|", target cell
    std::string DateRanges;    // the four-digit year of the form's period begin
};

// One row of a code table of record-filing items with the account's stored value.
struct TFilingItem {
    int RecordID = 0;        // the code-table row's record id
    std::string Name;        // "TAX.QYSDSND.<item>"
    std::string Description; // the caption
    std::string Value;       // the account's AccountProp value named by Name; "" without one
};

// Owner of the regional edition's queries on the local database "VexaDB". Every value reaches
// SQL as a named parameter. Database errors pass to the caller; the query is closed afterwards
// either way.
class TKVDM : public TCustomDM {
public:
    TKVDM();

    // The statements of the operations below; each use replaces the statement first.
    dataset::TQuery qQuery;
    // Kept for the callers that set a statement of their own.
    dataset::TQuery qQuery2;
    dataset::TQuery qCommon;

    // Deletes the kept cells of the form's type and period year for the form's account, unless
    // another form of that account, type and year remains (call it before the form's row is
    // deleted): those cells are the carry-over of that other form too. Nothing for a form that
    // does not exist.
    void DelFormDataList(int FormID);
    // Deletes the kept cells of every form of the account (type and period year of each), for
    // use before the account's forms are deleted.
    void DeleteAccFormDataList(int AccountID);

    // Sets the value of the key's row; returns the rows changed (0 when there is none).
    int UpdateCellValue(const TFormDataListKey& Key, const std::string& Value);
    // Adds a row with the key and value.
    void InsertCellValue(const TFormDataListKey& Key, const std::string& Value);
    // UpdateCellValue, and InsertCellValue when no row changed.
    void SaveCellValue(const TFormDataListKey& Key, const std::string& Value);
    // The value of the key's row; nothing when there is none.
    std::optional<std::string> QueryCellValue(const TFormDataListKey& Key);
    // The description of an accounting system's code (code table "TAX.QYSDSND.SYKJZD"); ""
    // when the code has none.
    std::string QueryAccountingSystemText(const std::string& Code);

    // The number of the account's forms of the type and summary-filing mode (Form.SBBH; a row
    // whose SBBH was never set has the empty mode) with exactly the period Begin to End.
    int CountFormsOfPeriod(int AccountID, int FormTypeID, rtl::TDateTime Begin, rtl::TDateTime End,
                           const std::string& Mode);
    // The same for forms whose period contains the day Day (begin on or before it, end after).
    int CountFormsCovering(int AccountID, int FormTypeID, rtl::TDateTime Day,
                           const std::string& Mode);
    // The code-table rows whose Name begins with Prefix, in order of Name, each with the value
    // the account stores under that name (category, sub category and name joined by points).
    std::vector<TFilingItem> QueryFilingItems(const std::string& Prefix, int AccountID);

private:
    // Deletes the kept cells of one account, form type and year.
    void DeleteCells(int AccountID, const std::string& FormTypeName, const std::string& Year);
    // Runs qQuery's counting statement with the account, type and mode bound.
    int CountForms(int AccountID, int FormTypeID, const std::string& Mode);
    // Runs qQuery's statement, closing the query afterwards also when it fails.
    std::int64_t Execute();
};

// The regional data module of the process.
extern TKVDM* KVDM;

} // namespace vexa
