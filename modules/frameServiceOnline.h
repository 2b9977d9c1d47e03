// The empty module page of the online service modules: a plain frame the main window can open
// by class name.
#pragma once

#include "core/windows/frameCustom.h"

namespace vexa {

class TServiceOnlineFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    using TVexaCustomFrame::TVexaCustomFrame;
};

} // namespace vexa
