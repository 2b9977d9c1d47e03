// The form facade through which the workspaces create, find, change and delete forms and read
// form types, and the submission records with the bureau's receipts. Both classes keep no
// state: they forward to the form data store and add the GUID of a new form, the deletion of
// an account's files and the reading of receipts.
#pragma once

#include "core/database/dmFormData.h"
#include "core/utils/unitVexaClasses.h"

#include <memory>
#include <string>
#include <vector>

namespace vexa {

// The form facade. Main thread only. "Not found" is "", -1 or false; a damaged form-data file
// raises TVFDException (a TVexaException), the database, files and archives EPlatformError
// (dataset::EDatabaseError, rtl::EInOutError, zip::EZipError, crypto::ECipherException).
class TVexaFormHelper {
public:
    // Inserts a Form row with a new GUID (32 upper-case hexadecimal digits) and returns its ID.
    // Raises TVexaException when URL is not a bare file name; database errors pass through.
    int InsertForm(int AccountID, int FormTypeID, const std::string& Version,
                   const std::string& Build, int CreateUser, rtl::TDateTime CreateDate,
                   rtl::TDateTime ModifiedDate, const std::string& URL, rtl::TDateTime BizDateBegin,
                   rtl::TDateTime BizDateEnd, const std::string& BizDateType);
    // The form's record; never null (ID 0 when there is no such form).
    std::unique_ptr<TVexaFormMD> QueryForm(int FormID);
    // Deletes the Form row; the data file stays.
    void DeleteForm(int FormID);
    // Deletes every form of the account: its data file inside the account's folder when there
    // is one, then its row. A file that cannot be deleted does not keep the row.
    void DeleteAccountForm(int AccountID);
    // The IDs of the account's forms.
    TVexaFormIDs QueryFormIDs(int AccountID);
    // The full path of the form's data file inside the account's folder; "" when the form has
    // no URL or its URL is not a bare file name.
    std::string QueryFormDataPath(int AccountID, int FormID);
    // Sets ModifiedDate.
    void UpdateFormModifiedDate(int FormID, rtl::TDateTime Date);
    // Sets the period.
    void UpdateFormBizDate(int FormID, rtl::TDateTime BizDateBegin, rtl::TDateTime BizDateEnd);
    // Sets the declaration number (SBBH).
    void UpdateFormSBBH(int FormID, const std::string& SBBH);
    // Sets the declaration number returned by an online submission (SBBH).
    void UpdtaeFormDeclareID(int FormID, const std::string& DeclareID);
    // Sets the remark.
    void UpdateFormMemo(int FormID, const std::string& Memo);
    // Opens FormDataDM->qQueryForm for that account and type.
    void FilterForm(int AccountID, int FormTypeID);
    // Opens FormDataDM->qFormByGather (and qBizDateType) for the form lists; returns 0.
    int QueryFormByGather(int AccountID, const std::string& Category,
                          const std::string& SubCategory);
    // Opens FormDataDM->qFormDetailByGather; returns 0.
    int QueryFormDetailByGather(int AccountID, int FormTypeID, int FormID);
    // Form.ID → record of the account's forms of a category (TFormDataDM).
    TVexaFormMap QueryFormByAccoutAndCategory(int AccountID, const std::string& Category,
                                              const std::string& SubCategory, int Year,
                                              rtl::TDateTime DateBegin, rtl::TDateTime DateEnd);
    // URL of the latest earlier form of the same year; "" when none.
    std::string QueryPreFormURL(int AccountID, int FormTypeID, rtl::TDateTime Date);
    // URLs of the earlier forms of the same year: Mode 0 the latest, 1 all, oldest first.
    std::vector<std::string> QueryPreFormURL2(int AccountID, int FormTypeID, rtl::TDateTime Date,
                                              int Mode);
    // Mode before Date is refused at compile time, so that a swapped call cannot compile.
    std::vector<std::string> QueryPreFormURL2(int AccountID, int FormTypeID, int Mode,
                                              rtl::TDateTime Date) = delete;
    // URL of the form of the named type with exactly that period; "" when none.
    std::string QueryPreFormURL(int AccountID, const std::string& FormTypeName,
                                rtl::TDateTime BizDateBegin, rtl::TDateTime BizDateEnd);
    // TFormDataDM::checkForm with the period kind.
    int checkForm(int AccountID, int FormTypeID, const std::string& BizDateType,
                  rtl::TDateTime& Date);
    // TFormDataDM::checkForm without the period kind.
    int checkForm(int AccountID, int FormTypeID, rtl::TDateTime& Date);
    // TFormDataDM::QueryFormByWhere.
    int QueryFormByWhere(int AccountID, int FormTypeID, const std::string& BizDateType,
                         rtl::TDateTime BizDateBegin);
    // The form type; never null (ID 0 when missing).
    std::unique_ptr<TVexaFormType> QueryFormType(int FormTypeID);
    // The form type named Name; never null (ID 0 when missing).
    std::unique_ptr<TVexaFormType> QueryFormType(const std::string& Name);
    // FormType.ID → form type of Category (all when empty) and, unless empty, SubCategory.
    TVexaFormTypeMap QueryFormTypes(const std::string& Category, const std::string& SubCategory);
    // The same restricted to the business codes BizCodes.
    TVexaFormTypeMap QueryFormTypes(const std::string& Category, const std::string& SubCategory,
                                    const std::vector<std::string>& BizCodes);
    // The form types of Category and, unless empty, SubCategory, ordered by SortID.
    TVexaFormTypeList QueryFormTypeList(const std::string& Category,
                                        const std::string& SubCategory);
    // The type's Description; "" when there is no such type.
    std::string QueryFormTypeDescription(int FormTypeID);
    // The type's TemplateURL; "" when there is no such type.
    std::string QueryFormTypeTemplateURL(int FormTypeID);
    // The type's Name (its template name); "" when there is no such type.
    std::string QueryFormTypeTemplateName(int FormTypeID);
    // TemplateURL of the type named Name; "" when none.
    std::string QueryFormTypeTemplateURLByName(const std::string& Name);
    // True when a FormType row with these three values exists.
    bool CheckFormTypeExist(const std::string& Category, const std::string& SubCategory,
                            const std::string& Name);
    // Writes the backup zip of the accounts and forms the list names (see unitVexaFormBackup);
    // returns its path.
    std::string BackUpFormList(std::unique_ptr<TStringList> List);
    // Merges a backup zip into the database and the accounts' folders (see unitVexaFormBackup).
    bool RestoreFormList(const std::string& ZipPath);
};

// One detail line of a receipt.
struct TVexaFormResponseInfo {
    std::string Code;    // the Info element's attribute code
    std::string Message; // its attribute message
};

// A parsed submission receipt; all IDs 0, texts empty and no Infos when it could not be read.
struct TVexaFormResponseMD {
    int FormID = 0;                           // the service's number of the form
    int LocalID = 0;                          // the client's Form.ID
    int FormType = 0;                         // the form type
    std::string ErrCode;                      // result code
    std::string ErrMessage;                   // result text
    std::vector<TVexaFormResponseInfo> Infos; // detail lines in document order
};

// Submission records and receipts. Main thread only.
class TVexaFormResponseHelper {
public:
    // Inserts a FormResponse row and returns its ID.
    int InsertFormResponse(int FormID, rtl::TDateTime SubmitDate, int State);
    // TFormDataDM::UpdateFormResponse.
    int UpdateFormResponse(int ResponseID, int Unused, int ServerID, rtl::TDateTime HandleDate,
                           int State, const std::string& ErrCode, const std::string& ErrMessage);
    // The receipt in the file FileName, read as ImportFormResponseInfoFromStream reads it.
    // Raises rtl::EInOutError when the file cannot be read.
    std::unique_ptr<TVexaFormResponseMD> ImportFormResponseInfo(const std::string& FileName);
    // The receipt in the document bytes Stream: the root's children FormID, LocalID, FormType
    // (decimal integers), ErrCode, ErrMessage (the text of their first child) and the Info
    // elements (attributes code and message) of ResponseInfos. Any defect (not well-formed, a
    // missing or empty element, an Info without both attributes, an ID that is not a decimal
    // integer) gives the empty record instead; never raises.
    std::unique_ptr<TVexaFormResponseMD>
    ImportFormResponseInfoFromStream(const std::string& Stream);
};

// The form facade, created when the core loads.
extern TVexaFormHelper* VexaFormHelper;
// The submission helper, created when the core loads.
extern TVexaFormResponseHelper* VexaFormResponseHelper;

} // namespace vexa
