// The main window of the tax workspace: the second main window with the current taxpayer
// account in its status bar, the commands that manage and switch accounts and back up and
// restore them, and a banner across the top.
#pragma once

#include "shell/formZorlaMain.h"

#include <QPointer>

#include <string>

class QLabel;
class QSplitter;

namespace vexa {

class TVexaEditForm;
class TVexaEditFrame;
class TVexaListFrame;

class TTaxMainForm : public TZorlaMainForm {
    Q_OBJECT
public:
    explicit TTaxMainForm(QWidget* Owner = nullptr);

    void ShowMainForm() override;

    // ---- virtual operations ----
    // Frame, or a new form list of this window when it is null, opening its forms in EditForm
    // or, when that is null, in the shared edit window.
    virtual TVexaListFrame* GetListFrameForModule(int ModuleIndex, TVexaListFrame* Frame,
                                                  TVexaEditForm* EditForm);
    // The account manager; afterwards the modules that need an account follow the change.
    virtual void AccountManage();
    // "【<full name> - <login name>】" of the current account in the account panel; empty
    // without one.
    virtual void ShowAccountInfo();
    // The edit frame a module's forms open in; none here, so the lists use their own.
    virtual TVexaEditFrame* GetEditFrameForMudule(const std::string& ModuleName);

    // The switch dialog, then the account panel.
    void actAccountSwitchExecute();

    QWidget* pnlTop;
    QLabel* ImageTaxLog;
    QLabel* ImageTaxLog1;
    QSplitter* splTop;
    QLabel* lblNickName;
    // The first status panel: the current account.
    QLabel* lblAccountInfo;
};

// The tax main window while it exists.
extern QPointer<TTaxMainForm> TaxMainForm;

} // namespace vexa
