// The base of every module page: a frame that the main window hosts on a page, activates and
// deactivates as the page is shown and left, and asks how to end when the page closes.
#pragma once

#include "core/domain/unitVexaModule.h"
#include "core/windows/formVexaCustom.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>

namespace vexa {

// The callback by which a frame asks its host to close its page: the module's position.
using TCloseNotifyEvent = std::function<void(int ModuleIndex)>;

// 443 × 277, the panel pnlClient filling it.
class TVexaCustomFrame : public QWidget, public classreg::TPersistent {
    Q_OBJECT
public:
    // Sets OnShow to DoOnShow.
    explicit TVexaCustomFrame(QWidget* Owner = nullptr);

    // A frame of the class registered under ClassName (T's own name when empty), with Owner;
    // nullptr when no class of that name is registered or the class is not a T.
    template <class T = TVexaCustomFrame>
    static T* CreateRegisterInstance(QWidget* Owner, std::string_view ClassName) {
        const std::string own = ClassNameOf<T>();
        std::unique_ptr<T> frame;
        try {
            frame = classreg::CreateClassAs<T>(
                ClassName.empty() ? std::string_view(own) : ClassName, own);
        } catch (const classreg::EClassError&) {
            return nullptr;
        }
        if (Owner != nullptr)
            frame->setParent(Owner);
        return frame.release();
    }

    // Stores the flag; turning from inactive to active refreshes the frame (DoRefresh).
    virtual void SetActive(bool Value);
    // Stores the module the frame was opened for.
    virtual void SetModule(TVexaModule* Module);
    // Reloads what the frame shows. Empty in the base.
    virtual void DoRefresh();
    // Runs when the frame is shown (through OnShow). Empty in the base.
    virtual void DoOnShow(QObject* Sender);
    // How the frame's page ends when the main window closes it (Force: it must close).
    // mcaNone keeps page and frame, mcaHide hides the page, mcaClose takes the frame off the
    // page, mcaFree frees the frame; every answer but mcaNone deactivates it. The base answers
    // mcaFree.
    virtual void Close(QObject* Sender, TModuleCloseAction& Action, bool Force);

    bool Active() const { return active_; }
    TVexaModule* Module() const { return module_; }
    // Stores the window hosting the frame.
    void SetParentForm(QWidget* Form) { parentForm_ = Form; }
    QWidget* ParentForm() const { return parentForm_; }
    // MainForm when set, else the application's main window.
    QWidget* GetMainForm() const;

    std::function<void(QObject* Sender)> OnShow; // run each time the frame is shown
    TCloseNotifyEvent OnCloseNotify;             // set by the host
    QPointer<QWidget> MainForm;                  // the main window that activated the module

    QWidget* pnlClient; // fills the frame

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool active_ = false;
    TVexaModule* module_ = nullptr;
    QPointer<QWidget> parentForm_;
};

} // namespace vexa
