// The module page of a regional editor: the main window shows it as the page "编辑报表" of one
// account; activating it opens the editor's form, and closing it asks the editor first.
#pragma once

#include "core/windows/frameCustom.h"

#include <functional>

namespace vexa {

class TEitFormEditForm;

class TEitFormEditFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TEitFormEditFrame(QWidget* Owner = nullptr);

    // Hosts the editor window in the page, without border and filling it; null is ignored.
    void SetEditForm(TEitFormEditForm* Form);
    TEitFormEditForm* EditForm() const { return editForm_; }

    // Active: the editor opens its form. Inactive: the editor's form is closed.
    void SetActive(bool Value) override;
    // Closing the page asks the editor: granted frees the page and tells OnAfterClose,
    // refused keeps it.
    void Close(QObject* Sender, TModuleCloseAction& Action, bool Force) override;

    std::function<void()> OnAfterClose;

private:
    TEitFormEditForm* editForm_ = nullptr;
};

} // namespace vexa
