// The enterprise-income-tax variant of the account property grid: the rules that switch the
// income-tax administration properties (sub-category QYSDSND) on and off by the values of
// others, the accounting standards offered by enterprise type, and the length check of the
// taxpayer identification number. Registered under the name "TAccountPropFrame", so every
// window that makes the property grid by that name gets this one.
#pragma once

#include "workspace/frameAccountProp.h"

#include <string>
#include <vector>

namespace vexa {

class TEitAccountPropFrame : public TAccountPropFrame {
    Q_OBJECT
public:
    using TAccountPropFrame::TAccountPropFrame;

    // The descriptions of the accounting-standard row's items as loaded, in code-table order.
    std::vector<std::string> SYKJZDItems;

    bool DoAfterAddRow(QTreeWidgetItem* Row) override;
    void DoOnComboBoRowChanged(QTreeWidgetItem* Row) override;
    // The taxpayer identification number (row TAX_INFO_NSRSBH) must hold 15 to 18 characters:
    // otherwise the warning and EAbort. Then the base's check.
    bool ValidateData() override;

    // Switches an editable row on (content style, editing on) or off (disabled style, editing
    // off, value reset: a number to 0, a list to its first item's value, else empty). Rows that
    // their definition keeps read-only, and missing rows, are left alone.
    void EnableEditorRow(QTreeWidgetItem* Row, bool Enabled);
    // The accounting standards that fit the enterprise type QYLX, and the value kept or reset
    // (Row: the accounting-standard row, or the grid's own when nullptr).
    void SynSYKJZDItem(const std::string& QYLX, QTreeWidgetItem* Row = nullptr);

private:
    QTreeWidgetItem* Row(const std::string& Name) const;
    std::string Value(const std::string& Name) const;
    void Enable(const std::string& Name, bool Enabled);
    void ApplyQYSDSBS(QTreeWidgetItem* Row);
};

} // namespace vexa
