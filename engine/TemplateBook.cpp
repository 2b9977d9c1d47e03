/*
 * Holds one form's workbook and passes the engine's requests to the view through hooks that may be
 * unset; a counter makes nested repaint holds reach the view just at the outermost suspend and
 * resume.
 */
#include "engine/TemplateBook.h"

#include "platform/xls/Xls.h"

namespace vexa {

TTemplateBook::TTemplateBook() : book_(std::make_unique<sheet::TWorkbook>()) {}

void TTemplateBook::LoadFromBytes(std::string_view bytes) {
    book_ = xls::LoadXls(bytes);
    book_->SetReady(true);
    if (OnBookReplaced)
        OnBookReplaced();
}

std::string TTemplateBook::SaveToBytes() const {
    return xls::SaveXls(*book_);
}

void TTemplateBook::FinishEdit() {
    if (OnFinishEdit)
        OnFinishEdit();
}

void TTemplateBook::SuspendRepaint() {
    if (suspended_++ == 0 && OnSuspendRepaint)
        OnSuspendRepaint(true);
}

void TTemplateBook::ResumeRepaint() {
    // An unmatched resume finds the count at zero and does nothing.
    if (suspended_ > 0 && --suspended_ == 0 && OnSuspendRepaint)
        OnSuspendRepaint(false);
}

} // namespace vexa
