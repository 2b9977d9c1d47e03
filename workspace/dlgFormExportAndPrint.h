// The dialog in which the user ticks the sheets to export to Excel or to print.
#pragma once

#include "core/utils/unitVexaClasses.h"
#include "core/windows/dlgInfoCustom.h"

#include <functional>

class QGroupBox;
class QListWidget;
class QRadioButton;

namespace vexa {

// "导出/打印表单": a check list of sheets with "全选" and "全清".
class TFormExportAndPrintDialog : public TVexaCustomInfoDialog {
    Q_OBJECT
public:
    explicit TFormExportAndPrintDialog(QWidget* Owner = nullptr);

    // Offers the texts of Items unticked (Mode 0 export, 1 print) and empties Items; on OK
    // Items gets the ticked texts in list order. True for OK.
    static bool ShowExportAndPrintDialog(int Mode, TStringList& Items);
    // Runs with each new dialog before it is shown modally (tests tick and answer here).
    static std::function<void(TFormExportAndPrintDialog&)> OnShowing;

    // Fills the list, unticked, and sets the OK button's caption for the mode.
    void Prepare(int Mode, const TStringList& Items);
    // The ticked texts in list order.
    void Ticked(TStringList& Items) const;
    void SetAllTicked(bool Ticked);

    QGroupBox* grpForms;
    QListWidget* cxCheckListBox1;
    QRadioButton* rbSelectAll; // "全选"
    QRadioButton* rbClearAll;  // "全清"
};

} // namespace vexa
