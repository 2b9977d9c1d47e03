// The empty module page of the today's service modules: a plain frame the main window can open
// by class name.
#pragma once

#include "core/windows/frameCustom.h"

namespace vexa {

class TServiceTodayFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    using TVexaCustomFrame::TVexaCustomFrame;
};

} // namespace vexa
