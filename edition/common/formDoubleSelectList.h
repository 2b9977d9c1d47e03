// The double-select list: the options of a pick-list cell in single or multiple choice.
#pragma once

#include "edition/common/formEitPickList.h"

#include <string>

namespace vexa {

class TDoubleSelectListForm : public TEitPickListForm {
    Q_OBJECT
public:
    explicit TDoubleSelectListForm(QWidget* Owner = nullptr);

    // "0" single choice, anything else multiple; set before Init.
    std::string Mode = "1";
    // Takes the items ([0] code, [1] ticked "1"/"0") and fills the grid.
    void Init(TNamedStringList Items);
    void chkAllClick(bool Checked);
    // "确认": the ticks go into the items; closes with OK.
    void btnOKClick();
    // Ticks or unticks a row as the user does.
    void SetTicked(int Row, bool Ticked);

protected:
    void RowTicked(int Row, bool Ticked) override;
    void Confirm() override { btnOKClick(); }
};

} // namespace vexa
