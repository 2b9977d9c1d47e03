// The reminder shown to a user without taxpayer accounts: what to do next.
#pragma once

#include "core/windows/formVexaCustom.h"

class QButtonGroup;

namespace vexa {

// "系统信息提醒", dialog border.
class TAccountQuestionDialog : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TAccountQuestionDialog(QWidget* Owner = nullptr);

    // Shows the dialog modally: the chosen option's index after OK, 2 after Cancel.
    int Query();

    QButtonGroup* rbOptions; // the four options, the first chosen at start
};

} // namespace vexa
