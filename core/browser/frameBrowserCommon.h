// The ready-made browser module: shows its module's address. Registered under its class name
// while the core is loaded, so that module rows can name it.
#pragma once

#include "core/browser/frameBrowser.h"

namespace vexa {

class TBrowserCommonFrame : public TVexaBrowserFrame {
    Q_OBJECT
public:
    using TVexaBrowserFrame::TVexaBrowserFrame;

    // Turning active takes the module's URL first (an empty one without module).
    void SetActive(bool Value) override;
};

} // namespace vexa
