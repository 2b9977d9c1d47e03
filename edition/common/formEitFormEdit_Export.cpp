// The regional editor's declaration files: after every save a copy of each XML part in the
// account's folder; from the export command the files the bureau takes, in a folder per
// account and period, with the companion forms' files, a backup archive of the form and,
// when asked, the Excel copy. What the earlier build leaves out of this road is in its
// variant (unitEditionVariant).
#include "edition/common/formEitFormEdit.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaFormData.h"
#include "core/globals/unitConsts.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitSystem_Log.h"
#include "core/utils/unitVexaClasses.h"
#include "core/windows/formWait.h"
#include "core/windows/unitVexaCommon.h"
#include "edition/common/dmKV.h"
#include "edition/common/unitEditionVariant.h"
#include "edition/common/unitEitDeclarationFiles.h"
#include "engine/unitVTType.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameEdit.h"
#include "workspace/unitFormFiles.h"
#include "workspace/unitVexaExcelExport.h"
#include "workspace/unitVexaExportNames.h"

#include <algorithm>
#include <filesystem>

namespace vexa {

namespace fs = std::filesystem;

namespace {

constexpr const char* ExportCaption = "报表导出";
constexpr const char* NoticeCaption = "提示";

// The parts that an account's accounting system labels.
constexpr const char* AccountingSystemParts[] = {"taxML_2013CWBBYBQY",    "taxML_2013CWBBXQY",
                                                 "taxML_2013CWBBXQYFZ",   "taxML_2013CWBBJRQYYHL",
                                                 "taxML_2013CWBBJRQYZQL", "taxML_2013CWBBJRQYBXL",
                                                 "taxML_2013CWBBJRQYDBL"};

constexpr const char* ExportRootName = "所得税申报报盘文件";
constexpr const char* BackupFolderName = "表单备份文件(勿删)";
constexpr const char* BackupReadmeName = "表单备份文件(勿删)说明.txt";

// A match at position 0 is required, so a key counts when it begins with a listed name, whatever
// suffix follows.
bool IsAccountingSystemPart(const std::string& Name) {
    return std::any_of(std::begin(AccountingSystemParts), std::end(AccountingSystemParts),
                       [&](const char* prefix) { return Name.rfind(prefix, 0) == 0; });
}

// Gives -1 for a null object as well as for one of another type, since the cast yields null in
// both cases.
int PartIndex(const TObjectPtr& Object) {
    const auto index = std::dynamic_pointer_cast<TVTIndexObject>(Object);
    return index ? index->Value : -1;
}

std::string Day(rtl::TDateTime Value) {
    return rtl::FormatDateTime("yyyy-mm-dd", Value);
}

} // namespace

// Returns the button pressed, which callers compare with IDYES or IDCANCEL; this window is passed
// along with each message.
int TEitFormEditForm::Say(const std::string& Text, const std::string& Caption,
                          std::uint16_t Flags) {
    return MessageBoxPresenter().Show({Caption, Text, Flags, this});
}

// Serves both the save hook and the export command. The refusal of class B returns stands before
// the Silence branch, so it also shows after a save and no part copies are made for them. Past
// that branch each step may end the export: the prompt, the editor's own check, then
// ExportDeclarationFiles with an empty folder.
void TEitFormEditForm::doExportAsXML(bool Silence) {
    TVexaTemplate* book = Template();
    if (book == nullptr || EditForm->FormMD == nullptr)
        return;
    const std::string type = FormTypeName();
    const bool checks = Edition().ExportChecksAndNotices;
    if (checks && IsBClassReturn(type)) {
        Say(BClassExportRefusal, ExportCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    if (Silence) {
        SavePartCopies();
        return;
    }
    // A result of 11 ends the export here with no further message. The short circuit keeps the
    // prompt from appearing for form types that have none.
    if (checks && HasExportPrompts(type) && book->ShowFpMsgText(1) == 11)
        return;
    if (!EditForm->CheckExportAsXml())
        return;
    if (checks && type == "TAX_QYSDSND_JMA")
        ShowAnnualExportNotices();
    // An empty result means that the user cancelled or has already been told the reason, so
    // nothing more is said.
    const std::string folder = ExportDeclarationFiles();
    if (folder.empty())
        return;
    Say("已成功导出申报报盘文件到文件夹：\r\n" + folder, ExportCaption, MB_OK | MB_ICONINFORMATION);
    if (checks && HasExportPrompts(type))
        Say("注意: 勿遗忘关联业务申报表的生成和报送, 请继续完成关联业务申报", NoticeCaption,
            MB_OK | MB_ICONINFORMATION);
}

std::string TEitFormEditForm::PartCopyFolder() const {
    const std::string data = ExtractFileNameNoExt(EditForm->FormMD->URL);
    return JoinBareName(VexaFormDataDir(AccountID), CheckedExportFileName(data)) + "/";
}

void TEitFormEditForm::SavePartCopies() {
    // The form is saved already: a copy that cannot be made is reported in the log only.
    try {
        // One try covers the whole loop, so the first part that fails ends it: the copies written
        // before stay, the later parts are not attempted. Each file is replaced atomically, so a
        // failed write does not leave half a copy under the final name.
        const std::unique_ptr<TStringList> parts = EditForm->GetExportXmlList(true);
        const std::string folder = PartCopyFolder();
        fs::create_directories(folder);
        for (const auto& part : parts->Entries())
            rtl::WriteFileAtomically(
                JoinBareName(folder, part.Key + ".xml"),
                DeclaredEncodingOfText(Template()->GetXMLString(PartIndex(part.Object)) + "\r\n"));
    } catch (const std::exception& e) {
        // The log write has its own try because an exception thrown inside a handler would
        // otherwise leave this method and reach the save that called it.
        try {
            SaveExceptionToErrorLogFile(rtl::DateTimeToStr(rtl::Now()) +
                                        " TEitFormEditForm,保存申报报盘文件副本错误: " + e.what());
        } catch (const std::exception&) {
            // a log that cannot be written loses the line
        }
    }
}

void TEitFormEditForm::ShowAnnualExportNotices() {
    TVexaTemplate* book = Template();
    // Any non-empty value is enough for this notice, whereas EditFormBtnVisible asks for exactly
    // "2".
    if (!ReadIniFile(VexaGlobals->RootPath + "bin/BrancheVer.ini", "SYSTEM", "KORVANPLUSFUNC", "")
             .empty() &&
        book->GetFpCurrentValue("FORM.INCHECKPRO") == "1")
        Say("今年有弥补以前年度亏损，请出具中介汇算清缴鉴证报告，否则有可能被税务机关进行纳税评估或"
            "进入稽查程序",
            NoticeCaption, MB_OK | MB_ICONINFORMATION);
    if (book->GetFpCurrentValue("FORM.XXWLQYYH") == "1")
        Say("根据现行税收政策，贵企业可享受小型微利企业税收优惠，请向主管税务机关办理税收优惠备案；"
            "如不办理，视为自动放弃。",
            NoticeCaption, MB_OK | MB_ICONINFORMATION);
}

std::string TEitFormEditForm::AccountingSystemText() const {
    const std::string code = Template()->GetBPValue("TAX.QYSDSND.SYKJZD");
    const std::string text = rtl::Trim(KVDM->QueryAccountingSystemText(code));
    // Code "1" keeps its plain text and any other code gets the suffix, so a text "A" becomes
    // "A(2013版)". An empty text stays empty without the suffix, which PartFiles takes as having no
    // label.
    return text.empty() || code == "1" ? text : text + "(2013版)";
}

// Each part takes the first label that is not empty: the one AccountingLabel knows for its key,
// then the account's accounting system for the listed prefixes, then Description.
// ExportDeclarationFiles compares the labels with Description afterwards, so the fallback must
// pass it through unchanged.
std::vector<TDeclarationFile> TEitFormEditForm::PartFiles(const TStringList& Parts,
                                                          const std::string& Description) const {
    TVexaTemplate* book = Template();
    const std::string accounting = Edition().AccountingSystemLabels ? AccountingSystemText() : "";
    std::vector<TDeclarationFile> files;
    for (const auto& part : Parts.Entries()) {
        std::string label = AccountingLabel(part.Key);
        // The accounting text comes from a lookup, so it goes through the name check before it
        // serves as a label for files.
        if (label.empty() && !accounting.empty() && IsAccountingSystemPart(part.Key))
            label = CheckedExportFileName(accounting);
        const std::string xml = book->GetXMLString(PartIndex(part.Object));
        files.push_back(
            {label.empty() ? Description : label, part.Key, DeclaredEncodingOfText(xml)});
    }
    return files;
}

std::vector<TDeclarationFile> TEitFormEditForm::CompanionFiles() {
    // Only the annual returns take the companion forms' files along.
    const std::string type = FormTypeName();
    if (type != "TAX_QYSDSND_JMA" && type != "TAX_QYSDSND_FJMA")
        return {};
    const TVexaFormMD& form = *EditForm->FormMD;
    const TEditionVariant& edition = Edition();
    // The mask carries the period as two eight-digit dates, such as 20130101 and 20131231,
    // together with the taxpayer's ID, so that files of another period or taxpayer are not picked
    // up.
    const std::string mask =
        CompanionFileMask(edition.CompanionMask, rtl::FormatDateTime("yyyymmdd", form.BizDateBegin),
                          rtl::FormatDateTime("yyyymmdd", form.BizDateEnd),
                          VexaAccountHelper->QueryAccountTaxPayerID(form.AccountID));
    std::vector<std::string> groups;
    // ReadCompanionFiles also fills groups, from which the question below is worded.
    std::vector<TDeclarationFile> files =
        ReadCompanionFiles(VexaFormDataDir(form.AccountID), mask, edition.CompanionRules, groups);
    // These contents are bytes read from disk, hence the byte variant; PartFiles converts text
    // from the template with the text variant.
    for (TDeclarationFile& file : files)
        file.Content = DeclaredEncodingOfBytes(file.Content);
    std::string kinds;
    // Two groups A and B read as "A、B", with no separator before the first.
    for (const std::string& group : groups)
        kinds += (kinds.empty() ? "" : "、") + group;
    // With no companion files the question is skipped. Any answer but yes drops the files, and the
    // export goes on with the form's own parts.
    if (!files.empty() && Say("您已填写“" + kinds + "’，是否需要一起导出？", ExportCaption,
                              MB_YESNO | MB_ICONQUESTION) != IDYES)
        files.clear();
    return files;
}

// The refusals, the questions and the folder choice all come before the first folder is created,
// so an export ended early leaves no empty export folders behind. After that the order is the
// companion files and own parts, then, in editions with a backup root, the archive and the Excel
// copy.
std::string TEitFormEditForm::ExportDeclarationFiles() {
    const TEditionVariant& edition = Edition();
    TVexaTemplate* book = Template();
    const std::unique_ptr<TStringList> parts = EditForm->GetExportXmlList(false);
    if (parts->Count() == 0) {
        Say(edition.NoDeclarationPartsWarning, ExportCaption, MB_OK | MB_ICONWARNING);
        return {};
    }
    if (edition.ExportChecksAndNotices) {
        const std::string qysdsbs = book->GetBPValue("TAX.QYSDSND.QYSDSBS");
        const std::string blocked = book->GetFPValue("FORM.ZFJGDCTS");
        // The text itself is the reason shown to the user; it stops the export only for the codes
        // "1" and "2", and an empty text stops nothing.
        if (!blocked.empty() && (qysdsbs == "1" || qysdsbs == "2")) {
            Say(blocked, ExportCaption, MB_OK | MB_ICONWARNING);
            return {};
        }
    }
    std::vector<TDeclarationFile> files = CompanionFiles();
    // Editions without the backup root are not asked and get IDNO, which continues without an
    // Excel copy; IDCANCEL gives up the whole export.
    const int excel =
        edition.ExportRootWithBackup
            ? Say("是否同时生成Excel报盘文件?", ExportCaption, MB_YESNOCANCEL | MB_ICONQUESTION)
            : IDNO;
    std::string chosen;
    if (excel == IDCANCEL || !EditForm->FileDialogs.Folder(chosen) || chosen.empty())
        return {};

    const TVexaFormMD& form = *EditForm->FormMD;
    const std::string name = VexaAccountHelper->QueryAccountFullName(AccountID);
    const std::string description = VexaFormHelper->QueryFormTypeDescription(form.FormType);
    // Every folder and file name made of the account's name passes the name check, so that
    // no name leads out of the chosen folder.
    if (chosen.back() != '/')
        chosen += '/';
    // With the backup root everything goes into one fixed subfolder of the chosen folder; without
    // it the period folder lies directly in the chosen one.
    const std::string root =
        edition.ExportRootWithBackup ? JoinBareName(chosen, ExportRootName) + "/" : chosen;
    const std::string backup = root + BackupFolderName + "/";
    if (edition.ExportRootWithBackup)
        fs::create_directories(backup);
    // The name is checked as a whole after joining, so characters coming from the date texts pass
    // the check along with the account's name.
    const std::string periodFolder =
        root +
        CheckedExportFileName(name + "_" + rtl::DateTimeToStr(form.BizDateBegin) + "-" +
                              rtl::DateTimeToStr(form.BizDateEnd)) +
        "/";

    // The wait object lives until the function returns, so it spans the archive and the Excel copy
    // too.
    TFormWaitScope wait(this, "正在导出申报报盘文件，请稍候...");
    const std::string descriptionLabel = CheckedExportFileName(description);
    std::vector<TDeclarationFile> own = PartFiles(*parts, descriptionLabel);
    // When all labels equal the description, no part got an accounting label, and the notice
    // appears though the export continues. The test must come before the insert below, which moves
    // the contents of own away, and it looks at own alone so that companion files do not count.
    if (edition.ExportChecksAndNotices && FormTypeName() == "TAX_QYSDSND_JMA" &&
        std::all_of(own.begin(), own.end(),
                    [&](const TDeclarationFile& f) { return f.Label == descriptionLabel; }))
        Say("财务报表没有申报报盘文件，不需要导出", NoticeCaption, MB_OK | MB_ICONINFORMATION);
    files.insert(files.end(), std::make_move_iterator(own.begin()),
                 std::make_move_iterator(own.end()));
    for (const TDeclarationFile& file : files)
        WriteDeclarationFile(periodFolder, file);
    if (!edition.ExportRootWithBackup)
        return periodFolder;
    // Gives for example "(2013-01-01-2013-12-31)", which ends both the archive name and the Excel
    // name.
    const std::string period = "(" + Day(form.BizDateBegin) + "-" + Day(form.BizDateEnd) + ")";
    const std::string taxpayer = VexaAccountHelper->QueryAccountTaxPayerID(AccountID);
    WriteBackupArchive(backup, CheckedExportFileName(name + "(" + taxpayer + ")-" + description +
                                                     period + ".zip"));
    const std::string excelPath =
        JoinBareName(root, CheckedExportFileName(name + "-" + description + period + ".xls"));
    std::error_code ignored;
    // An Excel copy of the same name from an earlier export is removed even when none is wanted
    // now, so that it cannot pass for part of this one. A missing file is no error, and a failed
    // removal is ignored.
    fs::remove(excelPath, ignored);
    // The Excel copy is written without a word of its own; the user who asked for it learns
    // when there is none (a form type without the Excel template, a file that cannot be written).
    if (excel == IDYES && !EditForm->doExportXls(excelPath))
        Say("未能生成Excel报盘文件：" + excelPath + "\r\n申报报盘文件照常导出。", ExportCaption,
            MB_OK | MB_ICONWARNING);
    return periodFolder;
}

void TEitFormEditForm::WriteBackupArchive(const std::string& Folder, const std::string& Name) {
    // The archive is requested through a list with one entry that describes this form by taxpayer,
    // type and period. The list is handed over by move and must not be used after the call.
    const TVexaFormMD& form = *EditForm->FormMD;
    auto item = std::make_shared<TVexaList>(true);
    item->AddString("TaxpayerID", VexaAccountHelper->QueryAccountTaxPayerID(AccountID));
    item->AddString("FormTypeName", FormTypeName());
    item->AddString("BizDateBegin", rtl::DateTimeToStr(form.BizDateBegin));
    item->AddString("BizDateEnd", rtl::DateTimeToStr(form.BizDateEnd));
    item->AddString("ContentType", "0");
    auto list = std::make_unique<TStringList>();
    list->AddObject("1", item);
    const std::string archive = VexaFormHelper->BackUpFormList(std::move(list));
    std::error_code error;
    // Without an archive file there is nothing to copy, and the readme is left out as well; no
    // message is shown. The error_code form keeps a failed check from throwing.
    if (!fs::is_regular_file(archive, error))
        return;
    rtl::CopyFileAtomically(archive, JoinBareName(Folder, Name));
    const std::string readme = VexaGlobals->RootPath + "bin/" + BackupReadmeName;
    // The readme is optional: when the program's bin folder has none, the archive stands alone.
    if (fs::is_regular_file(readme, error))
        rtl::CopyFileAtomically(readme, Folder + BackupReadmeName);
}

} // namespace vexa
