// The message boxes and their presenter, the paging buttons and the handler guard.
#include "core/windows/unitVexaCommon.h"

#include "core/utils/unitVexaException.h"
#include "core/windows/formVexaCustom.h"
#include "platform/rtl/SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <exception>
#include <utility>

namespace vexa {

namespace {

// Show uses this mapping twice, to add a button and to recognise the clicked one, so the results
// of one button set must map to different buttons. Unlisted values, IDOK among them, become Ok.
QMessageBox::StandardButton StandardButtonOf(int result) {
    switch (result) {
    case IDCANCEL:
        return QMessageBox::Cancel;
    case IDABORT:
        return QMessageBox::Abort;
    case IDRETRY:
        return QMessageBox::Retry;
    case IDIGNORE:
        return QMessageBox::Ignore;
    case IDYES:
        return QMessageBox::Yes;
    case IDNO:
        return QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

// The captions of the buttons, whatever translations the platform has, with the access keys
// a keyboard user answers by (Enter and Esc serve OK and Cancel).
QString ButtonCaption(int result) {
    switch (result) {
    case IDCANCEL:
        return QStringLiteral("取消");
    case IDABORT:
        return QStringLiteral("中止(&A)");
    case IDRETRY:
        return QStringLiteral("重试(&R)");
    case IDIGNORE:
        return QStringLiteral("忽略(&I)");
    case IDYES:
        return QStringLiteral("是(&Y)");
    case IDNO:
        return QStringLiteral("否(&N)");
    default:
        return QStringLiteral("确定");
    }
}

// Masks the icon bits first, so button type and default button bits in the same flags do not
// disturb the choice.
QMessageBox::Icon IconOf(std::uint16_t flags) {
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The platform's message box: modal, always on top, brought to the front, text as plain text.
class TQtMessageBoxPresenter : public TMessageBoxPresenter {
public:
    int Show(const TMessageBoxRequest& Request) override {
        // The box stands over a window the user sees: one asked for by a window not shown
        // (yet or any more) goes over the active window instead of that window's empty place.
        QWidget* owner =
            Request.Owner != nullptr && Request.Owner->isVisible() ? Request.Owner : nullptr;
        if (owner == nullptr)
            owner = QApplication::activeWindow();
        if (owner == nullptr)
            owner = TVexaCustomForm::ApplicationMainForm();
        QMessageBox box(IconOf(Request.Flags), QString::fromStdString(Request.Caption),
                        QString::fromStdString(Request.Text), QMessageBox::NoButton, owner);
        box.setTextFormat(Qt::PlainText);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        RefuseMinimising(box);
        // The same list drives adding the buttons and finding the clicked one, so the value
        // returned for a click is one that the flags asked for.
        const std::vector<int> results = MessageBoxButtons(Request.Flags);
        for (int result : results)
            box.addButton(StandardButtonOf(result))->setText(ButtonCaption(result));
        // Must follow the loop above: Qt ignores a default button that the box does not contain
        // yet.
        box.setDefaultButton(StandardButtonOf(MessageBoxDefaultButton(Request.Flags)));
        box.raise();
        box.activateWindow();
        box.exec();
        const QAbstractButton* clicked = box.clickedButton();
        for (int result : results)
            if (clicked != nullptr && clicked == box.button(StandardButtonOf(result)))
                return result;
        // Reached when no button of the list is reported as clicked; the answer is then IDCANCEL
        // even for a set without a Cancel button, so callers should compare with the result they
        // want.
        return IDCANCEL;
    }
};

// Gives a minimised dialog its former state back once the state change is through.
class TMinimiseRefusal : public QObject {
public:
    // The dialog is both parent and watched object, so the filter lives exactly as long as the
    // dialog it refers to, unless deleted earlier.
    explicit TMinimiseRefusal(QWidget& dialog) : QObject(&dialog), dialog_(dialog) {
        dialog.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Waits for the next turn of the event loop, because the state change is still being
        // delivered here. The dialog is also the timer's context object, so the call is dropped if
        // the dialog is destroyed first.
        if (watched == &dialog_ && event->type() == QEvent::WindowStateChange &&
            dialog_.isMinimized())
            QTimer::singleShot(0, &dialog_, [&dialog = dialog_] {
                // Clears just the minimised bit, so a dialog that was maximised before comes back
                // maximised.
                dialog.setWindowState(dialog.windowState() & ~Qt::WindowMinimized);
                dialog.activateWindow();
            });
        // Returning false lets the event go on to the dialog; the filter watches and consumes
        // nothing.
        return false;
    }

private:
    QWidget& dialog_;
};

// Null means that the platform presenter is in use. The pointer does not own its target.
std::atomic<TMessageBoxPresenter*> installedPresenter{nullptr};

int ShowBox(const char* caption, const std::string& text, std::uint16_t flags, QWidget* owner) {
    return MessageBoxPresenter().Show(TMessageBoxRequest{caption, text, flags, owner});
}

} // namespace

// No delete is needed: the new object makes itself a child of Dialog, and Qt deletes it with the
// dialog.
void RefuseMinimising(QWidget& Dialog) {
    new TMinimiseRefusal(Dialog);
}

TMessageBoxPresenter::~TMessageBoxPresenter() = default;

// The order matters beyond the display, since MessageBoxDefaultButton counts positions in this
// list. The list is never empty, which that method's use of front() depends on.
std::vector<int> MessageBoxButtons(std::uint16_t Flags) {
    switch (Flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int MessageBoxDefaultButton(std::uint16_t Flags) {
    const std::vector<int> buttons = MessageBoxButtons(Flags);
    // The shift turns the default button bits into an index from 0. Bits of 0x100 give 1, which
    // for MB_YESNO picks IDNO; 0x200 gives 2, past its two buttons, so the first one, IDYES, is
    // taken.
    const std::size_t which = (Flags & MB_DEFMASK) >> 8;
    return which < buttons.size() ? buttons[which] : buttons.front();
}

TMessageBoxPresenter& MessageBoxPresenter() {
    static TQtMessageBoxPresenter platform;
    TMessageBoxPresenter* installed = installedPresenter.load();
    return installed != nullptr ? *installed : platform;
}

// Swaps in one atomic step and returns the presenter installed before, or null if there was none,
// so a caller can put it back later. Passing null returns to the platform's box. The caller keeps
// ownership and must keep the presenter alive while it is installed.
TMessageBoxPresenter* SetMessageBoxPresenter(TMessageBoxPresenter* Presenter) {
    return installedPresenter.exchange(Presenter);
}

int ShowError(const std::string& Text, QWidget* Owner) {
    return ShowBox(ErrorCaption, Text, MB_OK | MB_ICONERROR, Owner);
}

int ShowWarning(const std::string& Text, QWidget* Owner) {
    return ShowBox(WarningCaption, Text, MB_OK | MB_ICONWARNING, Owner);
}

int ShowInfo(const std::string& Text, QWidget* Owner) {
    return ShowBox(InfoCaption, Text, MB_OK | MB_ICONINFORMATION, Owner);
}

int ShowQuestion(const std::string& Text, std::uint16_t Buttons, QWidget* Owner) {
    // Replaces whatever icon the caller passed but keeps the button type and default button bits:
    // MB_YESNO with MB_ICONWARNING still shows Yes and No, with the information icon. The cast is
    // needed because the bit operations yield an int.
    const auto flags = static_cast<std::uint16_t>((Buttons & ~MB_ICONMASK) | MB_ICONINFORMATION);
    return ShowBox(QuestionCaption, Text, flags, Owner);
}

// Exceptions derived from std::exception, and TVexaException, end here; others pass through. An
// empty Handler throws std::bad_function_call, which is reported like the rest.
void RunUIHandler(const std::function<void()>& Handler, QWidget* Owner) {
    try {
        Handler();
    } catch (TVexaException& e) {
        // Caught by non-const reference so that the mark stays on the exception object. One
        // already marked as shown is swallowed without a second box; the mark is set before the
        // box opens.
        if (!e.Shown) {
            e.Shown = true;
            ShowError(e.Message(), Owner);
        }
    } catch (const std::exception& e) {
        ShowError(e.what(), Owner);
    }
}

TPageBtnStates PageBtnStates(const std::string& PageCount, const std::string& CurrentPage) {
    TPageBtnStates states;
    // A comparison of texts: an empty count and "0" both end here with no button enabled.
    if (PageCount <= "0")
        return states;
    states.Jump = true;
    if (PageCount == "1")
        return states;
    if (CurrentPage == "1") {
        states.Next = states.Last = true;
        return states;
    }
    // Texts that are not numbers enable no more than Jump (and, when equal, First and
    // Previous): they never raise.
    int current = 0;
    int count = 0;
    // The page numbers are compared as integers because text order fails across lengths: for page
    // "9" of "10" the text "9" sorts after "10", while 9 < 10 enables all five buttons. Page "12"
    // of "10" gets past neither this test nor the next and keeps just Jump.
    if (CurrentPage > "1" && rtl::TryStrToInt(CurrentPage, current) &&
        rtl::TryStrToInt(PageCount, count) && current < count) {
        states.First = states.Previous = states.Next = states.Last = true;
        return states;
    }
    // The last page: "10" of "10" fails the test above because 10 < 10 is false, and gets First
    // and Previous besides Jump.
    if (CurrentPage == PageCount)
        states.First = states.Previous = true;
    return states;
}

void SetPageBtnState(const std::string& PageCount, const std::string& CurrentPage, QAction* First,
                     QAction* Previous, QAction* Next, QAction* Last, QAction* Jump) {
    const TPageBtnStates states = PageBtnStates(PageCount, CurrentPage);
    const std::pair<QAction*, bool> actions[] = {{First, states.First},
                                                 {Previous, states.Previous},
                                                 {Next, states.Next},
                                                 {Last, states.Last},
                                                 {Jump, states.Jump}};
    // Sets both enabled and disabled states, so nothing remains from the page shown before; a null
    // action stands for a button the caller does not have.
    for (const auto& [action, enabled] : actions)
        if (action != nullptr)
            action->setEnabled(enabled);
}

} // namespace vexa
