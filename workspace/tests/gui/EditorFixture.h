// What the editor's tests share: an installation root with a fresh database, the sample
// templates in template/, one taxpayer account selected, forms created from the samples as
// encrypted data files with their Form rows, an edit frame over such a form, and the recorder
// that answers the message boxes.
#pragma once

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/globals/unitConsts.h"
#include "core/tests/VexaDBFixture.h"
#include "engine/formToolValueList.h"
#include "engine/tests/TemplateFixture.h"
#include "engine/tools/SampleTemplates.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/sheetview/SheetView.h"
#include "platform/xls/Xls.h"
#include "testsupport/MessageBoxRecorder.h"
#include "workspace/frameEdit.h"
#include "workspace/unitFormFiles.h"

#include <QApplication>
#include <QFile>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace vexa::editortest {

// The Office 2007 skin the client shows its windows in, for the rendered screens.
inline void UseClientSkin() {
    QFile skin(QStringLiteral(VEXA_SKIN_FILE));
    if (skin.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
}

using testing::ErrorLogLines;

// A cell of a workbook page by its A1 text.
inline TPoint At(const std::string& a1) {
    return CellTextToPoint(a1);
}

// Adds the row (Name, Value, Type, UpdateType) inserted below the sample's control range Range.
inline void AddControlRow(sheet::TWorkbook& book, const std::string& range, const std::string& name,
                          const std::string& value, const std::string& type,
                          const std::string& updateType) {
    sheet::TSheet& ctl = *book.FindSheet("控制");
    const int index = book.FindDefinedName(range);
    TRect rows = book.DefinedNames()[index].Range;
    ctl.InsertRows(++rows.Bottom, 1);
    ctl.SetString(1, rows.Bottom, name);
    ctl.SetString(2, rows.Bottom, value);
    ctl.SetString(3, rows.Bottom, type);
    ctl.SetString(4, rows.Bottom, updateType);
    book.SetDefinedNameRange(index, rows);
}

// Adds the form property Name with Value.
inline void AddFormProperty(sheet::TWorkbook& book, const std::string& name,
                            const std::string& value) {
    AddControlRow(book, "CR_FORM_PROPERTY", name, value, "0", "4");
}

class EditorFixture : public VexaDBFixture {
protected:
    using Edit = std::function<void(sheet::TWorkbook&)>;

    void SetUp() override {
        VexaDBFixture::SetUp();
        std::filesystem::create_directories(root_ / "template");
        samples::WriteSampleTemplates((root_ / "template").string());
        accountID_ = VexaAccountHelper->InsertAccount("北京华信会计服务有限公司",
                                                      "91110105MA01ABCD2X", "", "", "1");
        VexaGlobals->CurrentAccountID = accountID_;
        std::filesystem::create_directories(DataDir());
    }

    void TearDown() override {
        frame_.reset();
        // The shared code-table picker keeps the last table's entries: the next test's
        // database has others.
        if (ToolValueListForm)
            ToolValueListForm->CachedCodeTable.clear();
        VexaGlobals->CurrentAccountID = -1;
        VexaDBFixture::TearDown();
    }

    std::filesystem::path DataDir() const { return root_ / "data" / std::to_string(accountID_); }

    // Sets a form type's capability flags (FtConfig).
    void SetFlags(const std::string& type, const std::string& flags) {
        dataset::TParams params;
        params.CreateParam("f").SetAsString(flags);
        params.CreateParam("n").SetAsString(type);
        dm_->Execute("UPDATE FormType SET FtConfig = :f WHERE Name = :n", &params);
    }

    // A form of the sample's type for a period: its data file (the sample, changed by Edit,
    // encrypted) under URL and its Form row; returns the form's ID.
    int NewForm(const std::string& type, std::unique_ptr<sheet::TWorkbook> book,
                const std::string& url, rtl::TDateTime begin, rtl::TDateTime end,
                const Edit& edit = {}) {
        if (edit)
            edit(*book);
        book->Recalculate();
        const std::string bytes = xls::SaveXls(*book);
        rtl::WriteFileAtomically((DataDir() / url).string(),
                                 TVFDGenerator(url, FormDataPassphrase()).Encrypt(bytes));
        const auto formType = VexaFormHelper->QueryFormType(type);
        return VexaFormHelper->InsertForm(accountID_, formType->ID, "1.0", "1", 1, rtl::Now(),
                                          rtl::Now(), url, begin, end, formType->BizDateType);
    }
    int NewQuarterForm(const Edit& edit = {}, const std::string& url = "SAMPLE_A_1.vfd") {
        return NewForm("SAMPLE_A", samples::MakeTemplateA(), url, rtl::EncodeDate(2024, 4, 1),
                       rtl::EncodeDate(2024, 6, 30), edit);
    }

    // A frame over the form, as the editor window hands it its form; not yet activated.
    TVexaEditFrame& Frame(int formID, bool isNew = false) {
        frame_ = std::make_unique<TVexaEditFrame>();
        record_ = VexaFormHelper->QueryForm(formID);
        frame_->FormID = formID;
        frame_->FormMD = record_.get();
        frame_->FormType = VexaFormHelper->QueryFormType(record_->FormType);
        frame_->FileName = FormDataFilePath(record_->AccountID, record_->URL);
        frame_->SaveFileName = frame_->FileName;
        frame_->IsNew = isNew;
        frame_->resize(900, 640);
        return *frame_;
    }
    // The frame over the form, loaded.
    TVexaEditFrame& Open(int formID, bool isNew = false) {
        TVexaEditFrame& frame = Frame(formID, isNew);
        frame.SetActive(true);
        return frame;
    }

    sheet::TSheet& Page(int index) { return frame_->ssMainBook.Book().GetSheet(index); }
    std::string Text(int page, const std::string& a1) {
        const TPoint p = At(a1);
        return Page(page).DisplayText(p.X, p.Y);
    }
    std::string Raw(int page, const std::string& a1) {
        const TPoint p = At(a1);
        return Page(page).RawText(p.X, p.Y);
    }
    // Types Text into a cell as the grid's in-place editor stores it, then ends the edit.
    void Type(const std::string& a1, const std::string& text) {
        const TPoint p = At(a1);
        frame_->ssMain->SetActiveCell(p.X, p.Y);
        ASSERT_TRUE(frame_->ssMain->StartEdit(QString::fromStdString(text))) << a1;
        ASSERT_TRUE(frame_->ssMain->FinishEdit(true)) << a1;
    }

    // The Form row's count of that ID (0 or 1), read by the sqlite3 tool.
    std::string FormRows(int formID) const {
        return Sqlite("SELECT COUNT(*) FROM Form WHERE ID = " + std::to_string(formID));
    }

    int accountID_ = -1;
    testsupport::TMessageBoxRecorder boxes_;
    std::unique_ptr<TVexaFormMD> record_;
    std::unique_ptr<TVexaEditFrame> frame_;
};

} // namespace vexa::editortest
