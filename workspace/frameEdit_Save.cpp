// The editor frame's saving: the workbook written to its data file, the two XML copies that
// later forms carry over, the export files of form types that export on every save, and the
// form-data packages of export and submission with their encryption and compression.
#include "workspace/frameEdit.h"

#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitDeploymentKeys.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Log.h"
#include "engine/unitTaxConsts.h"
#include "platform/rtl/FileIO.h"
#include "platform/sheetview/SheetView.h"
#include "workspace/unitFormFiles.h"

namespace vexa {

namespace {

// FormAutoSaveXmlData raises this property to "1" while the predata_ copy is generated and returns
// it to "0" afterwards.
constexpr const char* PartXmlControl = "FORM.PARTXMLCTRL";

// The bare name of a path.
std::string NameOf(const std::string& path) {
    // Only '/' separates folders here: "a/b.xls" gives "b.xls", "b.xls" stays as it is and "a/"
    // gives an empty name.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The slash is kept so that a file name can be appended directly; a path without one gives an
// empty folder and the result stays relative.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The encryption of a token's first character: '0' DES, '1' certificate, '2' none.
TVFDEncryption EncryptionOf(const std::string& token, TVFDEncryption other) {
    // Just the first character is read, so "10" counts as '1'. An empty token becomes '\0' and
    // takes the caller's fallback.
    switch (token.empty() ? '\0' : token[0]) {
    case '0':
        return vfdeDES;
    case '1':
        return vfdePKI;
    case '2':
        return vfdeNone;
    default:
        return other;
    }
}

// One line in ErrorLog.txt; a log that cannot be written loses the line.
void LogError(const std::string& text) {
    // Callers log from inside their own catch blocks, so an exception escaping here would replace
    // the result they are about to return or throw.
    try {
        SaveExceptionToErrorLogFile(text);
    } catch (const std::exception&) {
    }
}

} // namespace

ESpreadSheetError::ESpreadSheetError(const std::string& FileName)
    : TVexaException("Save workbook failed(path=" + FileName + ").") {}

// Reads tokens separated by '*' in fixed positions: first flag, submit encryption, submit
// compression, second flag, export encryption, export compression. "1*0*1*0*2*0" gives Flag1 true,
// DES, PKZip, Flag2 false, no encryption and PKZip. Positions that the text doesn't reach keep
// what Setting came in with, except Flag2.
TVexaFormDataSetting ParseFormDataSetting(const std::string& Text, TVexaFormDataSetting Setting) {
    if (Text.empty())
        return Setting;
    std::vector<std::string> tokens;
    // The last token has no '*' after it: end is npos and substr takes the rest. "1*" therefore
    // gives two tokens, "1" and an empty one.
    for (std::size_t start = 0;;) {
        const std::size_t end = Text.find('*', start);
        tokens.push_back(Text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The index is not checked here, so test tokens.size() before calling. An empty token gives
    // '\0', which the compression tests treat like any character other than '0'.
    auto first = [&](std::size_t i) { return tokens[i].empty() ? '\0' : tokens[i][0]; };
    if (tokens.size() > 0)
        Setting.Flag1 = tokens[0] != "0";
    // A token that is present but not recognised selects DES; the incoming encryption survives
    // only when the token is absent.
    if (tokens.size() > 1)
        Setting.SubmitEncryption = EncryptionOf(tokens[1], vfdeDES);
    if (tokens.size() > 2)
        Setting.SubmitCompression = first(2) == '0' ? vfdcNone : vfdcPKZip;
    // Unlike the other positions this one is assigned even when absent: fewer than four tokens set
    // Flag2 to false, whatever it was before.
    Setting.Flag2 = tokens.size() > 3 && tokens[3] == "1";
    if (tokens.size() > 4)
        Setting.ExportEncryption = EncryptionOf(tokens[4], vfdeNone);
    // The digit works the opposite way to the submit compression: '0' selects PKZip here and
    // anything else leaves the export uncompressed.
    if (tokens.size() > 5)
        Setting.ExportCompression = first(5) == '0' ? vfdcPKZip : vfdcNone;
    return Setting;
}

bool TVexaEditFrame::FormSave() {
    // The cell being edited has to be committed before the recalculation, or the formulas and the
    // saved file would miss its text.
    ssMainBook.FinishEdit();
    ssMainBook.Book().Recalculate();
    if (!DoSave(SaveFileName))
        return false;
    // The workbook is on disk at this point, so the flag is cleared before the XML copies; a copy
    // that throws does not make the form count as unsaved.
    SetIsModified(false);
    FormAutoSaveXmlData();
    FormAutoExportXml();
    // Validation runs here when there is no configuration or when it does not validate in real
    // time.
    if (!TaxConfig || !TaxConfig->RealtimeValidateData())
        ValidateTemplate();
    if (OnExtFormSaveData)
        OnExtFormSaveData();
    return true;
}

// Gives true or throws ESpreadSheetError; no path returns false. The exception carries the path
// alone, so the underlying reason goes to the log first.
bool TVexaEditFrame::DoSave(const std::string& FileName) {
    if (!Template)
        throw ESpreadSheetError(FileName);
    try {
        TRepaintSuspension hold(ssMainBook);
        Template->SaveWorkbook(FileName);
    } catch (const std::exception& e) {
        LogError(RegisteredNameOf(*metaObject()) + ",保存报表文件错误: " + e.what());
        throw ESpreadSheetError(FileName);
    }
    return true;
}

void TVexaEditFrame::WriteXmlCopy(const std::string& FileName, const std::string& Xml) {
    rtl::WriteFileAtomically(FileName, Xml);
}

void TVexaEditFrame::FormAutoSaveXmlData() {
    if (!Template || !FormType || !FormType->SupportImportBeforeData())
        return;
    // Puts the property back to "0" even if generating or writing a copy throws. On the normal
    // path it is "0" already and the test skips a second update.
    struct TResetControl {
        TVexaTemplate& Form;
        ~TResetControl() {
            if (Form.GetFPValue(PartXmlControl) != "0")
                Form.UpdateFBValue(PartXmlControl, "0");
        }
    } reset{*Template};
    // With SaveFileName "d/a.xls" the copies are "d/predata_a.xml" and "d/a.xml".
    const std::string xmlName = ChangeFileExt(NameOf(SaveFileName), ".xml");
    Template->UpdateFBValue(PartXmlControl, "1");
    // The value is read back because a form may not take it; such a form gets no predata_ copy,
    // while the full copy below is still written.
    if (Template->GetFPValue(PartXmlControl) == "1")
        WriteXmlCopy(FolderOf(SaveFileName) + "predata_" + xmlName, GetXMLStream(-1));
    // Must come before the next GetXMLStream call, which would otherwise generate its XML with the
    // control still at "1".
    Template->UpdateFBValue(PartXmlControl, "0");
    WriteXmlCopy(FolderOf(SaveFileName) + xmlName, GetXMLStream(-1));
}

void TVexaEditFrame::FormAutoExportXml() {
    if (!Template || !FormType || !FormMD || !FormType->AutoExportXmlWhenSave() ||
        !FormType->SupportExportAsXml())
        return;
    const std::string folder = VexaFormDataDir(FormMD->AccountID);
    const std::string taxpayer = VexaAccountHelper->QueryAccountTaxPayerID(FormMD->AccountID);
    // Each file has its own try, so one that fails does not stop the ones after it.
    auto exportOne = [&](const std::string& pattern, int sheet) {
        try {
            const std::string name = VexaExportedFileName(pattern, taxpayer, FormMD->BizDateBegin,
                                                          FormMD->BizDateEnd, ".xml");
            rtl::WriteFileAtomically(JoinBareName(folder, name), GetXMLStream(sheet));
        } catch (const std::exception& e) {
            // The form is saved already; the export file is reported in the log only.
            LogError(RegisteredNameOf(*metaObject()) + ",自动导出报表XML错误(" + pattern +
                     "): " + e.what());
        }
    };
    std::unique_ptr<TStringList> files;
    Template->GetExportXMLFileList(files);
    // A template that lists no files exports once under its own name pattern, with the same -1
    // that the full XML copy passes as its sheet.
    if (files->Count() == 0) {
        exportOne(Template->GetExportFileNamePattern(), -1);
        return;
    }
    // The key is the name pattern and the object holds the sheet index. The static cast is
    // unchecked, so every entry has to carry a TVTIndexObject.
    for (const auto& entry : files->Entries())
        exportOne(entry.Key, std::static_pointer_cast<TVTIndexObject>(entry.Object)->Value);
}

std::string TVexaEditFrame::GetXMLStream(int Sheet) {
    return Template->GetXMLStream(Sheet);
}

// The text is parsed over the current settings, so positions it leaves out keep their values;
// without a template the defaults stand.
void TVexaEditFrame::ParseFDSetting() {
    if (!DataSetting)
        DataSetting = std::make_unique<TVexaFormDataSetting>();
    if (Template)
        *DataSetting =
            ParseFormDataSetting(Template->GetFPValue("FORM.DATA.SETTING"), *DataSetting);
}

std::string TVexaEditFrame::ExportFileName() {
    return VexaExportedFileName(
        "taxML_QYSDS2008ND", VexaAccountHelper->QueryAccountTaxPayerID(GetCurrentAccountId()),
        FormMD ? FormMD->BizDateBegin : 0, FormMD ? FormMD->BizDateEnd : 0, ".dat");
}

// The settings are parsed on first use and reused afterwards; a later change of the form's
// property shows up only after another ParseFDSetting call.
std::string TVexaEditFrame::VFDStream(bool WithWorkbook, bool ForSubmit, int Sheet) {
    if (!DataSetting)
        ParseFDSetting();
    TVFDGenerator generator(NameOf(FileName), FormDataPassphrase());
    generator.SetEncryption(ForSubmit ? DataSetting->SubmitEncryption
                                      : DataSetting->ExportEncryption);
    generator.SetCompression(ForSubmit ? DataSetting->SubmitCompression
                                       : DataSetting->ExportCompression);
    const std::string data = WithWorkbook ? ssMainBook.SaveToBytes() : std::string();
    return generator.Pack(&data, GetXMLStream(Sheet));
}

// Without Files, Path is the target file itself; with Files it is the folder and each entry's key
// names a file in it.
bool TVexaEditFrame::FormExport(const std::string& Path, bool WithWorkbook,
                                const TStringList* Files) {
    auto exportOne = [&](int sheet, const std::string& target) {
        std::string stream = VFDStream(WithWorkbook, false, sheet);
        // This DES pass wraps the finished package, on top of the encryption the generator applied
        // from the export settings.
        if (FormType && FormType->SupportXmlEncrypt())
            stream = DESEncryptStream(stream, true);
        return DoExport(stream, target);
    };
    if (!Files || Files->Count() == 0)
        return exportOne(-1, Path);
    const std::string folder = Path.empty() || Path.back() == '/' ? Path : Path + "/";
    // An entry without an index object exports with -1. An empty Path makes the key the whole
    // target path. The first failure ends the loop, and files written before it stay.
    for (const auto& entry : Files->Entries()) {
        const auto index = std::dynamic_pointer_cast<TVTIndexObject>(entry.Object);
        const std::string target = Path.empty() ? entry.Key : JoinBareName(folder, entry.Key);
        if (!exportOne(index ? index->Value : -1, target))
            return false;
    }
    return true;
}

// Turns a failed write into a log line and false. The stream is built before this call, so errors
// from packing still reach the caller of FormExport.
bool TVexaEditFrame::DoExport(const std::string& Stream, const std::string& FileName) {
    try {
        rtl::WriteFileAtomically(FileName, Stream);
        return true;
    } catch (const std::exception& e) {
        LogError(RegisteredNameOf(*metaObject()) + ",导出报表文件错误(" + FileName +
                 "): " + e.what());
        return false;
    }
}

} // namespace vexa
