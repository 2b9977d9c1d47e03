// What the tests of the edit window's commands share: a shown window over a new frame for a
// form, released after each test, a folder for what the commands write, and plain files
// written for imports and maps.
#pragma once

#include "EditorFixture.h"

#include "workspace/dlgFormExportAndPrint.h"
#include "workspace/formVexaEdit.h"

namespace vexa::editortest {

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class EditWindowFixture : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        UseClientSkin();
        out_ = root_ / "out";
        std::filesystem::create_directories(out_);
    }
    void TearDown() override {
        TFormExportAndPrintDialog::OnShowing = nullptr;
        window_.reset();
        EditorFixture::TearDown();
    }
    // A window of 1180 × 760 over a new frame for the form, shown.
    TVexaEditForm& Show(int formID) {
        window_ = std::make_unique<TVexaEditForm>();
        window_->setWindowState(Qt::WindowNoState);
        window_->resize(1180, 760);
        window_->SetFrame(new TVexaEditFrame());
        window_->FormID = formID;
        window_->ShowForm();
        QApplication::processEvents();
        return *window_;
    }
    // The quarterly return with three visible sheets: the schedule shown and a copy of it.
    int ThreeSheetForm(const Edit& more = {}) {
        return NewQuarterForm([more](sheet::TWorkbook& book) {
            book.GetSheet(0).SetString(3, 17, ""); // 附表一 shows
            book.CopySheet(1, "附表二").SetVisible(true);
            if (more)
                more(book);
        });
    }

    std::unique_ptr<TVexaEditForm> window_;
    std::filesystem::path out_;
};

} // namespace vexa::editortest
