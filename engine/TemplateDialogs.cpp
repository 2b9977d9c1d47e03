/*
 * Sends engine messages to the caller's presenter, else to the default one, else to the log with a
 * fixed answer, so that a run without windows does not wait on a question.
 */
#include "engine/TemplateDialogs.h"

#include "core/utils/unitSystem_Log.h"

namespace vexa {

namespace {
// Borrowed, not owned: whoever sets it keeps the presenter alive until it is replaced.
TVTDialogs* DefaultDialogs = nullptr;
} // namespace

TVTDialogs* TemplateDialogs() {
    return DefaultDialogs;
}

void SetTemplateDialogs(TVTDialogs* dialogs) {
    DefaultDialogs = dialogs;
}

int ShowTemplateMessage(TVTDialogs* dialogs, const std::string& text, const std::string& caption,
                        TVTButtons buttons, TVTIcon icon) {
    if (!dialogs)
        dialogs = DefaultDialogs;
    if (dialogs)
        return dialogs->MessageBox(text, caption, buttons, icon);
    LogInfo(caption + ": " + text);
    switch (buttons) {
    case TVTButtons::YesNo:
        return mrNo;
    case TVTButtons::OkCancel:
        return mrCancel;
    case TVTButtons::Ok:
        break;
    }
    return mrOk;
}

} // namespace vexa
