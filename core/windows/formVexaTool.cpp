/*
 * Builds a resizable tool window on the base form: without UseDialogBorder, SetClientSize gives
 * only the starting size.
 */
#include "core/windows/formVexaTool.h"

namespace vexa {

TVexaToolForm::TVexaToolForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("VexaToolForm"));
    SetClientSize(436, 320);
}

} // namespace vexa
