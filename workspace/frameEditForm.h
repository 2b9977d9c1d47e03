// The module page of the edit window: lets the main window show the one edit window of the
// tax workspace inside a page. The page frame is shared; closing the page closes the window
// (asking to save a modified form) and keeps the frame for the next form.
#pragma once

#include "core/windows/frameCustom.h"

#include <functional>

namespace vexa {

class TVexaEditForm;

// Told when the page closed the window.
using TAfterCloseFrameEvent = std::function<void()>;

class TVexaEditFormFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TVexaEditFormFrame(QWidget* Owner = nullptr);

    // Hosts the window in the page, without its border and filling it; null is ignored.
    void SetEditForm(TVexaEditForm* Form);
    TVexaEditForm* EditForm() const { return editForm_; }

    // Activation shows the window's form, deactivation closes the window.
    void SetActive(bool Value) override;
    // Closing the page asks the window's close query: a refused close keeps the page
    // (mcaNone); an allowed one closes and hides the window and answers mcaClose, so that the
    // shared frame lives on.
    void Close(QObject* Sender, TModuleCloseAction& Action, bool Force) override;

    TAfterCloseFrameEvent OnAfterClose;

private:
    TVexaEditForm* editForm_ = nullptr;
    Qt::WindowFlags formFlags_; // the window's own flags, given back when it leaves the page
};

// The one page frame of the edit window, owned by the application; made on first use.
TVexaEditFormFrame* GetVexaEditFormFrame();
extern TVexaEditFormFrame* VexaEditFormFrame;

} // namespace vexa
