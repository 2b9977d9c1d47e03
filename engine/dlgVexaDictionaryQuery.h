// The dictionary query dialog: asks for a code and a name with which the code-table picker
// filters its list. The texts stay for the next use.
#pragma once

#include "core/windows/dlgVexaCustom.h"

class QLabel;
class QLineEdit;

namespace vexa {

class TVexaDictionaryQueryDialog : public TVexaCustomDialog {
    Q_OBJECT
public:
    explicit TVexaDictionaryQueryDialog(QWidget* Owner = nullptr);

    QLabel* lbCode;
    QLineEdit* edtCode;
    QLabel* lbLabel;
    QLineEdit* edtLabel;
};

// The dialog, created by the code-table picker on first use; null before.
extern TVexaDictionaryQueryDialog* VexaDictionaryQueryDialog;

} // namespace vexa
