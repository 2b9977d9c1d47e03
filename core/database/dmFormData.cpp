// The form data module: its statements and the operations over them.
#include "core/database/dmFormData.h"

#include "core/database/dmCustomMain.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitVexaException.h"
#include "platform/rtl/FileIO.h"

#include <cmath>

namespace vexa {

namespace {

// Reads and writes forms, form types and responses through query objects that live as long as the
// module. The constructor gives most queries a fixed text; a method then binds the parameters by
// name and runs the statement. Methods that return objects or lists copy the rows out and close
// the query through a guard, while FilterForm, the gather methods and QueryFormByWhere leave
// theirs open for the caller to read. `qQuery` and `qCommon` have no fixed text: each method that
// uses them sets its own SQL. Inserts get their new ID from NewRowID, which has to run straight
// after the insert.
TFormDataDM formDataDMInstance;

// The columns of one form type, as both form-type queries return them.
constexpr const char* FormTypeColumns =
    "SELECT ID, Category, SubCategory, Name, Description, TemplateURL, Version, Build, "
    "BizDateType, PzzlDm, FtConfig FROM FormType ";

// The form list columns shared by the backup and category queries, and their selection of an
// account's forms by category and optional sub-category.
constexpr const char* FormListColumns =
    "SELECT f.ID AS id, f.FormType AS formType, f.CreateDate AS createDate, "
    "f.ModifiedDate AS modifiedDate, f.BizDateBegin AS bizDateBegin, "
    "f.BizDateEnd AS bizDateEnd, f.SBBH, t.Description ";
// An unset or empty SubCategory makes the first half of the last condition true, so every
// sub-category passes. The inner join leaves out a form whose type has no FormType row. The text
// ends in a space so that a further condition or an ORDER BY can be appended.
constexpr const char* FormsOfCategory =
    "FROM Form f JOIN FormType t ON t.ID = f.FormType "
    "WHERE f.AccountID = :AccountId AND t.Category = :Category "
    "AND (COALESCE(:SubCategory, '') = '' OR t.SubCategory = :SubCategory) ";

// Reads the current row of a form-type query into a form type.
std::unique_ptr<TVexaFormType> ReadFormType(dataset::TQuery& query) {
    // The object is created before the row test, so callers get an object and not a null pointer
    // even when nothing was found. QueryFormTypeIDByName and QueryFormTemplateURL rely on this
    // when they dereference the result unchecked. The query has to be open already.
    auto type = std::make_unique<TVexaFormType>();
    if (query.IsEmpty())
        return type;
    type->ID = query.FieldByName("ID").AsInteger();
    type->Category = query.FieldByName("Category").AsString();
    type->SubCategory = query.FieldByName("SubCategory").AsString();
    type->Name = query.FieldByName("Name").AsString();
    type->Description = query.FieldByName("Description").AsString();
    type->TemplateURL = query.FieldByName("TemplateURL").AsString();
    type->Version = query.FieldByName("Version").AsString();
    type->Build = query.FieldByName("Build").AsString();
    type->BizDateType = query.FieldByName("BizDateType").AsString();
    type->PzzlDm = query.FieldByName("PzzlDm").AsString();
    type->FtConfig = query.FieldByName("FtConfig").AsString();
    return type;
}

// Reads a column the table may lack: a missing column gives an empty text, so the rest of the row
// can still be loaded.
std::string OptionalText(const dataset::TQuery& query, const char* column) {
    const dataset::TField* field = query.FindField(column);
    return field != nullptr ? field->AsString() : std::string();
}

// The first and last instant of a calendar year, as a half-open range.
void YearRange(int year, rtl::TDateTime& begin, rtl::TDateTime& end) {
    // For 2023 this gives 1 January 2023 and 1 January 2024. Since the end is excluded, a time
    // late on 31 December still falls inside.
    begin = rtl::EncodeDate(year, 1, 1);
    end = rtl::EncodeDate(year + 1, 1, 1);
}

// Compares calendar years, not distance: 31 December 2022 and 1 January 2023 are one day apart and
// still differ.
bool SameYear(rtl::TDateTime a, rtl::TDateTime b) {
    return rtl::DecodeDateTime(a).Year == rtl::DecodeDateTime(b).Year;
}

int MaxID(dataset::TQuery& query) {
    // The guard stands before Open so that the query is closed on every way out, including an
    // exception while the field is read.
    dataset::TCloseGuard closing{query};
    query.Open();
    return query.IsEmpty() ? -1 : query.FieldByName("MaxID").AsInteger();
}

} // namespace

// Points to a static object of this file, so nobody may delete it. The address is already set
// before that object is constructed, so static initializers in other files must not use it.
TFormDataDM* FormDataDM = &formDataDMInstance;

bool IsBareFileName(const std::string& URL) {
    // The length 3 is needed because the set holds a NUL as its last character; without it the
    // string would end before the NUL and such names would pass. "form1.xml" is accepted, while
    // "..", "a/b" and "a\b" are refused.
    return !URL.empty() && URL != "." && URL != ".." &&
           URL.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Ties each table and query to the database by name and sets texts only. Nothing is opened here,
// which matters because the static instance is built before main runs, when OpenDB has not been
// called yet.
TFormDataDM::TFormDataDM()
    : tabForm(VexaDatabaseName), tabFormType(VexaDatabaseName), qForm(VexaDatabaseName),
      qMaxFormID(VexaDatabaseName), qInsertForm(VexaDatabaseName), qDeleteForm(VexaDatabaseName),
      qFormTypeByName(VexaDatabaseName), qFormTypeByID(VexaDatabaseName),
      qUpdateFormModifiedDate(VexaDatabaseName), tabFormResponse(VexaDatabaseName),
      qInsertFormResponse(VexaDatabaseName), qUpdateFormResponse(VexaDatabaseName),
      qMaxResponseID(VexaDatabaseName), qQueryForm(VexaDatabaseName),
      qFormByGather(VexaDatabaseName), qFormDetailByGather(VexaDatabaseName),
      qFormIDs(VexaDatabaseName), qUpdateFormSBBH(VexaDatabaseName),
      qUpdateFormBizDate(VexaDatabaseName), qFormData(VexaDatabaseName),
      qFormByWhere(VexaDatabaseName), tabFormReference(VexaDatabaseName),
      qFormByAccountAndCategory(VexaDatabaseName), qSaveXml(VexaDatabaseName),
      qCommon(VexaDatabaseName), qDeleteFormByUrl(VexaDatabaseName),
      qFormReference(VexaDatabaseName), qFormGuid(VexaDatabaseName),
      qDeleteFormByGuid(VexaDatabaseName), qUpdateFormMemo(VexaDatabaseName),
      qCodeTableAccountProp(VexaDatabaseName), qFormTypeNameByID(VexaDatabaseName),
      qQuery(VexaDatabaseName), qBizDateType(VexaDatabaseName), qQuery2(VexaDatabaseName),
      qLastInsertID(VexaDatabaseName) {
    tabForm.SetTableName("Form");
    tabFormType.SetTableName("FormType");
    tabFormResponse.SetTableName("FormResponse");
    tabFormReference.SetTableName("FormReference");
    qForm.SetSQL("SELECT * FROM Form WHERE ID = :fid");
    qMaxFormID.SetSQL("SELECT MAX(ID) AS MaxID FROM Form");
    // SBBH and Memo are not among the inserted columns; they are filled later by UpdateFormSBBH
    // and UpdateFormMemo.
    qInsertForm.SetSQL(
        "INSERT INTO Form (AccountID, FormType, Version, Build, CreateUser, CreateDate, "
        "ModifiedDate, URL, BizDateBegin, BizDateEnd, BizDateType, GUID) VALUES (:aid, :tid, "
        ":version, :build, :uid, :dtCreate, :dtModified, :url, :dtBegin, :dtEnd, "
        ":BizDateType, :GUID)");
    qDeleteForm.SetSQL("DELETE FROM Form WHERE ID = :fid");
    qFormTypeByName.SetSQL(std::string(FormTypeColumns) + "WHERE Name = :tname");
    qFormTypeByID.SetSQL(std::string(FormTypeColumns) + "WHERE ID = :id");
    qUpdateFormModifiedDate.SetSQL("UPDATE Form SET ModifiedDate = :md WHERE ID = :fid");
    qInsertFormResponse.SetSQL("INSERT INTO FormResponse (FormID, SubmitDate, State) "
                               "VALUES (:fid, :dtSubmit, :state)");
    qUpdateFormResponse.SetSQL(
        "UPDATE FormResponse SET ServerID = :sid, ErrCode = :ecode, ErrMessage = :emsg, "
        "State = :state, HandleDate = :hd WHERE ID = :rpid");
    qMaxResponseID.SetSQL("SELECT MAX(ID) AS MaxID FROM FormResponse");
    // The bare ErrMessage comes from the response row that holds the latest SubmitDate.
    qQueryForm.SetSQL("SELECT f.ID, f.CreateDate, f.ModifiedDate, f.BizDateBegin, f.BizDateEnd, "
                      "MAX(r.SubmitDate) AS LatestSubmitDate, r.ErrMessage FROM Form f "
                      "LEFT JOIN FormResponse r ON r.FormID = f.ID "
                      "WHERE f.AccountID = :aid AND f.FormType = :ft GROUP BY f.ID");
    // FormStatus is a fixed text that is the same in every row; it is not worked out from the
    // responses.
    qFormByGather.SetSQL("SELECT f.ID AS id, f.FormType AS formType, f.CreateDate AS createDate, "
                         "f.ModifiedDate AS modifiedDate, f.BizDateBegin AS bizDateBegin, "
                         "f.BizDateEnd AS bizDateEnd, f.SBBH, f.Memo, t.Description, "
                         "'未申报' AS FormStatus, f.BizDateType, t.SubCategory, t.Version " +
                         std::string(FormsOfCategory) + "ORDER BY f.ID DESC");
    // The left join returns one row per response: a form with three responses gives three rows,
    // and one without any gives a single row whose response columns are NULL.
    qFormDetailByGather.SetSQL(
        "SELECT f.ID, f.CreateDate, f.ModifiedDate, f.BizDateBegin, f.BizDateEnd, "
        "r.SubmitDate, r.ErrMessage FROM Form f LEFT JOIN FormResponse r ON r.FormID = f.ID "
        "WHERE f.ID = :ID AND f.AccountID = :AccountID AND f.FormType = :FormType");
    qFormIDs.SetSQL("SELECT ID FROM Form WHERE AccountID = :aid ORDER BY ID");
    qUpdateFormSBBH.SetSQL("UPDATE Form SET SBBH = :sbbh WHERE ID = :fid");
    qUpdateFormBizDate.SetSQL(
        "UPDATE Form SET BizDateBegin = :bdate, BizDateEnd = :edate WHERE ID = :fid");
    qFormData.SetSQL("SELECT * FROM Form WHERE AccountID = :AccountID AND FormType = :formType "
                     "AND BizDateType = :bizDateType ORDER BY BizDateBegin");
    qFormByWhere.SetSQL("SELECT * FROM Form WHERE AccountID = :accountId AND FormType = :formType "
                        "AND BizDateType = :bizDateType AND BizDateBegin >= :bizDateBegin");
    // FilterByDate = 0 switches the date range off. Otherwise only the start of the form's period
    // is tested, with BizDateEnd excluded.
    qFormByAccountAndCategory.SetSQL(std::string(FormListColumns) + FormsOfCategory +
                                     "AND (:FilterByDate = 0 OR (f.BizDateBegin >= :BizDateBegin "
                                     "AND f.BizDateBegin < :BizDateEnd)) ORDER BY f.ID DESC");
    // Selects the same columns and forms as the query above does with its date filter off.
    qSaveXml.SetSQL(std::string(FormListColumns) + FormsOfCategory + "ORDER BY f.ID DESC");
    qDeleteFormByUrl.SetSQL("DELETE FROM Form WHERE URL = :url");
    qFormReference.SetSQL("SELECT * FROM FormReference WHERE FormName = :pFormName");
    qFormGuid.SetSQL("SELECT ID, GUID FROM Form");
    // The parameter is called fid as in the other statements, but here it carries the GUID text
    // and not the numeric ID.
    qDeleteFormByGuid.SetSQL("DELETE FROM Form WHERE GUID = :fid");
    qUpdateFormMemo.SetSQL("UPDATE Form SET Memo = :Memo WHERE ID = :fid");
    qFormTypeNameByID.SetSQL("SELECT Name FROM FormType WHERE ID = :id");
    qBizDateType.SetSQL("SELECT * FROM CodeTable WHERE Name = 'FORM.BizDateType'");
    qLastInsertID.SetSQL("SELECT last_insert_rowid() AS ID");
}

// SQLite keeps the last inserted row ID per connection, so this has to be called directly after
// the insert and on the same connection. Another insert in between would make it return that row's
// ID instead.
int TFormDataDM::NewRowID() {
    dataset::TCloseGuard closing{qLastInsertID};
    qLastInsertID.Open();
    return qLastInsertID.FieldByName("ID").AsInteger();
}

// An unknown name raises no error here: the result is the ID of a form type that was never filled.
int TFormDataDM::QueryFormTypeIDByName(const std::string& Name) {
    return QueryFormTypeByName(Name)->ID;
}

// Loads the whole form type and keeps one field; an unknown name gives the value of an unfilled
// form type.
std::string TFormDataDM::QueryFormTemplateURL(const std::string& Name) {
    return QueryFormTypeByName(Name)->TemplateURL;
}

int TFormDataDM::InsertForm(int AccountID, int FormTypeID, const std::string& Version,
                            const std::string& Build, int CreateUser, rtl::TDateTime CreateDate,
                            rtl::TDateTime ModifiedDate, const std::string& URL,
                            rtl::TDateTime BizDateBegin, rtl::TDateTime BizDateEnd,
                            const std::string& BizDateType, const std::string& GUID) {
    // A form may have no file yet; a name it has must stay inside the account's folder.
    if (!URL.empty() && !IsBareFileName(URL))
        throw TVexaException("表单数据文件名无效: " + URL);
    // The query object is shared by all calls, so each of its twelve parameters is set every time.
    // One left out could carry a value over from the form inserted before.
    qInsertForm.ParamByName("aid").SetAsInteger(AccountID);
    qInsertForm.ParamByName("tid").SetAsInteger(FormTypeID);
    qInsertForm.ParamByName("version").SetAsString(Version);
    qInsertForm.ParamByName("build").SetAsString(Build);
    qInsertForm.ParamByName("uid").SetAsInteger(CreateUser);
    // Dates are bound as floating-point day numbers. They are read back with AsFloat, and the
    // range conditions in the other statements compare them as numbers.
    qInsertForm.ParamByName("dtCreate").SetAsFloat(CreateDate);
    qInsertForm.ParamByName("dtModified").SetAsFloat(ModifiedDate);
    qInsertForm.ParamByName("url").SetAsString(URL);
    qInsertForm.ParamByName("dtBegin").SetAsFloat(BizDateBegin);
    qInsertForm.ParamByName("dtEnd").SetAsFloat(BizDateEnd);
    qInsertForm.ParamByName("BizDateType").SetAsString(BizDateType);
    qInsertForm.ParamByName("GUID").SetAsString(GUID);
    qInsertForm.ExecSQL();
    // Nothing may be inserted between ExecSQL and this call, or the caller receives the ID of a
    // different row.
    return NewRowID();
}

// Returns an object even for an unknown FormID, with its fields left as constructed, so a caller
// has to look at the content and not at the pointer to tell whether the form exists.
std::unique_ptr<TVexaFormMD> TFormDataDM::QueryForm(int FormID) {
    auto form = std::make_unique<TVexaFormMD>();
    dataset::TCloseGuard closing{qForm};
    qForm.ParamByName("fid").SetAsInteger(FormID);
    qForm.Open();
    if (qForm.IsEmpty())
        return form;
    form->ID = qForm.FieldByName("ID").AsInteger();
    form->GUID = qForm.FieldByName("GUID").AsString();
    form->AccountID = qForm.FieldByName("AccountID").AsInteger();
    form->FormType = qForm.FieldByName("FormType").AsInteger();
    form->Version = qForm.FieldByName("Version").AsString();
    form->Build = qForm.FieldByName("Build").AsString();
    form->CreateUser = qForm.FieldByName("CreateUser").AsInteger();
    form->CreateDate = qForm.FieldByName("CreateDate").AsFloat();
    form->ModifiedDate = qForm.FieldByName("ModifiedDate").AsFloat();
    form->URL = qForm.FieldByName("URL").AsString();
    form->BizDateBegin = qForm.FieldByName("BizDateBegin").AsFloat();
    form->BizDateEnd = qForm.FieldByName("BizDateEnd").AsFloat();
    form->BizDateType = qForm.FieldByName("BizDateType").AsString();
    // SBBH and Memo may be absent from the Form table, so they go through OptionalText, while the
    // columns above are looked up directly.
    form->SBBH = OptionalText(qForm, "SBBH");
    form->Memo = OptionalText(qForm, "Memo");
    return form;
}

// Gives the highest ID of the whole table, across all accounts. To learn the ID of a row just
// inserted, use the result of InsertForm.
int TFormDataDM::QueryMaxFormID() {
    return MaxID(qMaxFormID);
}

// The statement addresses the Form row alone; the form's data file is not touched here. An ID that
// does not exist simply matches no row.
void TFormDataDM::DeleteForm(int FormID) {
    qDeleteForm.ParamByName("fid").SetAsInteger(FormID);
    qDeleteForm.ExecSQL();
}

// An empty result means that there is no usable path, either because the stored name is not a bare
// file name or because the account has no folder. The name is tested again on reading, so the path
// does not depend on how the row was written.
std::string TFormDataDM::QueryFormDataPath(int AccountID, int FormID) {
    const std::string url = QueryForm(FormID)->URL;
    if (!IsBareFileName(url))
        return {};
    // Folder and name are joined with nothing between them, so the folder text must bring its own
    // trailing separator.
    const std::string dir = VexaFormDataDir(AccountID);
    return dir.empty() ? std::string() : dir + url;
}

// Leaves `qQueryForm` open on purpose: the caller reads the rows from it. The next call closes it
// and replaces them, so rows still needed must be copied first.
void TFormDataDM::FilterForm(int AccountID, int FormTypeID) {
    qQueryForm.Close();
    qQueryForm.ParamByName("aid").SetAsInteger(AccountID);
    qQueryForm.ParamByName("ft").SetAsInteger(FormTypeID);
    qQueryForm.Open();
}

// ReadFormType copies the row into its own object before the guard closes the query, so the result
// stays valid afterwards.
std::unique_ptr<TVexaFormType> TFormDataDM::QueryFormTypeByID(int FormTypeID) {
    dataset::TCloseGuard closing{qFormTypeByID};
    qFormTypeByID.ParamByName("id").SetAsInteger(FormTypeID);
    qFormTypeByID.Open();
    return ReadFormType(qFormTypeByID);
}

// If several types share the name, the first row returned is taken, and the statement sets no
// order among them.
std::unique_ptr<TVexaFormType> TFormDataDM::QueryFormTypeByName(const std::string& Name) {
    dataset::TCloseGuard closing{qFormTypeByName};
    qFormTypeByName.ParamByName("tname").SetAsString(Name);
    qFormTypeByName.Open();
    return ReadFormType(qFormTypeByName);
}

// Builds the statement from the filters in use, then binds their values. With an empty Category
// neither SubCategory nor BizCodes is looked at and the IDs of all form types are returned.
TVexaFormIDs TFormDataDM::SelectFormTypeIDs(const std::string& Category,
                                            const std::string& SubCategory,
                                            const std::vector<std::string>* BizCodes,
                                            bool bySortID) {
    std::string sql = "SELECT ID FROM FormType";
    if (!Category.empty()) {
        sql += " WHERE Category = :cat AND (:sub = '' OR SubCategory = :sub)";
        if (BizCodes != nullptr) {
            // Only placeholder names enter the text: two codes give "IN (:biz0, :biz1)". The codes
            // themselves are bound further down, so quotes inside them cannot alter the statement.
            sql += " AND BizCode IN (";
            for (std::size_t i = 0; i < BizCodes->size(); ++i)
                sql += (i == 0 ? ":biz" : ", :biz") + std::to_string(i);
            // An empty list becomes "IN (NULL)", which matches no row and keeps the SQL valid. A
            // null pointer is different: it drops the condition, so types with any code match.
            sql += BizCodes->empty() ? "NULL)" : ")";
        }
    }
    // ID as the second key gives types with the same SortID a fixed order.
    sql += bySortID ? " ORDER BY SortID, ID" : " ORDER BY ID";
    dataset::TCloseGuard closing{qQuery};
    qQuery.SetSQL(sql);
    // Must repeat the conditions used while building the text, because these parameters exist in
    // the statement only in those cases.
    if (!Category.empty()) {
        qQuery.ParamByName("cat").SetAsString(Category);
        qQuery.ParamByName("sub").SetAsString(SubCategory);
        for (std::size_t i = 0; BizCodes != nullptr && i < BizCodes->size(); ++i)
            qQuery.ParamByName("biz" + std::to_string(i)).SetAsString((*BizCodes)[i]);
    }
    qQuery.Open();
    TVexaFormIDs ids;
    for (qQuery.First(); !qQuery.Eof(); qQuery.Next())
        ids.push_back(qQuery.FieldByName("ID").AsInteger());
    return ids;
}

// Collects the IDs first and then loads each type with its own query, so ten matching types cost
// eleven statements.
TVexaFormTypeMap TFormDataDM::QueryFormType(const std::string& Category,
                                            const std::string& SubCategory,
                                            const std::vector<std::string>* BizCodes) {
    TVexaFormTypeMap types;
    for (int id : SelectFormTypeIDs(Category, SubCategory, BizCodes, false))
        types.emplace(id, QueryFormTypeByID(id));
    return types;
}

// Differs from QueryFormType in asking for SortID order, which the list keeps because the types
// are appended one by one.
TVexaFormTypeList TFormDataDM::QueryFormTypeList(const std::string& Category,
                                                 const std::string& SubCategory,
                                                 const std::vector<std::string>* BizCodes) {
    TVexaFormTypeList types;
    for (int id : SelectFormTypeIDs(Category, SubCategory, BizCodes, true))
        types.push_back(QueryFormTypeByID(id));
    return types;
}

// The updates of SBBH, Memo and the business dates do not set ModifiedDate in their statements; a
// caller who wants the change recorded has to call this too.
void TFormDataDM::UpdateFormModifiedDate(int FormID, rtl::TDateTime Date) {
    qUpdateFormModifiedDate.ParamByName("md").SetAsFloat(Date);
    qUpdateFormModifiedDate.ParamByName("fid").SetAsInteger(FormID);
    qUpdateFormModifiedDate.ExecSQL();
}

int TFormDataDM::QueryMaxResponseID() {
    return MaxID(qMaxResponseID);
}

// The new row has only form, date and state. Its server ID, error fields and handling date come
// later through UpdateFormResponse, which needs the ID returned here.
int TFormDataDM::InsertFormResponse(int FormID, rtl::TDateTime SubmitDate, int State) {
    qInsertFormResponse.ParamByName("fid").SetAsInteger(FormID);
    qInsertFormResponse.ParamByName("dtSubmit").SetAsFloat(SubmitDate);
    qInsertFormResponse.ParamByName("state").SetAsInteger(State);
    qInsertFormResponse.ExecSQL();
    return NewRowID();
}

// The unnamed second parameter is ignored. The result is the highest response ID in the table, not
// the number of rows changed: updating response 5 while response 9 exists returns 9.
int TFormDataDM::UpdateFormResponse(int ResponseID, int, int ServerID, rtl::TDateTime HandleDate,
                                    int State, const std::string& ErrCode,
                                    const std::string& ErrMessage) {
    qUpdateFormResponse.ParamByName("sid").SetAsInteger(ServerID);
    qUpdateFormResponse.ParamByName("ecode").SetAsString(ErrCode);
    qUpdateFormResponse.ParamByName("emsg").SetAsString(ErrMessage);
    qUpdateFormResponse.ParamByName("state").SetAsInteger(State);
    qUpdateFormResponse.ParamByName("hd").SetAsFloat(HandleDate);
    qUpdateFormResponse.ParamByName("rpid").SetAsInteger(ResponseID);
    qUpdateFormResponse.ExecSQL();
    return QueryMaxResponseID();
}

// The rows are left in `qFormByGather` for the caller; the constant result 0 says nothing about
// how many there are.
int TFormDataDM::QueryFormByGather(int AccountID, const std::string& Category,
                                   const std::string& SubCategory) {
    // The code list is opened on the first call and stays open, so later calls do not read it
    // again and would not pick up changes made to CodeTable since.
    if (!qBizDateType.Active())
        qBizDateType.Open();
    qFormByGather.Close();
    qFormByGather.ParamByName("AccountId").SetAsInteger(AccountID);
    qFormByGather.ParamByName("Category").SetAsString(Category);
    qFormByGather.ParamByName("SubCategory").SetAsString(SubCategory);
    qFormByGather.Open();
    return 0;
}

// All three IDs have to match, so a form of another account or type leaves `qFormDetailByGather`
// open but empty. As above, the 0 returned is no row count.
int TFormDataDM::QueryFormDetailByGather(int AccountID, int FormTypeID, int FormID) {
    qFormDetailByGather.Close();
    qFormDetailByGather.ParamByName("ID").SetAsInteger(FormID);
    qFormDetailByGather.ParamByName("AccountID").SetAsInteger(AccountID);
    qFormDetailByGather.ParamByName("FormType").SetAsInteger(FormTypeID);
    qFormDetailByGather.Open();
    return 0;
}

// Returns the IDs in ascending order, copied out so that the caller can run other queries while
// walking the list.
TVexaFormIDs TFormDataDM::QueryFormIDs(int AccountID) {
    dataset::TCloseGuard closing{qFormIDs};
    qFormIDs.ParamByName("aid").SetAsInteger(AccountID);
    qFormIDs.Open();
    TVexaFormIDs ids;
    for (qFormIDs.First(); !qFormIDs.Eof(); qFormIDs.Next())
        ids.push_back(qFormIDs.FieldByName("ID").AsInteger());
    return ids;
}

void TFormDataDM::UpdateFormSBBH(int FormID, const std::string& SBBH) {
    qUpdateFormSBBH.ParamByName("sbbh").SetAsString(SBBH);
    qUpdateFormSBBH.ParamByName("fid").SetAsInteger(FormID);
    qUpdateFormSBBH.ExecSQL();
}

void TFormDataDM::UpdateFormMemo(int FormID, const std::string& Memo) {
    qUpdateFormMemo.ParamByName("Memo").SetAsString(Memo);
    qUpdateFormMemo.ParamByName("fid").SetAsInteger(FormID);
    qUpdateFormMemo.ExecSQL();
}

// Neither the order of the two dates nor an overlap with other forms is checked. The date-based
// checkForm treats the end as excluded, so a period should end where the next one begins.
void TFormDataDM::UpdateFormBizDate(int FormID, rtl::TDateTime BizDateBegin,
                                    rtl::TDateTime BizDateEnd) {
    qUpdateFormBizDate.ParamByName("bdate").SetAsFloat(BizDateBegin);
    qUpdateFormBizDate.ParamByName("edate").SetAsFloat(BizDateEnd);
    qUpdateFormBizDate.ParamByName("fid").SetAsInteger(FormID);
    qUpdateFormBizDate.ExecSQL();
}

// Compares the latest period start of the matching forms with Date and then hands that start back
// through Date. With Date 45000, a latest start of 45031 returns 1 and one of 44970 returns -1. A
// result of 0 means either equal dates or no form at all, and in the second case Date keeps its
// value.
int TFormDataDM::checkForm(int AccountID, int FormTypeID, const std::string& BizDateType,
                           rtl::TDateTime& Date) {
    dataset::TCloseGuard closing{qFormData};
    qFormData.ParamByName("AccountID").SetAsInteger(AccountID);
    qFormData.ParamByName("formType").SetAsInteger(FormTypeID);
    qFormData.ParamByName("bizDateType").SetAsString(BizDateType);
    qFormData.Open();
    if (qFormData.IsEmpty())
        return 0;
    // The query sorts by BizDateBegin ascending, so the last row holds the latest start.
    qFormData.Last();
    const rtl::TDateTime latest = qFormData.FieldByName("BizDateBegin").AsFloat();
    // Has to be worked out before Date is overwritten on the next line, or the comparison would
    // always give 0.
    const int result = latest > Date ? 1 : (latest < Date ? -1 : 0);
    Date = latest;
    return result;
}

// Counts the forms whose period contains Date, with the start included and the end excluded: a
// period from 45000 to 45031 counts for 45000 but not for 45031. Unlike the overload above, it
// leaves Date unchanged.
int TFormDataDM::checkForm(int AccountID, int FormTypeID, rtl::TDateTime& Date) {
    dataset::TCloseGuard closing{qCommon};
    qCommon.SetSQL("SELECT COUNT(*) AS FormCount FROM Form WHERE AccountID = :aid "
                   "AND FormType = :ft AND BizDateBegin <= :day AND BizDateEnd > :day");
    qCommon.ParamByName("aid").SetAsInteger(AccountID);
    qCommon.ParamByName("ft").SetAsInteger(FormTypeID);
    qCommon.ParamByName("day").SetAsFloat(Date);
    qCommon.Open();
    return qCommon.FieldByName("FormCount").AsInteger();
}

// Leaves `qFormByWhere` open for the caller and returns its record count.
int TFormDataDM::QueryFormByWhere(int AccountID, int FormTypeID, const std::string& BizDateType,
                                  rtl::TDateTime BizDateBegin) {
    qFormByWhere.Close();
    qFormByWhere.ParamByName("accountId").SetAsInteger(AccountID);
    qFormByWhere.ParamByName("formType").SetAsInteger(FormTypeID);
    qFormByWhere.ParamByName("bizDateType").SetAsString(BizDateType);
    // Drops the time of day: 45000.75 becomes 45000, so a form starting at midnight of that day is
    // still found.
    qFormByWhere.ParamByName("bizDateBegin").SetAsFloat(std::floor(BizDateBegin));
    qFormByWhere.Open();
    return qFormByWhere.RecordCount();
}

// Year decides whether dates count at all: with 0, every form of the category is returned even if
// DateBegin and DateEnd are given. With another Year and both dates set, the dates form the range
// and Year only switches the filter on.
TVexaFormMap TFormDataDM::QueryFormByAccoutAndCategory(int AccountID, const std::string& Category,
                                                       const std::string& SubCategory, int Year,
                                                       rtl::TDateTime DateBegin,
                                                       rtl::TDateTime DateEnd) {
    rtl::TDateTime begin = DateBegin, end = DateEnd;
    // One missing date is enough to replace both: Year 2023 with only DateEnd given still covers
    // the whole of 2023.
    if (Year != 0 && (DateBegin == 0 || DateEnd == 0))
        YearRange(Year, begin, end);
    TVexaFormIDs ids;
    {
        // This block only collects IDs; when it ends, the guard closes the list query before
        // QueryForm loads the forms one at a time.
        dataset::TQuery& query = qFormByAccountAndCategory;
        dataset::TCloseGuard closing{query};
        query.ParamByName("AccountId").SetAsInteger(AccountID);
        query.ParamByName("Category").SetAsString(Category);
        query.ParamByName("SubCategory").SetAsString(SubCategory);
        query.ParamByName("FilterByDate").SetAsInteger(Year);
        query.ParamByName("BizDateBegin").SetAsFloat(begin);
        query.ParamByName("BizDateEnd").SetAsFloat(end);
        query.Open();
        for (query.First(); !query.Eof(); query.Next())
            ids.push_back(query.FieldByName("id").AsInteger());
    }
    TVexaFormMap forms;
    for (int id : ids)
        forms.emplace(id, QueryForm(id));
    return forms;
}

// Matches on the URL alone, so every form row with this file name goes, whatever its account. The
// file itself is not touched.
void TFormDataDM::DeleteFormByUrl(const std::string& URL) {
    qDeleteFormByUrl.ParamByName("url").SetAsString(URL);
    qDeleteFormByUrl.ExecSQL();
}

void TFormDataDM::DeleteFomrByGuid(const std::string& GUID) {
    qDeleteFormByGuid.ParamByName("fid").SetAsString(GUID);
    qDeleteFormByGuid.ExecSQL();
}

// Reads just the name instead of the whole type, and gives an empty text for an unknown ID.
std::string TFormDataDM::QueryFormTypeNameByID(int FormTypeID) {
    dataset::TCloseGuard closing{qFormTypeNameByID};
    qFormTypeNameByID.ParamByName("id").SetAsInteger(FormTypeID);
    qFormTypeNameByID.Open();
    return qFormTypeNameByID.IsEmpty() ? std::string()
                                       : qFormTypeNameByID.FieldByName("Name").AsString();
}

// Mode 0 yields one URL at most, so the first element is the whole answer.
std::string TFormDataDM::QueryPreFormURL(int AccountID, int FormTypeID, rtl::TDateTime Date) {
    const std::vector<std::string> urls = QueryPreFormURL2(AccountID, FormTypeID, Date, 0);
    return urls.empty() ? std::string() : urls.front();
}

// Looks for forms that start strictly before Date and in the same calendar year. Mode 0 gives at
// most the latest of them, Mode 1 gives all of them from oldest to newest, and other modes give an
// empty list.
std::vector<std::string> TFormDataDM::QueryPreFormURL2(int AccountID, int FormTypeID,
                                                       rtl::TDateTime Date, int Mode) {
    if (Mode != 0 && Mode != 1)
        return {};
    dataset::TCloseGuard closing{qQuery};
    qQuery.SetSQL(std::string("SELECT URL, BizDateBegin FROM Form WHERE AccountID = :aid "
                              "AND FormType = :ft AND BizDateBegin < :day ") +
                  (Mode == 0 ? "ORDER BY BizDateBegin DESC LIMIT 1" : "ORDER BY BizDateBegin"));
    qQuery.ParamByName("aid").SetAsInteger(AccountID);
    qQuery.ParamByName("ft").SetAsInteger(FormTypeID);
    qQuery.ParamByName("day").SetAsFloat(Date);
    qQuery.Open();
    std::vector<std::string> urls;
    // Testing the year after LIMIT 1 loses nothing: if the latest earlier form is from last year,
    // the older ones are too. For 10 January 2023 with the latest form starting in December 2022,
    // the result is empty.
    for (qQuery.First(); !qQuery.Eof(); qQuery.Next())
        if (SameYear(qQuery.FieldByName("BizDateBegin").AsFloat(), Date))
            urls.push_back(qQuery.FieldByName("URL").AsString());
    return urls;
}

// Both dates are compared for equality as numbers, so they must be passed exactly as stored,
// including any time of day. If several forms share the period, the highest ID wins.
std::string TFormDataDM::QueryPreFormURL(int AccountID, const std::string& FormTypeName,
                                         rtl::TDateTime BizDateBegin, rtl::TDateTime BizDateEnd) {
    dataset::TCloseGuard closing{qQuery};
    qQuery.SetSQL("SELECT f.URL FROM Form f JOIN FormType t ON t.ID = f.FormType "
                  "WHERE f.AccountID = :aid AND t.Name = :tname AND f.BizDateBegin = :bdate "
                  "AND f.BizDateEnd = :edate ORDER BY f.BizDateBegin DESC, f.ID DESC LIMIT 1");
    qQuery.ParamByName("aid").SetAsInteger(AccountID);
    qQuery.ParamByName("tname").SetAsString(FormTypeName);
    qQuery.ParamByName("bdate").SetAsFloat(BizDateBegin);
    qQuery.ParamByName("edate").SetAsFloat(BizDateEnd);
    qQuery.Open();
    return qQuery.IsEmpty() ? std::string() : qQuery.FieldByName("URL").AsString();
}

// Here an empty SubCategory means a type without one, stored as NULL or as empty text. In the list
// queries it means any sub-category.
bool TFormDataDM::CheckFormTypeExist(const std::string& Category, const std::string& SubCategory,
                                     const std::string& Name) {
    dataset::TCloseGuard closing{qQuery};
    qQuery.SetSQL(
        "SELECT ID FROM FormType WHERE Category = :cat AND COALESCE(SubCategory, '') = :sub "
        "AND Name = :tname");
    qQuery.ParamByName("cat").SetAsString(Category);
    qQuery.ParamByName("sub").SetAsString(SubCategory);
    qQuery.ParamByName("tname").SetAsString(Name);
    qQuery.Open();
    return !qQuery.IsEmpty();
}

// An empty path gives an empty text without touching the disk. Otherwise the whole file is held in
// memory while it is encoded.
std::string TFormDataDM::FileStreamToString(const std::string& Path) {
    return Path.empty() ? std::string() : OSBase64Encode(rtl::ReadFileBytes(Path));
}

bool TFormDataDM::StreamStringToFile(const std::string& Text, const std::string& Path) {
    // The text is decoded completely before the write begins, so an exception from the decoder
    // leaves an existing file as it was.
    rtl::WriteFileAtomically(Path, OSBase64Decode(Text));
    // True is the only value ever returned, so a failure can reach the caller only as an
    // exception.
    return true;
}

} // namespace vexa
