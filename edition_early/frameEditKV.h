// The earlier build's editor frame: the tax workspace's edit frame that keeps the cells named by
// the form property FORM.SAVETOLOCAL in the table FormDataList after every successful save and
// writes them back into a new form of the same account, type and period. Hosts that make their
// editor frame by a registered class name use it.
#pragma once

#include "edition/common/dmKV.h"
#include "platform/rtl/DateTime.h"
#include "workspace/frameEdit.h"

#include <string>
#include <vector>

namespace vexa {

class TVexaTemplate;

// One kept cell of FORM.SAVETOLOCAL: the page (its index and caption) and the cell reference as
// the entry gives it.
struct TKeptCell {
    int Sheet = -1;
    std::string SheetCaption;
    std::string CellName;
};

// The cells of FORM.SAVETOLOCAL as stored in the template: entries separated by ";", each a
// comma list of a sheet caption (matched exactly, the first such page) and cell references.
// Entries with no such page or without a cell are left out.
std::vector<TKeptCell> KeptCells(const TVexaTemplate& Template);

// The period key of the kept cells: begin and end as "yyyy-mm-dd", joined without a separator.
std::string KeptCellPeriod(rtl::TDateTime Begin, rtl::TDateTime End);

class TEditKVFrame : public TVexaEditFrame {
    Q_OBJECT
public:
    explicit TEditKVFrame(QWidget* Owner = nullptr);

    // The workbook is written first; only a save that succeeded keeps the cells.
    bool DoSave(const std::string& FileName) override;
    // A new form receives the cells kept for its account, type and period.
    bool AfterLoad() override;

    // Stores the displayed text of every kept cell for the current account, the form's type
    // and period (one row per cell, replaced at every save).
    void SaveDataToDB();
    // Writes the texts stored for the form's account, type and period into their cells.
    void LoadDataFromDB();

private:
    TFormDataListKey KeyOf(const TKeptCell& Cell) const;
};

} // namespace vexa
