/*
 * Reuses the two-button dialog with OK out of reach, so Enter and Esc both press btnCancel, which
 * closes with mrCancel.
 */
#include "core/windows/dlgInfoCustom.h"

#include <QPushButton>

namespace vexa {

TVexaCustomInfoDialog::TVexaCustomInfoDialog(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setWindowTitle(QString());
    btnOK->setVisible(false);
    btnOK->setEnabled(false);
    btnCancel->setText(QStringLiteral("关闭"));
    btnCancel->setDefault(true);
}

} // namespace vexa
