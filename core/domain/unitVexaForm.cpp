// The form facade and the submission records: forwarding to the form data store.
#include "core/domain/unitVexaForm.h"

#include "core/domain/unitVexaFormBackup.h"
#include "core/utils/unitSystem_Text.h"
#include "core/xml/XXmlDom.h"
#include "platform/rtl/FileIO.h"

#include <charconv>
#include <filesystem>
#include <sstream>

namespace vexa {

namespace {

// Hands form, form-type and submission calls on to the store FormDataDM and adds steps of its own
// in a few places. A new form gets its GUID here, deleting an account's forms also removes their
// data files, and backup and restore go to the free functions of the same names. Receipts take a
// separate path: the bytes go to ImportFormResponseInfoFromStream, ReadReceipt walks the XML, and
// the Receipt functions raise EBadReceipt at a defect, which ends as an empty record. FormDataDM
// must exist before a forwarding call is made, while receipts are read without it.
TVexaFormHelper formHelperInstance;
TVexaFormResponseHelper formResponseHelperInstance;

// A receipt that cannot be read: the reason is not kept, the empty record stands for it.
struct EBadReceipt {};

// The text of the first child of Root's child element Name; raises EBadReceipt when the
// element is missing or has no content.
std::string ReceiptText(const TXmlDNode& root, const char* name) {
    const TXmlDNode* element = root.SelectSingleNode(name);
    // An element such as <ErrMessage/> has no child and counts as a defect, so one empty element
    // rejects the whole receipt.
    if (element == nullptr || element->FirstChild() == nullptr)
        throw EBadReceipt{};
    return element->FirstChild()->GetNodeValue();
}

// A decimal integer with an optional sign; raises EBadReceipt for anything else.
int ReceiptInteger(const TXmlDNode& root, const char* name) {
    std::string text = ReceiptText(root, name);
    // std::from_chars accepts a leading minus but no plus, so the plus is dropped first: "+12" is
    // parsed as "12".
    if (!text.empty() && text.front() == '+')
        text.erase(0, 1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: for "12a" parsing stops at the "a" with value 12
    // and no error, yet end is not the end of the text. Leading blanks and numbers too large for
    // an int come back as an error from std::from_chars.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw EBadReceipt{};
    return value;
}

// The value of an attribute that must be present. Unlike an element without content, an attribute
// with an empty value is accepted: code="" gives an empty Code.
std::string ReceiptAttribute(const TXmlDElement& info, const char* name) {
    const TXmlDAttribute* attribute = info.GetAttributeNode(name);
    if (attribute == nullptr)
        throw EBadReceipt{};
    return attribute->GetNodeValue();
}

TVexaFormResponseMD ReadReceipt(const std::string& stream) {
    // The nodes below are reached through plain pointers into this document, so it has to stay in
    // scope until the last value has been copied into the receipt.
    TRef<TXmlDDocument> document = MakeRef<TXmlDDocument>();
    std::istringstream input(stream);
    document->Load(input);
    const TXmlDElement* root = document->DocumentElement();
    if (root == nullptr)
        throw EBadReceipt{};
    TVexaFormResponseMD receipt;
    receipt.FormID = ReceiptInteger(*root, "FormID");
    receipt.LocalID = ReceiptInteger(*root, "LocalID");
    receipt.FormType = ReceiptInteger(*root, "FormType");
    receipt.ErrCode = ReceiptText(*root, "ErrCode");
    receipt.ErrMessage = ReceiptText(*root, "ErrMessage");
    const TXmlDNode* infos = root->SelectSingleNode("ResponseInfos");
    // Any kind of child satisfies this check, so a ResponseInfos that holds only other nodes
    // passes and leaves Infos empty.
    if (infos == nullptr || infos->FirstChild() == nullptr)
        throw EBadReceipt{};
    for (const TXmlDNode* node = infos->FirstChild(); node != nullptr; node = node->NextSibling)
        if (node->NodeType == XMLDNODE_ELEMENT && node->NodeName == "Info") {
            // The cast is valid only because the node type was tested first; text and comment
            // nodes among the children are skipped by that test.
            const auto& info = static_cast<const TXmlDElement&>(*node);
            receipt.Infos.push_back(
                {ReceiptAttribute(info, "code"), ReceiptAttribute(info, "message")});
        }
    return receipt;
}

} // namespace

// The public pointers refer to static objects of this file, so callers must not delete them.
// Taking such an address is constant initialization, so both are set before dynamic initializers
// run.
TVexaFormHelper* VexaFormHelper = &formHelperInstance;
TVexaFormResponseHelper* VexaFormResponseHelper = &formResponseHelperInstance;

int TVexaFormHelper::InsertForm(int AccountID, int FormTypeID, const std::string& Version,
                                const std::string& Build, int CreateUser, rtl::TDateTime CreateDate,
                                rtl::TDateTime ModifiedDate, const std::string& URL,
                                rtl::TDateTime BizDateBegin, rtl::TDateTime BizDateEnd,
                                const std::string& BizDateType) {
    // The GUID is generated anew for each call, so inserting twice with the same arguments still
    // gives the rows different GUIDs.
    return FormDataDM->InsertForm(AccountID, FormTypeID, Version, Build, CreateUser, CreateDate,
                                  ModifiedDate, URL, BizDateBegin, BizDateEnd, BizDateType,
                                  GetGUID(false));
}

std::unique_ptr<TVexaFormMD> TVexaFormHelper::QueryForm(int FormID) {
    return FormDataDM->QueryForm(FormID);
}

void TVexaFormHelper::DeleteForm(int FormID) {
    FormDataDM->DeleteForm(FormID);
}

std::string TVexaFormHelper::BackUpFormList(std::unique_ptr<TStringList> List) {
    // The vexa:: qualifier is needed: the member hides the free function of the same name, and an
    // unqualified call would find the member itself. Ownership of the list moves on, leaving the
    // caller's pointer null.
    return vexa::BackUpFormList(std::move(List));
}

bool TVexaFormHelper::RestoreFormList(const std::string& ZipPath) {
    // Qualified for the same reason as in BackUpFormList. False means that ZipPath is not a
    // regular file, that the archive has no item list, or that an existing row could not be
    // updated; other failures arrive as exceptions.
    return vexa::RestoreFormList(ZipPath);
}

// Works on a list of IDs fetched before the first deletion, so removing rows does not disturb the
// loop. An exception from the store ends the loop, and files removed up to then are not brought
// back.
void TVexaFormHelper::DeleteAccountForm(int AccountID) {
    for (int formID : QueryFormIDs(AccountID)) {
        // The path is looked up by form ID, so it has to be fetched before DeleteForm removes the
        // row.
        const std::string path = QueryFormDataPath(AccountID, formID);
        // With an error code the filesystem calls report failure here instead of throwing, so a
        // missing or locked file does not stop the loop before the row is deleted.
        std::error_code error;
        // Only a file directly in the account's folder goes; a link goes, not what it points to.
        const auto status = std::filesystem::symlink_status(path, error);
        // An empty path means the form has no usable file. The directory test matters because
        // std::filesystem::remove would also delete an empty directory.
        if (!path.empty() && !error && !std::filesystem::is_directory(status))
            std::filesystem::remove(path, error);
        DeleteForm(formID);
    }
}

TVexaFormIDs TVexaFormHelper::QueryFormIDs(int AccountID) {
    return FormDataDM->QueryFormIDs(AccountID);
}

std::string TVexaFormHelper::QueryFormDataPath(int AccountID, int FormID) {
    return FormDataDM->QueryFormDataPath(AccountID, FormID);
}

void TVexaFormHelper::UpdateFormModifiedDate(int FormID, rtl::TDateTime Date) {
    FormDataDM->UpdateFormModifiedDate(FormID, Date);
}

void TVexaFormHelper::UpdateFormBizDate(int FormID, rtl::TDateTime BizDateBegin,
                                        rtl::TDateTime BizDateEnd) {
    FormDataDM->UpdateFormBizDate(FormID, BizDateBegin, BizDateEnd);
}

void TVexaFormHelper::UpdateFormSBBH(int FormID, const std::string& SBBH) {
    FormDataDM->UpdateFormSBBH(FormID, SBBH);
}

void TVexaFormHelper::UpdtaeFormDeclareID(int FormID, const std::string& DeclareID) {
    // Uses the same store call as UpdateFormSBBH, so both methods write one value and the later
    // call overwrites the earlier.
    FormDataDM->UpdateFormSBBH(FormID, DeclareID);
}

void TVexaFormHelper::UpdateFormMemo(int FormID, const std::string& Memo) {
    FormDataDM->UpdateFormMemo(FormID, Memo);
}

void TVexaFormHelper::FilterForm(int AccountID, int FormTypeID) {
    FormDataDM->FilterForm(AccountID, FormTypeID);
}

int TVexaFormHelper::QueryFormByGather(int AccountID, const std::string& Category,
                                       const std::string& SubCategory) {
    return FormDataDM->QueryFormByGather(AccountID, Category, SubCategory);
}

int TVexaFormHelper::QueryFormDetailByGather(int AccountID, int FormTypeID, int FormID) {
    return FormDataDM->QueryFormDetailByGather(AccountID, FormTypeID, FormID);
}

TVexaFormMap TVexaFormHelper::QueryFormByAccoutAndCategory(int AccountID,
                                                           const std::string& Category,
                                                           const std::string& SubCategory, int Year,
                                                           rtl::TDateTime DateBegin,
                                                           rtl::TDateTime DateEnd) {
    return FormDataDM->QueryFormByAccoutAndCategory(AccountID, Category, SubCategory, Year,
                                                    DateBegin, DateEnd);
}

std::string TVexaFormHelper::QueryPreFormURL(int AccountID, int FormTypeID, rtl::TDateTime Date) {
    return FormDataDM->QueryPreFormURL(AccountID, FormTypeID, Date);
}

std::vector<std::string> TVexaFormHelper::QueryPreFormURL2(int AccountID, int FormTypeID,
                                                           rtl::TDateTime Date, int Mode) {
    return FormDataDM->QueryPreFormURL2(AccountID, FormTypeID, Date, Mode);
}

std::string TVexaFormHelper::QueryPreFormURL(int AccountID, const std::string& FormTypeName,
                                             rtl::TDateTime BizDateBegin,
                                             rtl::TDateTime BizDateEnd) {
    return FormDataDM->QueryPreFormURL(AccountID, FormTypeName, BizDateBegin, BizDateEnd);
}

int TVexaFormHelper::checkForm(int AccountID, int FormTypeID, const std::string& BizDateType,
                               rtl::TDateTime& Date) {
    // Date is handed on by reference, so a change the store makes to it reaches the caller's
    // variable.
    return FormDataDM->checkForm(AccountID, FormTypeID, BizDateType, Date);
}

int TVexaFormHelper::checkForm(int AccountID, int FormTypeID, rtl::TDateTime& Date) {
    return FormDataDM->checkForm(AccountID, FormTypeID, Date);
}

int TVexaFormHelper::QueryFormByWhere(int AccountID, int FormTypeID, const std::string& BizDateType,
                                      rtl::TDateTime BizDateBegin) {
    return FormDataDM->QueryFormByWhere(AccountID, FormTypeID, BizDateType, BizDateBegin);
}

std::unique_ptr<TVexaFormType> TVexaFormHelper::QueryFormType(int FormTypeID) {
    return FormDataDM->QueryFormTypeByID(FormTypeID);
}

std::unique_ptr<TVexaFormType> TVexaFormHelper::QueryFormType(const std::string& Name) {
    return FormDataDM->QueryFormTypeByName(Name);
}

TVexaFormTypeMap TVexaFormHelper::QueryFormTypes(const std::string& Category,
                                                 const std::string& SubCategory) {
    // The null pointer stands for no restriction by business code.
    return FormDataDM->QueryFormType(Category, SubCategory, nullptr);
}

TVexaFormTypeMap TVexaFormHelper::QueryFormTypes(const std::string& Category,
                                                 const std::string& SubCategory,
                                                 const std::vector<std::string>& BizCodes) {
    // An empty BizCodes still arrives as a non-null pointer, so it is not the same request as the
    // overload without codes. The store gets the address of the caller's vector, not a copy.
    return FormDataDM->QueryFormType(Category, SubCategory, &BizCodes);
}

TVexaFormTypeList TVexaFormHelper::QueryFormTypeList(const std::string& Category,
                                                     const std::string& SubCategory) {
    return FormDataDM->QueryFormTypeList(Category, SubCategory, nullptr);
}

std::string TVexaFormHelper::QueryFormTypeDescription(int FormTypeID) {
    // There is no null check because QueryFormType returns a record even for an unknown type, and
    // its texts are then empty. The text is copied out before the temporary record is destroyed.
    // Each of these getters runs its own query, so call QueryFormType once when several fields are
    // needed.
    return QueryFormType(FormTypeID)->Description;
}

std::string TVexaFormHelper::QueryFormTypeTemplateURL(int FormTypeID) {
    return QueryFormType(FormTypeID)->TemplateURL;
}

std::string TVexaFormHelper::QueryFormTypeTemplateName(int FormTypeID) {
    return QueryFormType(FormTypeID)->Name;
}

std::string TVexaFormHelper::QueryFormTypeTemplateURLByName(const std::string& Name) {
    // Asks the store for the URL directly, without loading a form type record as the lookup by ID
    // does.
    return FormDataDM->QueryFormTemplateURL(Name);
}

bool TVexaFormHelper::CheckFormTypeExist(const std::string& Category,
                                         const std::string& SubCategory, const std::string& Name) {
    return FormDataDM->CheckFormTypeExist(Category, SubCategory, Name);
}

int TVexaFormResponseHelper::InsertFormResponse(int FormID, rtl::TDateTime SubmitDate, int State) {
    return FormDataDM->InsertFormResponse(FormID, SubmitDate, State);
}

int TVexaFormResponseHelper::UpdateFormResponse(int ResponseID, int Unused, int ServerID,
                                                rtl::TDateTime HandleDate, int State,
                                                const std::string& ErrCode,
                                                const std::string& ErrMessage) {
    // ResponseID, Unused and ServerID are neighbouring integers, so a swapped pair would still
    // compile; keep their order the same as in the store's method.
    return FormDataDM->UpdateFormResponse(ResponseID, Unused, ServerID, HandleDate, State, ErrCode,
                                          ErrMessage);
}

std::unique_ptr<TVexaFormResponseMD>
TVexaFormResponseHelper::ImportFormResponseInfo(const std::string& FileName) {
    // The file is read before the other method's try block is entered, so an unreadable file
    // raises while unreadable content gives the empty record.
    return ImportFormResponseInfoFromStream(rtl::ReadFileBytes(FileName));
}

std::unique_ptr<TVexaFormResponseMD>
TVexaFormResponseHelper::ImportFormResponseInfoFromStream(const std::string& Stream) {
    try {
        // ReadReceipt fills a local record that is handed over only when complete. If FormID reads
        // as 7 and ErrCode is then missing, the caller gets FormID 0, not a half-filled receipt.
        return std::make_unique<TVexaFormResponseMD>(ReadReceipt(Stream));
    } catch (...) {
        // Catches the XML parser's exceptions as well as EBadReceipt. The pointer is not null
        // here, so callers have to recognise a failed read by the record's empty fields.
        return std::make_unique<TVexaFormResponseMD>();
    }
}

} // namespace vexa
