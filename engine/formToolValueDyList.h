// The row picker of a dynamic-list cell: the user chooses one row of a source row block by its
// text, or chooses nothing to clear the target cells.
#pragma once

#include "core/utils/unitVexaClasses.h"
#include "core/windows/formVexaTool.h"

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vexa {

class TToolValueDyListForm : public TVexaToolForm {
    Q_OBJECT
public:
    explicit TToolValueDyListForm(QWidget* Owner = nullptr);

    // Lists every non-empty text of List; each line remembers its position in List.
    void Init(const TStringList& List);
    // Sets SelectedIndex from the chosen line and closes with OK.
    void btnOKClick();
    // Closes with Cancel; SelectedIndex stays.
    void btnCancelClick();
    // A double click chooses like OK.
    void lstCodeDblClick();

    // After OK: the position in the caller's list of the chosen text, -1 when none was chosen
    // (the caller then clears the target cells).
    int SelectedIndex = -1;

    QTreeWidget* lstCode;
    QLabel* lblClearHint;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    std::vector<int> positions_;
};

// Shows the row picker for List modally and frees it again. Returns the modal result; after OK
// SelectedIndex holds the chosen position (-1: clear the target cells).
int ShowValueDyList(const TStringList& List, int& SelectedIndex, QWidget* Owner = nullptr);

} // namespace vexa
