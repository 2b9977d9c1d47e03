// The service site page: the module's web page, opened plainly.
#pragma once

#include "core/browser/frameBrowser.h"

namespace vexa {

class TServiceSiteFrame : public TVexaBrowserFrame {
    Q_OBJECT
public:
    using TVexaBrowserFrame::TVexaBrowserFrame;

    // Takes the module's address, then activates as the browser frame does.
    void SetActive(bool Value) override;
};

} // namespace vexa
