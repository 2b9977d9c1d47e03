// The base of every window: a QDialog that keeps the modal results of the original windows,
// asks FormCloseQuery before it closes (the close box, Esc and the buttons alike), and is
// created by registered class name.
#pragma once

#include "core/windows/unitVexaCommon.h"
#include "platform/classreg/ClassRegistry.h"

#include <QDialog>

#include <memory>
#include <string>
#include <string_view>

class QMetaObject;

namespace vexa {

// The name a window or frame class registers under: its class name without namespaces.
std::string RegisteredNameOf(const QMetaObject& MetaObject);
template <class T> std::string ClassNameOf() {
    return RegisteredNameOf(T::staticMetaObject);
}

// Registers the window or frame class T (which declares Q_OBJECT) under its own name, or
// under Name to take the place of another class everywhere.
template <class T> void RegisterWindowClass(std::string_view Name = {}) {
    classreg::RegisterClass<T>(Name.empty() ? ClassNameOf<T>() : std::string(Name));
}

// Keeps the window or frame class T registered, under its own name or Name, while the library
// that defines it is loaded: a file-scope object of this type registers the class on loading
// and removes it on unloading.
template <class T> class TWindowClassRegistration {
public:
    explicit TWindowClassRegistration(std::string_view Name = {})
        : name_(Name.empty() ? ClassNameOf<T>() : std::string(Name)) {
        classreg::RegisterClass<T>(name_);
    }
    ~TWindowClassRegistration() { classreg::UnRegisterClass(name_); }
    TWindowClassRegistration(const TWindowClassRegistration&) = delete;
    TWindowClassRegistration& operator=(const TWindowClassRegistration&) = delete;

private:
    std::string name_;
};

// Gives a window to the application: it is freed when the application ends.
void OwnByApplication(QWidget* Window);
// Gives a window to Owner (it stays a window of its own, freed with Owner); without Owner to
// the application.
void GiveToOwner(QWidget* Window, QWidget* Owner);
// The one window of a kind that Global holds: made on first use and given to the application;
// Global is cleared when the window goes, so that it never names a freed window.
template <class T> T& SharedApplicationWindow(T*& Global) {
    if (Global == nullptr) {
        Global = new T();
        OwnByApplication(Global);
        QObject::connect(Global, &QObject::destroyed, [&Global] { Global = nullptr; });
    }
    return *Global;
}
// Frees the windows the application owns, the last given first. The application does it when
// it ends; the host does it earlier, before it unloads the packages whose classes they are.
void FreeApplicationWindows();

// The window base. Caption "Vexa", 502 × 395, centred on the screen when first shown.
class TVexaCustomForm : public QDialog, public classreg::TPersistent {
    Q_OBJECT
public:
    explicit TVexaCustomForm(QWidget* Owner = nullptr);

    // Creates a window of the class registered under the trimmed ClassName, or, when none is,
    // of the class registered under T's own name; raises classreg::EClassError when that is
    // not registered either, or when the class made is not a T. The application owns the
    // window; the first window so made becomes the application's main window.
    template <class T> static T* CreateInstance(T*& Instance, std::string_view ClassName) {
        const std::string own = ClassNameOf<T>();
        std::unique_ptr<T> window = classreg::CreateClassAs<T>(ChooseClass(ClassName, own), own);
        Instance = window.release();
        AdoptByApplication(Instance);
        return Instance;
    }
    // A window of the class registered under ClassName, owned by the application (and its main
    // window when it has none); nullptr when no window class is registered under that name.
    static TVexaCustomForm* CreateOwnedByApplication(std::string_view ClassName);
    // The application's main window: the first window made by class name that still exists.
    static TVexaCustomForm* ApplicationMainForm();

    // Shows the window modally; returns its modal result.
    int ShowModal() { return exec(); }
    int ModalResult() const { return result(); }
    // Stores the result; a result other than mrNone closes a shown window (asking
    // FormCloseQuery first).
    void SetModalResult(int Value);

    // Closes with the result unless FormCloseQuery refuses.
    void done(int Result) override;
    // The close box and Esc: closes with mrCancel unless FormCloseQuery refuses.
    void reject() override;

protected:
    // Asked before the window closes; false keeps it open. The base allows.
    virtual bool FormCloseQuery();
    // Sets the size of the client area (a window with a dialog border keeps it from then on).
    void SetClientSize(int Width, int Height);
    // A dialog border: once shown, the window keeps the size its code gives it, so that the
    // user neither drags its edges nor maximises it (a fixed size is what says so to an X11
    // window manager; the platform's hint for fixed dialog frames only serves Windows), and it
    // is not minimised.
    void UseDialogBorder();

    void showEvent(QShowEvent* Event) override;
    // Esc closes a window; a form shown as a page inside another window leaves it to that one.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    static std::string ChooseClass(std::string_view ClassName, const std::string& Own);
    static void AdoptByApplication(TVexaCustomForm* Window);

    bool placed_ = false;
    bool dialogBorder_ = false;
};

} // namespace vexa
