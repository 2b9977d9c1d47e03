// The editor frame's import of XML data: a declaration XML, the XML copies of earlier forms
// during the carry-over, and the initial data of a new form, written into the cells that the
// import map of the form's type names.
#include "workspace/frameEdit.h"

#include "core/utils/unitSystem_Codec.h"
#include "core/xml/XXmlDom.h"
#include "platform/rtl/FileIO.h"
#include "workspace/unitFormFiles.h"

#include <filesystem>
#include <sstream>

namespace vexa {

namespace {

// Restores the grid's end-of-edit and resize notifications as they were.
class TBookEventsPause {
public:
    TBookEventsPause(TVexaEditFrame& frame, bool wasOn) : frame_(frame), wasOn_(wasOn) {
        frame_.EnableSpreadSheetBookEvent(false);
    }
    ~TBookEventsPause() { frame_.EnableSpreadSheetBookEvent(wasOn_); }
    TBookEventsPause(const TBookEventsPause&) = delete;
    TBookEventsPause& operator=(const TBookEventsPause&) = delete;

private:
    TVexaEditFrame& frame_;
    bool wasOn_;
};

} // namespace

bool TVexaEditFrame::FormImport(const std::string& FileName, const std::string& Suffix) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(FileName, error))
        return false;
    return FormImportStream(rtl::ReadFileBytes(FileName), Suffix);
}

bool TVexaEditFrame::FormImportStream(const std::string& Stream, const std::string& Suffix) {
    if (!Template || !FormType || Stream.empty())
        return false;
    const std::string map = FindTemplateFile(FormType->Name, FormYear(),
                                             FormTemplateName(FormType->Name) + Suffix + ".xml");
    if (map.empty() || !Template->LoadImportConfig(map, false))
        return false;
    std::istringstream data(FormType->SupportXmlEncrypt() ? DESEncryptStream(Stream, false)
                                                          : Stream);
    TXmlDDocument doc;
    doc.Load(data);
    {
        TBookEventsPause pause(*this, bookEvents_);
        std::unique_ptr<TStringList> items = BuildImportItems(doc);
        Template->ImportXmlData(*items, false);
    }
    SetIsModified(true);
    return true;
}

} // namespace vexa
