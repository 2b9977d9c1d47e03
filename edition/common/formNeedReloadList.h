// The need-reload list: the filer ticks which items of a reload entry apply and, for items
// that have one, says whether they were recorded with the tax office in the prepayment period.
#pragma once

#include "edition/common/formEitPickList.h"

#include <string>
#include <vector>

class QComboBox;

namespace vexa {

class TNeedReloadListForm : public TEitPickListForm {
    Q_OBJECT
public:
    static constexpr const char* Filed = "已经备案";
    static constexpr const char* NotFiled = "未备案";

    explicit TNeedReloadListForm(QWidget* Owner = nullptr);

    // Takes the items ([0] cells, [1] ticked, [2] "1" with a filing status, [3] status) and
    // fills the grid.
    void Init(TNamedStringList Items);

    // A choice in a row's status cell ("已经备案", "未备案" or "").
    void SetFilingStatus(int Row, const std::string& Status);
    std::string FilingStatus(int Row) const;
    // "全选" and "预缴期是否已经备案".
    void chkAllClick(bool Checked);
    void chk1Click(bool Checked);
    // "确认": every ticked row with a status needs its status; the statuses are confirmed and
    // the window closes with OK. False when it stays open.
    bool btnOKClick();

    QCheckBox* chk1;

protected:
    void RowTicked(int Row, bool Ticked) override;
    void Confirm() override { btnOKClick(); }

private:
    bool HasStatus(int Row) const;
    QComboBox* StatusBox(int Row) const;
    void ShowStatus(int Row);
    std::vector<std::string> status_;
};

} // namespace vexa
