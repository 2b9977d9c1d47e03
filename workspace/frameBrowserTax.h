// The web page of a tax-bureau module: the module's address, opened with the current account's
// bureau login when the page lives where that login may go.
#pragma once

#include "core/browser/frameBrowser.h"

namespace vexa {

class TBrowserTaxFrame : public TVexaBrowserFrame {
    Q_OBJECT
public:
    using TVexaBrowserFrame::TVexaBrowserFrame;

    // Without a current account nothing happens. On activation: the post parameters afresh
    // ("username" and "password": the account's bureau login name and stored password, only
    // to an https page on the tax service's host) and the module's address; then the browser
    // frame's own activation, which loads it.
    void SetActive(bool Value) override;
};

} // namespace vexa
