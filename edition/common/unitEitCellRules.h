// The regional annual return's rules after cell edits and on double clicks: the filing
// questions ("备案"), the reminders, the reload of sheets that appear or disappear, and the
// pick lists. The rules work on the form's workbook; the questions and pick windows go through
// a prompter that the editor window gives (message boxes and the two pick windows) and tests
// script.
#pragma once

#include "edition/common/unitEitListItems.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexa {

class TStringList;
class TVexaTemplate;

// The questions, notices and pick lists of the rules.
class TEitPrompter {
public:
    virtual ~TEitPrompter();
    // A Yes/No question; true for Yes.
    virtual bool Ask(const std::string& Text, const std::string& Caption) = 0;
    // A notice with an information icon.
    virtual void Tell(const std::string& Text, const std::string& Caption) = 0;
    // The need-reload list; the items as the user left them, nothing when cancelled.
    virtual std::optional<TNamedStringList> PickReload(TNamedStringList Items) = 0;
    // The double-select list in a mode ("0" single choice); nothing when cancelled.
    virtual std::optional<TNamedStringList> PickOptions(const std::string& Mode,
                                                        TNamedStringList Items) = 0;
};

class TEitCellRules {
public:
    TEitCellRules(TVexaTemplate& Template, TEitPrompter& Prompter, std::string FormTypeName);

    // The editor reloads the sheet list and the pane after sheets appeared or disappeared
    // (the wait window, the form list, the annual group, the sheet to show).
    std::function<void(int Sheet, int Col, int Row)> OnReloadPage;
    // The form is to be marked modified.
    std::function<void()> OnModified;

    // The notices shown once per window.
    bool EquityNoticeShown = false;
    bool AssetLossNoticeShown = false;

    // The rules after an edit of the cell (0-based column and row).
    void AfterCellEdited(int Sheet, int Col, int Row);
    // The pick lists of a double click on the cell; true when one opened.
    bool DoubleClick(int Sheet, int Col, int Row);

    // False when the cell is one FORM.TSSFBA lists on its sheet.
    bool isViewTsBox(int Sheet, int Col, int Row) const;
    // False when the cell is one the FORM.TSYJBA lists name on its sheet.
    bool isYjqBaBox(int Sheet, int Col, int Row) const;
    // The prepayment-filing flags of a listed cell into the sheet "系统" (sheet 0 without it).
    void doYjqBaBox(int Sheet, int Col, bool Flag, int Row);
    // Writes "1" (last entry "1") or "0" (last entry "-1") into each cell of a visibility list.
    void SetBaState(const TStringList& List);
    // The need-for-check state of the edited row, when its column 12 further right has one.
    void SetBaStateEx(int Sheet, int Col, int Row, const std::string& State);
    // The reload items of an entry of FORM.FORPOPUPCELL (split at ","); nothing when its
    // sheet is missing.
    std::optional<TNamedStringList> GetReLoadList(const std::vector<std::string>& Entry) const;
    // Writes the items' ticks and statuses back into the entry's check column.
    void SetReLoadList(const std::vector<std::string>& Entry, const TNamedStringList& Items);

private:
    int SheetByCaption(const std::string& Caption) const;
    std::string CellText(int Sheet, int Col, int Row) const;
    void Write(int Sheet, int Col, int Row, const std::string& Text);
    void ReloadPage(int Sheet, int Col, int Row);
    void Modified();
    void AnnualReturnEdited(int Sheet, int Col, int Row);
    void VisibilityChanged(const TStringList& Visibility, int Sheet, int Col, int Row);
    void ReloadEntryChanged(const std::vector<std::string>& Entry, const TStringList* Visibility,
                            int Sheet, int Col, int Row);
    bool PickOptionsOf(int Sheet, int Col, int Row);
    // The TSYJBA entries of the cell's sheet: cell reference → flags; empty when none.
    std::vector<std::pair<std::string, std::string>> YjbaEntries(int Sheet) const;

    TVexaTemplate& template_;
    TEitPrompter& prompter_;
    std::string typeName_;
};

} // namespace vexa
