// The edit window's export of declaration XML files and of sheets to Excel, the Excel export
// of the annual declaration, and the import of a declaration XML file into the form.
#include "workspace/formVexaEdit.h"

#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitConsts.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitSystem_Log.h"
#include "core/windows/formWait.h"
#include "core/windows/unitVexaCommon.h"
#include "engine/unitVexaTemplate.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheetview/SheetView.h"
#include "workspace/dlgFormExportAndPrint.h"
#include "workspace/formVexaEdit_Commands.h"
#include "workspace/frameEdit.h"
#include "workspace/unitFormFiles.h"
#include "workspace/unitVexaExcelExport.h"
#include "workspace/unitVexaExportNames.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QStandardPaths>

#include <filesystem>

namespace vexa {

namespace {

constexpr const char* ExportCaption = "报表导出";
constexpr const char* ImportCaption = "报表导入";
constexpr const char* XmlFilter = "申报报盘文件(*.xml)";
constexpr const char* ExcelFilter = "Excel文件(*.xls)";
constexpr const char* ImportFilter = "表单XML文件(*.xml)";
// Compared whole and case-sensitively with the type name of the form. The list only decides
// whether the .XLS entry shows in the export menu; doExportXls hands the type name to the exporter
// without consulting it.
constexpr const char* AnnualTypes[] = {"TAX_QYSDSND_2017_JMA", "TAX_QYSDSND_2018_JMA"};

// Name with Ext appended unless it ends with it in any case.
std::string WithExtension(const std::string& Name, const std::string& Ext) {
    // The length test comes first because the subtraction would wrap around for a name shorter
    // than Ext. With ".xls", "a.XLS" stays as it is, "a" becomes "a.xls", and "a.xml" becomes
    // "a.xml.xls".
    const bool ends =
        Name.size() >= Ext.size() && rtl::SameText(Name.substr(Name.size() - Ext.size()), Ext);
    return ends ? Name : Name + Ext;
}

// Puts Name into the user's documents folder, or leaves it bare when the platform reports no such
// folder. An empty Name gives the folder itself, which is how the open and folder dialogs get
// their starting place.
std::string StartFolder(const std::string& Name) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? Name : documents.toStdString() + "/" + Name;
}

} // namespace

// Needs the import and export sub-menus of the tool bar to exist already, since it adds to their
// menus without a check.
void TVexaEditForm::BuildExport() {
    actImportXMLData =
        editform::Command(this, "actImportXMLData", "申报报盘文件", "导入报盘文件里面的数据",
                          QKeySequence(Qt::CTRL | Qt::Key_I));
    actExportCurrentFormAsExcel =
        editform::Command(this, "actExportCurrentFormAsExcel", "当前表单（Excel文件）", "");
    actExportAllFormsAsExcel =
        editform::Command(this, "actExportAllFormsAsExcel", "全部表单（Excel文件）", "");
    actExportMultiFormsAsExcel =
        editform::Command(this, "actExportMultiFormsAsExcel", "多张表单（Excel文件）", "");
    actButtonExport =
        editform::Command(this, "actButtonExport", "导出.XLS报盘文件(用于办税厅窗口前台申报)", "");

    QMenu* imports = dxBarSubItemImport->menu();
    // Places the command above the entries already there. On an empty menu value(0) yields null,
    // and insertAction then simply appends.
    imports->insertAction(imports->actions().value(0), actImportXMLData);
    QMenu* exports = dxBarSubItemExport->menu();
    exports->addActions({actExportCurrentFormAsExcel, actExportAllFormsAsExcel,
                         actExportMultiFormsAsExcel, actButtonExport});
    dxBarButtonExport = actButtonExport;
    // Decided anew at each opening, because the frame, and with it the form type, is set only
    // after the window is built. Without a frame the type is empty and matches no entry, so the
    // item is hidden.
    connect(exports, &QMenu::aboutToShow, this, [this] {
        const std::string type = Frame && Frame->FormType ? Frame->FormType->Name : "";
        dxBarButtonExport->setVisible(std::find(std::begin(AnnualTypes), std::end(AnnualTypes),
                                                type) != std::end(AnnualTypes));
    });
    connect(imports, &QMenu::aboutToShow, this, [this] {
        actImportXMLData->setVisible(Frame && Frame->FormType &&
                                     Frame->FormType->SupportImportXml());
    });

    auto run = [this](QAction* action, std::function<void()> handler) {
        editform::OnTriggered(this, action, std::move(handler));
    };
    run(actImportXMLData, [this] { actImportXMLDataExecute(); });
    // The caption comes from the workbook page that is active in the view. Without a frame or an
    // active sheet the list stays empty and is still passed on; ExportAsExcel is what reports a
    // missing frame.
    run(actExportCurrentFormAsExcel, [this] {
        TStringList sheets;
        if (Frame && Frame->ssMain->ActiveSheet() >= 0)
            sheets.Add(Frame->ssMainBook.Book().GetSheet(Frame->ssMain->ActiveSheet()).Caption());
        ExportAsExcel(sheets);
    });
    run(actExportAllFormsAsExcel, [this] {
        TStringList sheets;
        for (int i = 0; i < cbbFormsList->count(); ++i)
            sheets.Add(cbbFormsList->itemText(i).toStdString());
        ExportAsExcel(sheets);
    });
    run(actExportMultiFormsAsExcel, [this] { actExportMultiFormsAsExcelExecute(); });
    run(actButtonExport, [this] { doExportXls(""); });

    // name carries the proposal in and the choice out; cancelling leaves it empty. The dialog's
    // own overwrite question is off because callers append the extension afterwards: for a typed
    // "a" it would ask about "a", while "a.xls" gets written. MayOverwrite asks about the final
    // path instead.
    FileDialogs.Save = [this](const std::string& filter, std::string& name) {
        const QString chosen = QFileDialog::getSaveFileName(
            this, QString(), qtui::QText(StartFolder(name)), qtui::QText(filter), nullptr,
            QFileDialog::DontConfirmOverwrite);
        name = chosen.toStdString();
        return !chosen.isEmpty();
    };
    // Unlike Save, it ignores the incoming name and starts in the documents folder.
    FileDialogs.Open = [this](const std::string& filter, std::string& name) {
        const QString chosen = QFileDialog::getOpenFileName(
            this, QString(), qtui::QText(StartFolder("")), qtui::QText(filter));
        name = chosen.toStdString();
        return !chosen.isEmpty();
    };
    FileDialogs.Folder = [this](std::string& folder) {
        const QString chosen = QFileDialog::getExistingDirectory(
            this, QStringLiteral("选择导出目录"), qtui::QText(StartFolder("")));
        folder = chosen.toStdString();
        return !chosen.isEmpty();
    };
}

// ---- Names ----

namespace {

// Collects what the file name patterns are filled from: the account's name and taxpayer number,
// the window title, and the form's period. Without a form record Begin and End keep their
// defaults.
TExportNameParts NameParts(const TVexaEditForm& window) {
    TExportNameParts parts;
    const int account = window.GetCurrentAccountId();
    parts.FullName = VexaAccountHelper->QueryAccountFullName(account);
    parts.TaxPayerID = VexaAccountHelper->QueryAccountTaxPayerID(account);
    parts.Caption = window.windowTitle().toStdString();
    if (window.FormMD) {
        parts.Begin = window.FormMD->BizDateBegin;
        parts.End = window.FormMD->BizDateEnd;
    }
    return parts;
}

} // namespace

std::unique_ptr<TStringList> TVexaEditForm::GetExportXmlList(bool ByDataFile) {
    // An empty list, not null, stands for a form without a template, so callers may use Count at
    // once; ExportAsXML reports it as an unsupported form.
    if (!Frame || !Frame->Template)
        return std::make_unique<TStringList>();
    return ExportXmlList(*Frame->Template, ByDataFile, FormMD ? FormMD->URL : Frame->FileName,
                         NameParts(*this));
}

void TVexaEditForm::GetDefExportFileName(const std::string& Pattern, const std::string& Ext,
                                         std::string& Result) {
    Result = DefExportFileName(Pattern, Ext, NameParts(*this));
}

// ---- XML export ----

bool TVexaEditForm::CheckExportAsXml() {
    // The type is checked first, so that nobody is asked to save for an export that cannot follow.
    if (!Frame || !Frame->FormType || !Frame->FormType->SupportExportAsXml()) {
        Message("该报表不支持导出申报报盘文件！", ExportCaption, MB_OK | MB_ICONWARNING);
        return false;
    }
    if (Frame->IsModified()) {
        if (Message("报表已修改，必须先保存才能继续，是否保存？", ExportCaption, MB_YESNO) != IDYES)
            return false;
        SaveWorkbook(false);
    }
    // Looked at only after the save question. A missing or empty list passes without a question;
    // otherwise only Yes lets the export go on.
    if (Frame->Validations && Frame->Validations->Count() > 0)
        return Message("报表有审核问题，可能不能正常申报，建议您按照审核问题说明修改后再行导出。"
                       "\r\n是否仍然继续导出？",
                       ExportCaption, MB_YESNO | MB_ICONWARNING) == IDYES;
    return true;
}

bool TVexaEditForm::MayOverwrite(const std::string& Path) {
    std::error_code error;
    // The error_code overload does not throw. A path that cannot be examined counts as not
    // existing, so no question is asked.
    if (!std::filesystem::exists(Path, error))
        return true;
    return Message(rtl::Format("文件“%s”已经存在，是否覆盖现有文件？",
                               {std::filesystem::path(Path).filename().string()}),
                   ExportCaption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

// One file is named by the user in a save dialog; several go into a chosen folder under their
// listed names. CheckExportAsXml is not called here, so a caller that wants its save and
// validation questions must run it first.
void TVexaEditForm::ExportAsXML() {
    std::unique_ptr<TStringList> files = GetExportXmlList(false);
    if (files->Count() == 0) {
        Message("该报表不支持导出申报报盘文件！", ExportCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    std::string folder;
    if (files->Count() == 1) {
        std::string path = files->Strings(0);
        if (!FileDialogs.Save(XmlFilter, path) || path.empty())
            return;
        path = WithExtension(path, ".xml");
        if (!MayOverwrite(path))
            return;
        // The page index attached to the entry has to be read before Clear drops it. It is then
        // put back with the chosen path, so FormExport still knows which page, or -1 for the whole
        // form, belongs in the file.
        const TObjectPtr sheet = files->Objects(0);
        files->Clear();
        files->AddObject(path, sheet);
    } else if (!FileDialogs.Folder(folder) || folder.empty()) {
        return;
    }
    // The wait window lives inside the try block, so it is gone before the result message on
    // success and on an exception alike. Frame needs no check here: a non-empty list is only
    // returned when there is one.
    bool exported = false;
    try {
        TFormWaitScope wait(this, "正在导出申报报盘文件，请稍候...");
        exported = Frame->FormExport(folder, false, files.get());
    } catch (const std::exception& e) {
        exported = false;
        try {
            SaveExceptionToErrorLogFile(rtl::DateTimeToStr(rtl::Now()) +
                                        " TVexaEditForm,导出申报报盘文件错误: " + e.what());
        } catch (const std::exception&) {
            // the log is a record; the user still hears of the failure
        }
    }
    if (exported)
        Message(rtl::Format("已成功导出%d个申报报盘文件。", {files->Count()}), ExportCaption,
                MB_OK | MB_ICONINFORMATION);
    else
        Message("导出申报报盘失败！", ExportCaption, MB_OK | MB_ICONERROR);
}

// ---- Sheets to Excel ----

void TVexaEditForm::ExportAsExcel(const TStringList& Sheets) {
    // Exceptions are not caught in this method, unlike in ExportAsXML; they travel to the
    // command's handler, which shows them.
    if (!Frame || !Frame->FormType || !Frame->FormType->SupportExportAsExcel()) {
        Message("该报表不支持导出Excel文件！", ExportCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    if (Frame->IsModified()) {
        if (Message("报表已修改，必须先保存才能继续，是否保存？", ExportCaption, MB_YESNO) != IDYES)
            return;
        SaveWorkbook(false);
    }
    const TExportNameParts parts = NameParts(*this);
    const std::string pattern =
        Frame->Template ? Frame->Template->GetFPValue("FORM.ExportExcelFileNamePattern") : "";
    // The template's own pattern wins. When there is none, or it resolves to nothing, the window
    // title is used, with the sheet caption added only if one sheet out of several is exported:
    // title "T" and sheet "S" give "T_S.xls", but "T.xls" when the form has a single sheet.
    std::string name = pattern.empty() ? "" : ResolveExportName(pattern, ".xls", parts);
    if (name.empty())
        name = Sheets.Count() == 1 && cbbFormsList->count() > 1
                   ? parts.Caption + "_" + Sheets.Strings(0) + ".xls"
                   : parts.Caption + ".xls";
    std::string path = CheckedExportFileName(name);
    if (!FileDialogs.Save(ExcelFilter, path) || path.empty())
        return;
    path = WithExtension(path, ".xls");
    if (!MayOverwrite(path))
        return;
    bool exported = false;
    {
        // The inner block ends the wait window before the result is shown.
        TFormWaitScope wait(this, "正在导出报表文件，请稍候...");
        exported = Frame->SaveToExcel(path, Sheets);
    }
    if (exported)
        Message("已成功导出报表文件。", ExportCaption, MB_OK | MB_ICONINFORMATION);
    else
        Message("导出报表文件失败！", ExportCaption, MB_OK | MB_ICONERROR);
}

void TVexaEditForm::actExportMultiFormsAsExcelExecute() {
    // ExportAsExcel repeats this check; made here too, it spares the user from ticking sheets for
    // a form that cannot be exported.
    if (!Frame || !Frame->FormType || !Frame->FormType->SupportExportAsExcel()) {
        Message("该报表不支持导出Excel文件！", ExportCaption, MB_OK | MB_ICONQUESTION);
        return;
    }
    TStringList sheets;
    for (int i = 0; i < cbbFormsList->count(); ++i)
        sheets.Add(cbbFormsList->itemText(i).toStdString());
    // sheets goes in with every caption of the combo and is read again afterwards as the
    // selection. Confirming with nothing ticked exports nothing.
    if (TFormExportAndPrintDialog::ShowExportAndPrintDialog(0, sheets) && sheets.Count() > 0)
        ExportAsExcel(sheets);
}

// ---- The annual declaration ----

bool TVexaEditForm::doExportXls(const std::string& FileName) {
    if (!Frame || !Frame->Template || !Frame->FormType)
        return false;
    TVexaExcelExport exporter(*Frame->Template, Frame->FormType->Name);
    TVexaTemplate& form = *Frame->Template;
    exporter.ShowExportPrompts = [&form] { return form.ShowFpMsgText(1); };
    // Handed to the exporter as its way to ask for a target. False, from a cancelled dialog or a
    // refused overwrite, means there is no file to write to, even though chosen may already be
    // filled.
    exporter.AskTargetFile = [this](const std::string& proposed, std::string& chosen) {
        chosen = proposed;
        if (!FileDialogs.Save(ExcelFilter, chosen) || chosen.empty())
            return false;
        chosen = WithExtension(chosen, ".xls");
        return MayOverwrite(chosen);
    };
    return exporter.doExportXls(FileName);
}

// ---- Import ----

void TVexaEditForm::actImportXMLDataExecute() {
    // A missing frame gets the same message as a form that is no longer editable.
    if (!Frame || !Frame->Editable) {
        Message("该报表已成功申报，不允许导入！", ImportCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    const int year = FormMD ? rtl::DecodeDateTime(FormMD->BizDateBegin).Year : 0;
    // A type can be imported when a template file named after it with ".xml" is found for the year
    // the form's period begins in; without a form record the year is 0. A null FormType ends the
    // test before its name is read.
    if (!Frame->FormType || FindTemplateFile(Frame->FormType->Name, year,
                                             FormTemplateName(Frame->FormType->Name) + ".xml")
                                .empty()) {
        Message("该报表不支持导入！", ImportCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    std::string file;
    if (!FileDialogs.Open(ImportFilter, file) || file.empty())
        return;
    bool imported = false;
    try {
        imported = Frame->FormImport(file, "");
    } catch (const std::exception&) {
        imported = false; // the form is as it was; the user hears of the failure below
    }
    if (!imported) {
        Message("报表数据导入失败！", ImportCaption, MB_OK | MB_ICONERROR);
        return;
    }
    // Any non-empty value of this key selects the first branch; a missing key reads as empty.
    if (!ReadIniFile(VexaGlobals->RootPath + "bin/BrancheVer.ini", "SYSTEM", "KORVANPLUSFUNC", "")
             .empty()) {
        // Changes the page only when the form is of the named type. For others the sheet shown
        // stays and just the message differs, reminding the user that the imported data is not yet
        // saved.
        SetCurrentPage("TAX_QYSDSND_JMA", "审核汇总表", "");
        Message("报表数据导入成功, 请保存!。", ImportCaption, MB_OK | MB_ICONINFORMATION);
    } else {
        Message("报表数据导入成功。", ImportCaption, MB_OK | MB_ICONINFORMATION);
    }
}

} // namespace vexa
