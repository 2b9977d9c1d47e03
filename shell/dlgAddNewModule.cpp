/*
 * Asks for the name and target of a function link and either stores it in an existing module or
 * adds a new one to the main form. One dialog instance serves both uses: AddNewModuleDialog and
 * EditModuleDialog set its fields before ShowModal, and btnOKClick picks the case by whether
 * EditedModule is set. The target text decides whether the embed box may be ticked, and that box
 * decides the action type.
 */
#include "shell/dlgAddNewModule.h"

#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "shell/formMain.h"
#include "shell/unitShellUI.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace vexa {

QPointer<TAddNewModuleDialog> AddNewModuleDialogInstance;

namespace {

const char* const Caption = "信息提示";

TAddNewModuleDialog& Instance() {
    if (!AddNewModuleDialogInstance) {
        AddNewModuleDialogInstance = new TAddNewModuleDialog;
        OwnByApplication(AddNewModuleDialogInstance);
    }
    return *AddNewModuleDialogInstance;
}

bool Embeddable(const std::string& Target) {
    const std::string trimmed = rtl::Trim(Target);
    return trimmed.rfind("http", 0) == 0 || trimmed.rfind("www", 0) == 0;
}

} // namespace

TAddNewModuleDialog::TAddNewModuleDialog(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setWindowTitle(QStringLiteral("增加功能链接"));
    auto* form = new QFormLayout(DialogClient());
    form->setContentsMargins(16, 16, 12, 12);
    edtName = new QLineEdit(DialogClient());
    beURL = new QLineEdit(DialogClient());
    btnBrowse = new QToolButton(DialogClient());
    btnBrowse->setText(QStringLiteral("..."));
    auto* target = new QHBoxLayout;
    target->addWidget(beURL, 1);
    target->addWidget(btnBrowse);
    cbEmbed = new QCheckBox(QStringLiteral("内嵌显示"), DialogClient());
    form->addRow(QStringLiteral("显示名称"), edtName);
    form->addRow(QStringLiteral("目标地址"), target);
    form->addRow(QString(), cbEmbed);
    connect(beURL, &QLineEdit::textChanged, this, &TAddNewModuleDialog::beURLChange);
    connect(btnBrowse, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("目标地址"), QString(), QStringLiteral("应用程序可执行文件(*)"));
        // A cancelled file dialog returns an empty string, and the fields then keep their text.
        if (!file.isEmpty())
            FileChosen(file.toStdString());
    });
    SetClientSize(394 + 105, 151);
    // No textChanged has fired yet, so this call puts the embed box into the disabled state that
    // fits an empty target.
    beURLChange();
}

// Setting the target runs beURLChange, so a plain path also unticks the embed box. The name is the
// file name up to its last dot: "tool.1.sh" gives "tool.1". If the file does not exist, the name
// stays unchanged.
void TAddNewModuleDialog::FileChosen(const std::string& FileName) {
    beURL->setText(QString::fromStdString(FileName));
    const QFileInfo file(QString::fromStdString(FileName));
    if (file.exists())
        edtName->setText(file.completeBaseName());
}

void TAddNewModuleDialog::beURLChange() {
    const bool web = Embeddable(beURL->text().toStdString());
    cbEmbed->setEnabled(web);
    // A disabled box could otherwise stay ticked, and btnOKClick would store a plain path as
    // embedded.
    if (!web)
        cbEmbed->setChecked(false);
}

void TAddNewModuleDialog::btnOKClick() {
    const std::string name = qtui::TrimmedText(edtName);
    const std::string target = qtui::TrimmedText(beURL);
    if (name.empty()) {
        ApplicationMessageBox("请输入显示名称", Caption, MB_ICONWARNING, this);
        edtName->setFocus();
        return;
    }
    if (target.empty()) {
        ApplicationMessageBox("请输入或选择目标地址", Caption, MB_ICONWARNING, this);
        beURL->setFocus();
        return;
    }
    // 6 marks an embedded target, 7 any other; EditModuleDialog relies on the same 6.
    const int actionType = cbEmbed->isChecked() ? 6 : 7;
    if (EditedModule != nullptr) {
        // UpdateModule runs only if at least one field differs, so pressing OK on an untouched
        // link updates nothing.
        bool changed = false;
        if (EditedModule->URL != target) {
            EditedModule->URL = target;
            changed = true;
        }
        if (EditedModule->DisplayName() != name) {
            EditedModule->SetDisplayName(name);
            changed = true;
        }
        if (EditedModule->ActionType != actionType) {
            EditedModule->ActionType = actionType;
            changed = true;
        }
        if (changed)
            VexaModuleHelper->UpdateModule(*EditedModule);
    } else if (MainForm) {
        // The model lives on the stack, so its address is valid only during the AddNewModule call.
        TVexaModule model;
        model.URL = target;
        model.SetDisplayName(name);
        model.ImageIndex = -1;
        model.ActionType = actionType;
        MainForm->AddNewModule(&model, CategoryIndex);
    }
    // Reached only with both fields filled; the returns above skip the base handler.
    TVexaCustomDialog::btnOKClick();
}

int AddNewModuleDialog(int CategoryIndex, TVexaMainForm* MainForm) {
    TAddNewModuleDialog& dialog = Instance();
    dialog.CategoryIndex = CategoryIndex;
    dialog.EditedModule = nullptr;
    dialog.MainForm = MainForm;
    dialog.edtName->clear();
    // Emptying the target also unticks the embed box through beURLChange, so nothing carries over
    // from the previous use.
    dialog.beURL->clear();
    return dialog.ShowModal();
}

int EditModuleDialog(TVexaModule& Module) {
    TAddNewModuleDialog& dialog = Instance();
    dialog.EditedModule = &Module;
    dialog.edtName->setText(QString::fromStdString(Module.DisplayName()));
    dialog.beURL->setText(QString::fromStdString(Module.URL));
    // Must follow the setText on beURL, which sets whether the box is enabled. A module of type 6
    // with a plain path comes up unticked, and OK would then store 7.
    dialog.cbEmbed->setChecked(Module.ActionType == 6 && dialog.cbEmbed->isEnabled());
    const int result = dialog.ShowModal();
    // The shared dialog outlives this call, so it must not keep a pointer to the caller's module.
    dialog.EditedModule = nullptr;
    return result;
}

} // namespace vexa
