// The page inside a pop-up browser window.
#pragma once

#include "core/browser/frameBrowser.h"

namespace vexa {

class TBrowserPopupFrame : public TVexaBrowserFrame {
    Q_OBJECT
public:
    using TVexaBrowserFrame::TVexaBrowserFrame;
};

} // namespace vexa
