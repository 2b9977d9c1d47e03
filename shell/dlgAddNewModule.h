// The dialog that adds a user link to a category of the main window, or edits one: a program,
// document or web address, shown in a browser page when embedded.
#pragma once

#include "core/domain/unitVexaModule.h"
#include "core/windows/dlgVexaCustom.h"

#include <QPointer>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace vexa {

class TVexaMainForm;

// Caption "增加功能链接", client 394 × 151.
class TAddNewModuleDialog : public TVexaCustomDialog {
    Q_OBJECT
public:
    explicit TAddNewModuleDialog(QWidget* Owner = nullptr);

    void btnOKClick() override;
    // The browse button's result: the path fills the target, the file's name the name box.
    void FileChosen(const std::string& FileName);
    // The embedded box follows the target: only web addresses can be embedded.
    void beURLChange();

    // A new link in the category at this position; or the module being edited.
    int CategoryIndex = -1;
    TVexaModule* EditedModule = nullptr;
    QPointer<TVexaMainForm> MainForm;

    QLineEdit* edtName;
    QLineEdit* beURL;
    QToolButton* btnBrowse;
    QCheckBox* cbEmbed;
};

extern QPointer<TAddNewModuleDialog> AddNewModuleDialogInstance;
// The dialog for a new link in the category; returns its modal result.
int AddNewModuleDialog(int CategoryIndex, TVexaMainForm* MainForm);
// The dialog for an existing link; returns its modal result.
int EditModuleDialog(TVexaModule& Module);

} // namespace vexa
