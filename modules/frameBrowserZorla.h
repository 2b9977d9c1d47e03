// The portal page: the module's web page, opened with the current user's login posted to it
// when the page lives where the login may go.
#pragma once

#include "core/browser/frameBrowser.h"

#include <string>

namespace vexa {

class TBrowserZorlaFrame : public TVexaBrowserFrame {
    Q_OBJECT
public:
    using TVexaBrowserFrame::TVexaBrowserFrame;

    // On activation: the post parameters afresh (loginName, loginPassword, loginname,
    // password: the user name and stored password, where they may go) and the module's
    // address; then the browser frame's own activation, which loads it.
    void SetActive(bool Value) override;
};

} // namespace vexa
