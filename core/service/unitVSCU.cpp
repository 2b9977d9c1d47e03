/*
 * Keeps one console window and one password dialog for reuse, and forwards console calls to the
 * window while it exists. CreateConsole has to come before a status, line or cancel handler is
 * set, since nothing is remembered for a later console. ShowConsole blocks until the window
 * closes, so HideConsole must be reached from a call that runs on the main thread meanwhile.
 */
#include "core/service/unitVSCU.h"

namespace vexa {

namespace {

TVexaServiceCommonUI serviceCommonUIInstance;

} // namespace

TVexaServiceCommonUI* VSCU = &serviceCommonUIInstance;
QPointer<TVSCUGetPasswordDialog> VSCUGetPasswordDialog;

void TVexaServiceCommonUI::CreateConsole(QWidget* Owner, bool Clear) {
    if (!Console) {
        Console = new TVSCUConsoleForm;
        GiveToOwner(Console, Owner);
    } else if (Clear) {
        Console->ClearInfo();
    }
}

void TVexaServiceCommonUI::ShowConsole() {
    if (Console)
        Console->ShowModal();
}

void TVexaServiceCommonUI::HideConsole() {
    if (!Console)
        return;
    // FormCloseQuery may refuse close() while a step is busy, so hiding first takes the window
    // away regardless of the status.
    Console->hide();
    Console->close();
}

void TVexaServiceCommonUI::ConsoleAddInfo(const std::string& Text) {
    if (Console)
        Console->AddInfo(Text);
}

void TVexaServiceCommonUI::ConsoleClearInfo() {
    if (Console)
        Console->ClearInfo();
}

void TVexaServiceCommonUI::ConsoleShowProgress() {
    if (Console)
        Console->ShowProgress();
}

void TVexaServiceCommonUI::ConsoleHideProgress() {
    if (Console)
        Console->HideProgress();
}

TVexaServiceStatus TVexaServiceCommonUI::GetStatus() const {
    return Console ? Console->Status() : vsInit;
}

void TVexaServiceCommonUI::SetStatus(TVexaServiceStatus Status) {
    if (Console)
        Console->SetStatus(Status);
}

void TVexaServiceCommonUI::SetCancelHandler(std::function<void()> Cancel) {
    if (Console)
        Console->SetOnCancel(std::move(Cancel));
}

std::string TVexaServiceCommonUI::PromptForPassword(QWidget* Owner) {
    if (!VSCUGetPasswordDialog) {
        VSCUGetPasswordDialog = new TVSCUGetPasswordDialog;
        GiveToOwner(VSCUGetPasswordDialog, Owner);
    }
    // The dialog is reused, so the password of the previous prompt must go first.
    VSCUGetPasswordDialog->ClearPassword();
    const int result = VSCUGetPasswordDialog->ShowModal();
    return result == mrOk ? VSCUGetPasswordDialog->Password : std::string();
}

} // namespace vexa
