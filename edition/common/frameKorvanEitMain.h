// The module page of the regional workspace: it embeds the one workspace window of the process,
// made on first activation and only hidden and taken out of the page afterwards.
#pragma once

#include "core/windows/frameCustom.h"

namespace vexa {

class TKorvanEitMainFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TKorvanEitMainFrame(QWidget* Owner = nullptr);

    void SetActive(bool Value) override;
    // A workspace that refuses to close (an editor page is open) keeps the page.
    void Close(QObject* Sender, TModuleCloseAction& Action, bool Force) override;
};

} // namespace vexa
