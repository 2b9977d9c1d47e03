/*
 * Builds the code and name fields of the query dialog inside the base class's client area. It
 * applies no filter itself: after ShowModal returns OK, the code-table picker reads both edits and
 * refills its list.
 */
#include "engine/dlgVexaDictionaryQuery.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace vexa {

// The picker that creates the dialog also owns it, and sets this back to null when the dialog is
// destroyed.
TVexaDictionaryQueryDialog* VexaDictionaryQueryDialog = nullptr;

TVexaDictionaryQueryDialog::TVexaDictionaryQueryDialog(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setObjectName(QStringLiteral("VexaDictionaryQueryDialog"));
    setWindowTitle(QStringLiteral("字典查询"));
    lbCode = new QLabel(QStringLiteral("代码："), DialogClient());
    lbCode->setObjectName(QStringLiteral("lbCode"));
    edtCode = new QLineEdit(DialogClient());
    edtCode->setObjectName(QStringLiteral("edtCode"));
    lbLabel = new QLabel(QStringLiteral("名称："), DialogClient());
    lbLabel->setObjectName(QStringLiteral("lbLabel"));
    edtLabel = new QLineEdit(DialogClient());
    edtLabel->setObjectName(QStringLiteral("edtLabel"));
    lbCode->setBuddy(edtCode);
    lbLabel->setBuddy(edtLabel);

    auto* layout = new QFormLayout(DialogClient());
    layout->setContentsMargins(24, 40, 24, 24);
    layout->setVerticalSpacing(16);
    layout->addRow(lbCode, edtCode);
    layout->addRow(lbLabel, edtLabel);
    SetClientSize(400, 170);
}

} // namespace vexa
