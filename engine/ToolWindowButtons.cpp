/*
 * Builds the confirm and cancel buttons and a right-aligned row that has no parent until the
 * caller adds it to a layout.
 */
#include "engine/ToolWindowButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace vexa {

TOkCancelButtons OkCancelButtons(QWidget* Parent) {
    auto* ok = new QPushButton(QStringLiteral("确认"), Parent);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), Parent);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // In a QDialog this keeps Enter with the default button even while Cancel has the focus.
    cancel->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : {ok, cancel}) {
        button->setMinimumSize(75, 25);
        row->addWidget(button);
    }
    return {ok, cancel, row};
}

} // namespace vexa
