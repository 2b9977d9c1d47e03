// The tool window base: a small window with a tool-window border.
#pragma once

#include "core/windows/formVexaCustom.h"

namespace vexa {

// Caption "VexaToolForm", client 436 × 320.
class TVexaToolForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TVexaToolForm(QWidget* Owner = nullptr);
};

} // namespace vexa
