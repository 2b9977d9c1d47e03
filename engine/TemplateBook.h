// The workbook component the engine works on: the workbook of one open form, replaceable when
// a file is loaded, with the hooks a view sets so that the engine can end the cell edit in
// progress and hold the view's repaints while it changes the workbook in bulk.
#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vexa {

// The workbook component of an editor: one workbook, shown by a view.
class TTemplateBook {
public:
    // Starts with an empty workbook.
    TTemplateBook();

    // The current workbook.
    sheet::TWorkbook& Book() { return *book_; }
    const sheet::TWorkbook& Book() const { return *book_; }

    // Replaces the workbook by the one an .xls file's bytes hold (xls::XlsError when they are
    // not one); the previous workbook stays when loading fails. Sets the ready flag.
    void LoadFromBytes(std::string_view bytes);
    // The workbook as the bytes of an .xls file.
    std::string SaveToBytes() const;

    // Asks the view to end the cell edit in progress, so that its text reaches the cell.
    void FinishEdit();
    // Holds the view's repaints until the matching ResumeRepaint; brackets nest.
    void SuspendRepaint();
    void ResumeRepaint();
    // True while repaints are held.
    bool RepaintSuspended() const { return suspended_ > 0; }

    // Set by a view: ends its cell edit.
    std::function<void()> OnFinishEdit;
    // Set by a view: true when repaints are to be held, false when they may resume.
    std::function<void(bool suspended)> OnSuspendRepaint;
    // Set by a view: the workbook was replaced by another one.
    std::function<void()> OnBookReplaced;

private:
    std::unique_ptr<sheet::TWorkbook> book_;
    int suspended_ = 0;
};

// Holds a component's repaints for the lifetime of the object.
class TRepaintSuspension {
public:
    explicit TRepaintSuspension(TTemplateBook& book) : book_(book) { book_.SuspendRepaint(); }
    ~TRepaintSuspension() { book_.ResumeRepaint(); }
    TRepaintSuspension(const TRepaintSuspension&) = delete;
    TRepaintSuspension& operator=(const TRepaintSuspension&) = delete;

private:
    TTemplateBook& book_;
};

} // namespace vexa
