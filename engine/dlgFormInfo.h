// The form information dialog: the facts of the form open in the editor (account, form type,
// period, template version, creating user and dates) in a read-only grid of rows.
#pragma once

#include "core/domain/unitVexaFormData.h"
#include "core/windows/dlgInfoCustom.h"

#include <memory>
#include <string>
#include <vector>

class QTableWidget;

namespace vexa {

// One row of the grid: its component name, caption and value.
struct TFormInfoRow {
    std::string Name;
    std::string Caption;
    std::string Value;
};

// The eight rows for a form record, top to bottom.
std::vector<TFormInfoRow> FormInfoRows(const TVexaFormMD& Form);

class TFormInfoDialog : public TVexaCustomInfoDialog {
    Q_OBJECT
public:
    explicit TFormInfoDialog(QWidget* Owner = nullptr);

    // Fills the grid: from FormMD, or (without one) from the record of FormID, which the dialog
    // then keeps.
    void FormShow();

    int FormID = 0;
    // The form's record; not owned when the caller supplies it.
    const TVexaFormMD* FormMD = nullptr;

    QTableWidget* cxvgFormInfo;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    std::unique_ptr<TVexaFormMD> queried_;
};

// The dialog, created by the form editor on first use; null before.
extern TFormInfoDialog* FormInfoDialog;

} // namespace vexa
