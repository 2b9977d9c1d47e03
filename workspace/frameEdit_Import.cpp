// The editor frame's import of XML data: a declaration XML, the XML copies of earlier forms
// during the carry-over, and the initial data of a new form, written into the cells that the
// import map of the form's type names.
//
// An import file comes from outside: it is bounded in size, decrypted and parsed whole before
// any cell changes, and written in one bracket; when the write fails the form gets back the
// workbook it had before, so that nothing half-imported can be saved.
#include "workspace/frameEdit.h"

#include "core/utils/unitSystem_Codec.h"
#include "core/xml/XXmlDom.h"
#include "platform/rtl/FileIO.h"
#include "platform/sheetview/SheetView.h"
#include "workspace/unitFormFiles.h"

#include <filesystem>
#include <sstream>

namespace vexa {

namespace {

// An import file larger than this is no declaration XML.
constexpr std::uintmax_t MaxImportBytes = 64u << 20;

} // namespace

bool TVexaEditFrame::FormImport(const std::string& FileName, const std::string& Suffix) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(FileName, error))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(FileName, error);
    if (error || size > MaxImportBytes)
        return false;
    return FormImportStream(rtl::ReadFileBytes(FileName), Suffix);
}

bool TVexaEditFrame::FormImportStream(const std::string& Stream, const std::string& Suffix) {
    if (!Template || !FormType || Stream.empty() || Stream.size() > MaxImportBytes)
        return false;
    const std::string map = FindTemplateFile(FormType->Name, FormYear(),
                                             FormTemplateName(FormType->Name) + Suffix + ".xml");
    if (map.empty() || !Template->LoadImportConfig(map, false))
        return false;
    std::istringstream data(FormType->SupportXmlEncrypt() ? DESEncryptStream(Stream, false)
                                                          : Stream);
    TXmlDDocument doc;
    doc.Load(data);
    std::unique_ptr<TStringList> items = BuildImportItems(doc);

    const std::string before = ssMainBook.SaveToBytes();
    const bool wasModified = isModified_;
    try {
        TBookEventsPause pause(*this);
        Template->ImportXmlData(*items, false);
    } catch (...) {
        RestoreWorkbook(before);
        SetIsModified(wasModified);
        throw;
    }
    SetIsModified(true);
    return true;
}

void TVexaEditFrame::RestoreWorkbook(const std::string& Bytes) {
    TBookEventsPause pause(*this);
    const std::function<void(TVexaTemplate&)> onModified = Template->OnModified;
    Template->OnModified = nullptr;
    const bool wasModified = Template->IsModified();
    const int page = ssMain->ActiveSheet();
    ssMainBook.LoadFromBytes(Bytes);
    Template->Init(false);
    Template->SetIsModified(wasModified);
    Template->OnModified = onModified;
    ssMainBook.Book().SetProtected(true);
    if (!Editable)
        SetTemplateUnEdit();
    if (page >= 0 && page < ssMainBook.Book().SheetCount())
        ssMain->SetActiveSheet(page);
}

} // namespace vexa
