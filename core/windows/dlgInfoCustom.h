// The information dialog base: a dialog with only the button "关闭".
#pragma once

#include "core/windows/dlgVexaCustom.h"

namespace vexa {

// Empty caption; btnOK hidden and disabled; btnCancel reads "关闭".
class TVexaCustomInfoDialog : public TVexaCustomDialog {
    Q_OBJECT
public:
    explicit TVexaCustomInfoDialog(QWidget* Owner = nullptr);
};

} // namespace vexa
