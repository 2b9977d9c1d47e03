// The form data store: the data module over the tables Form, FormType, FormResponse and
// FormReference, with the named data sets that the form lists, the backup and the regional
// edition bind to (their parameter and column names are part of the interface), and the
// operations that the form facade forwards to. Dates are stored as date-time numbers (days
// since 1899-12-30); every value reaches SQL as a bound parameter.
#pragma once

#include "core/database/dmCustom.h"
#include "core/domain/unitVexaFormData.h"
#include "platform/dataset/DataSet.h"
#include "platform/rtl/DateTime.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

// Form types by FormType.ID.
using TVexaFormTypeMap = std::map<int, std::unique_ptr<TVexaFormType>>;
// Form types in display order (FormType.SortID).
using TVexaFormTypeList = std::vector<std::unique_ptr<TVexaFormType>>;
// Form records by Form.ID.
using TVexaFormMap = std::map<int, std::unique_ptr<TVexaFormMD>>;

// The form data module. Used on the main thread only; its queries are shared state.
class TFormDataDM : public TCustomDM {
public:
    // Creates the data sets on the database "VexaDB" (which need not be open yet).
    TFormDataDM();

    // ---- Data sets, in their declared order --------------------------------------------------

    dataset::TTable tabForm;     // the table Form
    dataset::TTable tabFormType; // the table FormType
    dataset::TQuery qForm;       // all columns of the Form row with ID :fid
    dataset::TQuery qMaxFormID;  // the highest Form.ID as MaxID
    // Inserts a Form row: :aid, :tid, :version, :build, :uid, :dtCreate, :dtModified, :url,
    // :dtBegin, :dtEnd, :BizDateType, :GUID.
    dataset::TQuery qInsertForm;
    dataset::TQuery qDeleteForm; // deletes the Form row with ID :fid
    // ID, Category, SubCategory, Name, Description, TemplateURL, Version, Build, BizDateType,
    // PzzlDm, FtConfig of the form type named :tname.
    dataset::TQuery qFormTypeByName;
    dataset::TQuery qFormTypeByID;           // the same columns for the form type with ID :id
    dataset::TQuery qUpdateFormModifiedDate; // sets ModifiedDate = :md of the form :fid
    dataset::TTable tabFormResponse;         // the table FormResponse
    dataset::TQuery qInsertFormResponse; // inserts FormID :fid, SubmitDate :dtSubmit, State :state
    // Sets ServerID :sid, ErrCode :ecode, ErrMessage :emsg, State :state, HandleDate :hd of the
    // FormResponse row :rpid.
    dataset::TQuery qUpdateFormResponse;
    dataset::TQuery qMaxResponseID; // the highest FormResponse.ID as MaxID
    // Per form of account :aid and type :ft: ID, CreateDate, ModifiedDate, BizDateBegin,
    // BizDateEnd, LatestSubmitDate (latest SubmitDate of its responses), ErrMessage.
    dataset::TQuery qQueryForm;
    // The form list of account :AccountId for category :Category and, unless empty,
    // :SubCategory; newest first: id, formType, createDate, modifiedDate, bizDateBegin,
    // bizDateEnd, SBBH, Memo, Description, FormStatus ("未申报"), BizDateType, SubCategory,
    // Version.
    dataset::TQuery qFormByGather;
    // ID, CreateDate, ModifiedDate, BizDateBegin, BizDateEnd, SubmitDate, ErrMessage of the form
    // :ID of account :AccountID and type :FormType, with its responses.
    dataset::TQuery qFormDetailByGather;
    dataset::TQuery qFormIDs;           // ID of the forms of account :aid
    dataset::TQuery qUpdateFormSBBH;    // sets SBBH = :sbbh of the form :fid
    dataset::TQuery qUpdateFormBizDate; // sets BizDateBegin :bdate, BizDateEnd :edate of form :fid
    // All columns of the forms of account :AccountID, type :formType and period kind
    // :bizDateType, by BizDateBegin.
    dataset::TQuery qFormData;
    // All columns of the forms of account :accountId, type :formType, period kind :bizDateType
    // whose BizDateBegin is on or after :bizDateBegin.
    dataset::TQuery qFormByWhere;
    dataset::TTable tabFormReference; // the table FormReference
    // id, formType, createDate, modifiedDate, bizDateBegin, bizDateEnd, SBBH, Description of the
    // forms of account :AccountId, category :Category and (unless empty) :SubCategory; when
    // :FilterByDate is not 0 only those beginning in [:BizDateBegin, :BizDateEnd); newest first.
    dataset::TQuery qFormByAccountAndCategory;
    // The same columns for :AccountId, :Category and :SubCategory without the date filter; the
    // backup window may replace the statement.
    dataset::TQuery qSaveXml;
    dataset::TQuery qCommon;               // general-purpose query; callers set the statement
    dataset::TQuery qDeleteFormByUrl;      // deletes the Form rows whose URL is :url
    dataset::TQuery qFormReference;        // all FormReference rows of the form name :pFormName
    dataset::TQuery qFormGuid;             // ID and GUID of all forms
    dataset::TQuery qDeleteFormByGuid;     // deletes the Form rows whose GUID is :fid
    dataset::TQuery qUpdateFormMemo;       // sets Memo = :Memo of the form :fid
    dataset::TQuery qCodeTableAccountProp; // general-purpose query; callers set the statement
    dataset::TQuery qFormTypeNameByID;     // Name of the form type :id
    dataset::TQuery qQuery;                // replaced by the operations before each use
    dataset::TQuery qBizDateType; // Name, Code, Description of the code table FORM.BizDateType
    dataset::TQuery qQuery2;      // second replaceable query, used by the backup

    // ---- Operations ----------------------------------------------------------------------

    // ID of the form type named Name; 0 when none.
    int QueryFormTypeIDByName(const std::string& Name);
    // TemplateURL of the form type named Name; "" when none.
    std::string QueryFormTemplateURL(const std::string& Name);
    // Inserts a Form row with these values and returns the ID the database gave it. Raises
    // TVexaException when URL is not a bare file name (it names a file in the account's data
    // directory and nothing else); database errors pass through. Nothing is inserted then.
    int InsertForm(int AccountID, int FormTypeID, const std::string& Version,
                   const std::string& Build, int CreateUser, rtl::TDateTime CreateDate,
                   rtl::TDateTime ModifiedDate, const std::string& URL, rtl::TDateTime BizDateBegin,
                   rtl::TDateTime BizDateEnd, const std::string& BizDateType,
                   const std::string& GUID);
    // The Form row; never null: a missing row gives a record with ID 0 and empty fields.
    // SBBH and Memo stay empty when the table lacks those columns.
    std::unique_ptr<TVexaFormMD> QueryForm(int FormID);
    // The highest Form.ID (0 for an empty table); -1 when the query yields no row.
    int QueryMaxFormID();
    // Deletes the Form row; its data file stays.
    void DeleteForm(int FormID);
    // The data directory of AccountID followed by the form's URL; "" when the form has no URL,
    // or when its URL is not a bare file name, so that no stored URL leads out of the folder.
    std::string QueryFormDataPath(int AccountID, int FormID);
    // (Re)opens qQueryForm for that account and type and leaves it open.
    void FilterForm(int AccountID, int FormTypeID);
    // The form type; never null: a missing row gives ID 0 and empty texts.
    std::unique_ptr<TVexaFormType> QueryFormTypeByID(int FormTypeID);
    // The form type named Name; never null, as QueryFormTypeByID.
    std::unique_ptr<TVexaFormType> QueryFormTypeByName(const std::string& Name);
    // The form types of Category (all when Category is empty) and, unless empty, SubCategory;
    // with BizCodes (non-null, at least one text) only those whose BizCode is one of them.
    TVexaFormTypeMap QueryFormType(const std::string& Category, const std::string& SubCategory,
                                   const std::vector<std::string>* BizCodes);
    // The same form types ordered by SortID.
    TVexaFormTypeList QueryFormTypeList(const std::string& Category, const std::string& SubCategory,
                                        const std::vector<std::string>* BizCodes);
    // Sets ModifiedDate of the form.
    void UpdateFormModifiedDate(int FormID, rtl::TDateTime Date);
    // The highest FormResponse.ID (0 for an empty table); -1 when the query yields no row.
    int QueryMaxResponseID();
    // Inserts a FormResponse row and returns the ID the database gave it.
    int InsertFormResponse(int FormID, rtl::TDateTime SubmitDate, int State);
    // Sets ServerID, HandleDate, State, ErrCode and ErrMessage of the response row ResponseID
    // and returns the highest FormResponse.ID. Unused is not read.
    int UpdateFormResponse(int ResponseID, int Unused, int ServerID, rtl::TDateTime HandleDate,
                           int State, const std::string& ErrCode, const std::string& ErrMessage);
    // Opens qBizDateType when closed, (re)opens qFormByGather and leaves it open; returns 0.
    int QueryFormByGather(int AccountID, const std::string& Category,
                          const std::string& SubCategory);
    // (Re)opens qFormDetailByGather and leaves it open; returns 0.
    int QueryFormDetailByGather(int AccountID, int FormTypeID, int FormID);
    // The IDs of the account's forms, ascending; empty when none.
    TVexaFormIDs QueryFormIDs(int AccountID);
    // Sets SBBH of the form.
    void UpdateFormSBBH(int FormID, const std::string& SBBH);
    // Sets Memo of the form.
    void UpdateFormMemo(int FormID, const std::string& Memo);
    // Sets the period of the form.
    void UpdateFormBizDate(int FormID, rtl::TDateTime BizDateBegin, rtl::TDateTime BizDateEnd);
    // Compares Date with the latest BizDateBegin L of the account's forms of that type and
    // period kind: 1 when L is later, -1 when earlier, 0 when equal, and Date becomes L; with
    // no such form 0 and Date stays.
    int checkForm(int AccountID, int FormTypeID, const std::string& BizDateType,
                  rtl::TDateTime& Date);
    // The number of the account's forms of that type whose period contains Date (begins on or
    // before it and ends after it).
    int checkForm(int AccountID, int FormTypeID, rtl::TDateTime& Date);
    // Opens qFormByWhere (BizDateBegin compared as a date without time), leaves it open and
    // returns its number of rows.
    int QueryFormByWhere(int AccountID, int FormTypeID, const std::string& BizDateType,
                         rtl::TDateTime BizDateBegin);
    // The account's forms of Category and (unless empty) SubCategory as records; with Year not
    // 0 only those beginning in [DateBegin, DateEnd), or in the calendar year Year when either
    // date is 0.
    TVexaFormMap QueryFormByAccoutAndCategory(int AccountID, const std::string& Category,
                                              const std::string& SubCategory, int Year,
                                              rtl::TDateTime DateBegin, rtl::TDateTime DateEnd);
    // Deletes the Form rows whose URL is URL.
    void DeleteFormByUrl(const std::string& URL);
    // Deletes the Form rows whose GUID is GUID.
    void DeleteFomrByGuid(const std::string& GUID);
    // FormType.Name of the type; "" when none.
    std::string QueryFormTypeNameByID(int FormTypeID);
    // The URL of the account's form of that type with the latest BizDateBegin before Date when
    // that begins in Date's calendar year; "" otherwise.
    std::string QueryPreFormURL(int AccountID, int FormTypeID, rtl::TDateTime Date);
    // URLs of the account's earlier forms of that type in Date's calendar year: Mode 0 the
    // latest one only, Mode 1 all, oldest first; any other Mode none.
    std::vector<std::string> QueryPreFormURL2(int AccountID, int FormTypeID, rtl::TDateTime Date,
                                              int Mode);
    // The URL of the account's form of the named type with exactly that period (the latest by
    // BizDateBegin when several); "" when none.
    std::string QueryPreFormURL(int AccountID, const std::string& FormTypeName,
                                rtl::TDateTime BizDateBegin, rtl::TDateTime BizDateEnd);
    // True when a FormType row with these three values exists.
    bool CheckFormTypeExist(const std::string& Category, const std::string& SubCategory,
                            const std::string& Name);
    // The file's bytes in unpadded Base64; "" for an empty path. Raises when it cannot be read.
    std::string FileStreamToString(const std::string& Path);
    // Writes the bytes of the Base64 Text to Path, replacing a file there, and returns true.
    // Raises rtl::EInOutError when it cannot be written; an earlier file then stays.
    bool StreamStringToFile(const std::string& Text, const std::string& Path);

private:
    int NewRowID();
    TVexaFormIDs SelectFormTypeIDs(const std::string& Category, const std::string& SubCategory,
                                   const std::vector<std::string>* BizCodes, bool bySortID);
    dataset::TQuery qLastInsertID; // the key the last insert on the connection was given
};

// True when URL names a file directly inside a folder: not empty, not "." or "..", without
// "/" or "\" and without NUL characters.
bool IsBareFileName(const std::string& URL);

// The form data module, created when the core loads.
extern TFormDataDM* FormDataDM;

} // namespace vexa
