// The regional data module's statements on FormDataList.
#include "edition/common/dmKV.h"

#include "core/database/dmCustomMain.h"
#include "core/domain/unitVexaForm.h"
#include "platform/rtl/DateTime.h"

namespace vexa {

namespace {

TKVDM kvdmInstance;

// The four-digit year of a period begin, as DateRanges holds it.
std::string YearText(rtl::TDateTime date) {
    // Month and day are dropped, so periods beginning in January and in July 2012 both give "2012"
    // and share their kept cells.
    return std::to_string(rtl::DecodeDateTime(date).Year);
}

// Binds the five parameters that KeyCondition and the INSERT statement name. The names must stay
// the same in all three places.
void BindKey(dataset::TQuery& query, const TFormDataListKey& key) {
    query.ParamByName("aid").SetAsInteger(key.AccountID);
    query.ParamByName("ftn").SetAsString(key.FormTypeName);
    query.ParamByName("fsn").SetAsString(key.FormSheetName);
    query.ParamByName("cn").SetAsString(key.CellName);
    query.ParamByName("dr").SetAsString(key.DateRanges);
}

constexpr const char* KeyCondition = "AccountID = :aid AND FormTypeName = :ftn AND "
                                     "FormSheetName = :fsn AND CellName = :cn AND "
                                     "DateRanges = :dr";

} // namespace

// Points at a static object that lives as long as the process, so callers must not delete it.
TKVDM* KVDM = &kvdmInstance;

// The operations below replace qQuery's statement before they run it; qQuery2 keeps this one until
// a caller sets another.
TKVDM::TKVDM() : qQuery(VexaDatabaseName), qQuery2(VexaDatabaseName), qCommon(VexaDatabaseName) {
    const char* designStatement = "SELECT * FROM CodeTable WHERE Name = 'SZ_CWSJ_CJFORMLX'";
    qQuery.SetSQL(designStatement);
    qQuery2.SetSQL(designStatement);
}

// The guard is made before the statement runs, so the query is closed on an exception too. The row
// count is taken before the guard closes the query.
std::int64_t TKVDM::Execute() {
    const dataset::TCloseGuard closing{qQuery};
    return qQuery.ExecSQL();
}

// Sheet and cell names are left out of the condition, so the whole year of the form type goes at
// once for the account.
void TKVDM::DeleteCells(int AccountID, const std::string& FormTypeName, const std::string& Year) {
    qQuery.Close();
    qQuery.SetSQL("DELETE FROM FormDataList WHERE FormTypeName = :ftn AND DateRanges = :dr AND "
                  "AccountID = :aid");
    qQuery.ParamByName("ftn").SetAsString(FormTypeName);
    qQuery.ParamByName("dr").SetAsString(Year);
    qQuery.ParamByName("aid").SetAsInteger(AccountID);
    Execute();
}

void TKVDM::DelFormDataList(int FormID) {
    std::unique_ptr<TVexaFormMD> form = VexaFormHelper->QueryForm(FormID);
    // A form that does not exist comes back with ID 0.
    if (form->ID == 0)
        return;
    const rtl::TDateTimeParts begin = rtl::DecodeDateTime(form->BizDateBegin);
    qQuery.Close();
    // The form itself is excluded by its ID because its row is still in the table at this point;
    // otherwise the count would not reach 0.
    qQuery.SetSQL("SELECT COUNT(*) AS Others FROM Form WHERE AccountID = :aid AND FormType = :ft "
                  "AND ID <> :fid AND BizDateBegin >= :yb AND BizDateBegin < :ye");
    qQuery.ParamByName("aid").SetAsInteger(form->AccountID);
    qQuery.ParamByName("ft").SetAsInteger(form->FormType);
    qQuery.ParamByName("fid").SetAsInteger(FormID);
    // The year is a half-open range: for 2012, from 1 January 2012 up to but not including 1
    // January 2013. A time of day on 31 December still falls inside it.
    qQuery.ParamByName("yb").SetAsFloat(rtl::EncodeDate(begin.Year, 1, 1));
    qQuery.ParamByName("ye").SetAsFloat(rtl::EncodeDate(begin.Year + 1, 1, 1));
    qQuery.Open();
    const int others = qQuery.FieldByName("Others").AsInteger();
    // DeleteCells uses the same query, so the count is read and the query closed before going on.
    qQuery.Close();
    // The kept rows carry no form ID, so cells of two forms with the same account, type and year
    // cannot be told apart and must stay while one such form remains.
    if (others > 0)
        return;
    DeleteCells(form->AccountID, VexaFormHelper->QueryFormType(form->FormType)->Name,
                YearText(form->BizDateBegin));
}

// Unlike DelFormDataList this does not look for other forms, since the account's forms all go. Two
// forms of the same type and year repeat the same delete, and the second finds nothing left.
void TKVDM::DeleteAccFormDataList(int AccountID) {
    for (int formID : VexaFormHelper->QueryFormIDs(AccountID)) {
        std::unique_ptr<TVexaFormMD> form = VexaFormHelper->QueryForm(formID);
        DeleteCells(AccountID, VexaFormHelper->QueryFormType(form->FormType)->Name,
                    YearText(form->BizDateBegin));
    }
}

// The returned count matters: SaveCellValue takes 0 as the sign that the key has no row yet.
int TKVDM::UpdateCellValue(const TFormDataListKey& Key, const std::string& Value) {
    qQuery.Close();
    qQuery.SetSQL(std::string("UPDATE FormDataList SET Value = :v WHERE ") + KeyCondition);
    qQuery.ParamByName("v").SetAsString(Value);
    BindKey(qQuery, Key);
    return static_cast<int>(Execute());
}

// Does not look for an existing row with the key. Use SaveCellValue where one may exist, to keep
// one row for each key.
void TKVDM::InsertCellValue(const TFormDataListKey& Key, const std::string& Value) {
    qQuery.Close();
    qQuery.SetSQL("INSERT INTO FormDataList (AccountID, FormTypeName, FormSheetName, CellName, "
                  "DateRanges, Value) VALUES (:aid, :ftn, :fsn, :cn, :dr, :v)");
    BindKey(qQuery, Key);
    qQuery.ParamByName("v").SetAsString(Value);
    Execute();
}

// Trying the update first keeps the key unique: the first save changes 0 rows and inserts, a
// second save changes that row and stops.
void TKVDM::SaveCellValue(const TFormDataListKey& Key, const std::string& Value) {
    if (UpdateCellValue(Key, Value) == 0)
        InsertCellValue(Key, Value);
}

// Keeps a missing row apart from a stored empty value: the first gives no value, the second an
// empty string.
std::optional<std::string> TKVDM::QueryCellValue(const TFormDataListKey& Key) {
    qQuery.Close();
    qQuery.SetSQL(std::string("SELECT Value FROM FormDataList WHERE ") + KeyCondition);
    BindKey(qQuery, Key);
    qQuery.Open();
    std::optional<std::string> value;
    if (!qQuery.IsEmpty())
        value = qQuery.FieldByName("Value").AsString();
    qQuery.Close();
    return value;
}

std::string TKVDM::QueryAccountingSystemText(const std::string& Code) {
    qQuery.Close();
    qQuery.SetSQL("SELECT Description FROM CodeTable WHERE Name = 'TAX.QYSDSND.SYKJZD' AND "
                  "Code = :code");
    qQuery.ParamByName("code").SetAsString(Code);
    qQuery.Open();
    // The text is copied out before the query closes. An unknown code and an empty description
    // look the same to the caller.
    std::string text = qQuery.IsEmpty() ? "" : qQuery.FieldByName("Description").AsString();
    qQuery.Close();
    return text;
}

// Begin and End must equal the stored values exactly, time of day included, since they are
// compared as numbers. CountForms binds the remaining parameters and runs the statement.
int TKVDM::CountFormsOfPeriod(int AccountID, int FormTypeID, rtl::TDateTime Begin,
                              rtl::TDateTime End, const std::string& Mode) {
    qQuery.Close();
    // In SQL a NULL equals nothing, so without COALESCE the forms whose SBBH was never set would
    // be missed when Mode is empty.
    qQuery.SetSQL("SELECT COUNT(*) AS Found FROM Form WHERE AccountID = :aid AND FormType = :ft "
                  "AND BizDateBegin = :b AND BizDateEnd = :e AND COALESCE(SBBH, '') = :mode");
    qQuery.ParamByName("b").SetAsFloat(Begin);
    qQuery.ParamByName("e").SetAsFloat(End);
    return CountForms(AccountID, FormTypeID, Mode);
}

int TKVDM::CountFormsCovering(int AccountID, int FormTypeID, rtl::TDateTime Day,
                              const std::string& Mode) {
    qQuery.Close();
    // The end day is outside the period: a form from 1 January 2012 to 1 January 2013 covers 31
    // December 2012 but not 1 January 2013.
    qQuery.SetSQL("SELECT COUNT(*) AS Found FROM Form WHERE AccountID = :aid AND FormType = :ft "
                  "AND BizDateBegin <= :day AND BizDateEnd > :day AND COALESCE(SBBH, '') = :mode");
    qQuery.ParamByName("day").SetAsFloat(Day);
    return CountForms(AccountID, FormTypeID, Mode);
}

// The caller must have set a statement with the parameters aid, ft and mode and a result column
// Found, and bound its own dates. COUNT yields one row even without matches, so no test for an
// empty result is needed.
int TKVDM::CountForms(int AccountID, int FormTypeID, const std::string& Mode) {
    const dataset::TCloseGuard closing{qQuery};
    qQuery.ParamByName("aid").SetAsInteger(AccountID);
    qQuery.ParamByName("ft").SetAsInteger(FormTypeID);
    qQuery.ParamByName("mode").SetAsString(Mode);
    qQuery.Open();
    return qQuery.FieldByName("Found").AsInteger();
}

std::vector<TFilingItem> TKVDM::QueryFilingItems(const std::string& Prefix, int AccountID) {
    const dataset::TCloseGuard closing{qQuery};
    qQuery.Close();
    // The account is tested in the join, not in WHERE, so items without a stored value still
    // appear. The joined name has the form "TAX.QYSDSND.X" from category, sub category and name.
    // Comparing with substr instead of LIKE gives "%" and "_" in the prefix no special meaning.
    qQuery.SetSQL("SELECT c.rowid AS RecordID, c.Name, c.Description, p.Value FROM CodeTable c "
                  "LEFT JOIN AccountProp p ON p.AccountID = :aid AND "
                  "p.Category || '.' || p.SubCategory || '.' || p.Name = c.Name "
                  "WHERE substr(c.Name, 1, length(:prefix)) = :prefix ORDER BY c.Name");
    qQuery.ParamByName("aid").SetAsInteger(AccountID);
    qQuery.ParamByName("prefix").SetAsString(Prefix);
    qQuery.Open();
    std::vector<TFilingItem> items;
    // The values fill TFilingItem by position, so their order must follow the order of its fields.
    for (qQuery.First(); !qQuery.Eof(); qQuery.Next())
        items.push_back(
            {qQuery.FieldByName("RecordID").AsInteger(), qQuery.FieldByName("Name").AsString(),
             qQuery.FieldByName("Description").AsString(), qQuery.FieldByName("Value").AsString()});
    return items;
}

} // namespace vexa
