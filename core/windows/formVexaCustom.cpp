// The window base: modal results, the close question, creation by class name and the windows
// the application owns.
#include "core/windows/formVexaCustom.h"

#include "core/windows/unitVexaCommon.h"

#include "platform/rtl/SysUtils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

#include <vector>

namespace vexa {

namespace {

QPointer<TVexaCustomForm> applicationMainForm;

// The windows the application owns, freed when it ends (before its own teardown, so that
// they go while the platform is still there).
std::vector<QPointer<QWidget>>& ApplicationWindows() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

bool freeRoutineAdded = false;

void FreeWhenTheApplicationEnds() {
    FreeApplicationWindows();
    freeRoutineAdded = false;
}

} // namespace

void FreeApplicationWindows() {
    std::vector<QPointer<QWidget>> windows;
    windows.swap(ApplicationWindows());
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        delete it->data();
}

std::string RegisteredNameOf(const QMetaObject& MetaObject) {
    const std::string name = MetaObject.className();
    const std::size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

void OwnByApplication(QWidget* Window) {
    if (QCoreApplication::instance() != nullptr) {
        // The routines run the last added first. Added again after the window was made, the
        // freeing runs before the clean-up of what the window set up on its way (the web
        // engine of a browser window), while its pieces are still there. The browser's
        // rendering adds its own only when a page is first shown: a program that shows pages
        // frees its windows itself before the application ends, as the client's main does.
        if (freeRoutineAdded)
            qRemovePostRoutine(FreeWhenTheApplicationEnds);
        qAddPostRoutine(FreeWhenTheApplicationEnds);
        freeRoutineAdded = true;
    }
    ApplicationWindows().emplace_back(Window);
}

void GiveToOwner(QWidget* Window, QWidget* Owner) {
    if (Owner == nullptr) {
        OwnByApplication(Window);
        return;
    }
    Window->setParent(Owner, Window->windowFlags() | Qt::Window);
}

TVexaCustomForm::TVexaCustomForm(QWidget* Owner) : QDialog(Owner) {
    setWindowTitle(QStringLiteral("Vexa"));
    resize(502, 395);
}

std::string TVexaCustomForm::ChooseClass(std::string_view ClassName, const std::string& Own) {
    const std::string trimmed = rtl::Trim(ClassName);
    if (!trimmed.empty() && classreg::IsClassRegistered(trimmed))
        return trimmed;
    return Own;
}

void TVexaCustomForm::AdoptByApplication(TVexaCustomForm* Window) {
    OwnByApplication(Window);
    if (!applicationMainForm)
        applicationMainForm = Window;
}

TVexaCustomForm* TVexaCustomForm::CreateOwnedByApplication(std::string_view ClassName) {
    if (ClassName.empty())
        return nullptr;
    std::unique_ptr<TVexaCustomForm> window;
    try {
        window = classreg::CreateClassAs<TVexaCustomForm>(ClassName, "TVexaCustomForm");
    } catch (const classreg::EClassError&) {
        return nullptr;
    }
    TVexaCustomForm* adopted = window.release();
    AdoptByApplication(adopted);
    return adopted;
}

TVexaCustomForm* TVexaCustomForm::ApplicationMainForm() {
    return applicationMainForm.data();
}

void TVexaCustomForm::SetModalResult(int Value) {
    if (Value != mrNone && isVisible())
        done(Value);
    else
        setResult(Value);
}

void TVexaCustomForm::done(int Result) {
    if (!FormCloseQuery())
        return;
    QDialog::done(Result);
}

void TVexaCustomForm::reject() {
    done(mrCancel);
}

bool TVexaCustomForm::FormCloseQuery() {
    return true;
}

void TVexaCustomForm::keyPressEvent(QKeyEvent* Event) {
    // A page is no dialog: an Esc meant to leave a cell would close the form the user works
    // in (without a question when nothing was changed).
    if (!isWindow() && Event->key() == Qt::Key_Escape) {
        Event->ignore();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TVexaCustomForm::UseDialogBorder() {
    if (!dialogBorder_)
        RefuseMinimising(*this);
    dialogBorder_ = true;
}

void TVexaCustomForm::SetClientSize(int Width, int Height) {
    if (dialogBorder_ && minimumSize() == maximumSize())
        setFixedSize(Width, Height);
    else
        resize(Width, Height);
}

void TVexaCustomForm::showEvent(QShowEvent* Event) {
    if (dialogBorder_ && isWindow())
        setFixedSize(size());
    QDialog::showEvent(Event);
    // A window that its code placed (the main window's simple style, the float window beside
    // its tab) stays where it was put.
    if (placed_ || !isWindow() || parentWidget() != nullptr || testAttribute(Qt::WA_Moved))
        return;
    placed_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace vexa
