/*
 * Shows the loaded modules as check rows in a category tree and writes back the states the user
 * changed. The tag of a module row ties both directions together: loading stores the module's
 * index in it, and saving uses it as the position in Modules(). Activation, deactivation and the
 * reset button all rebuild the tree, which drops unsaved ticks.
 */
#include "modules/frameSystemModule.h"

#include "core/domain/unitVexaModule.h"
#include "core/windows/unitVexaCommon.h"
#include "modules/unitSystemPageLayout.h"
#include "platform/qtui/PropertyGrid.h"
#include "platform/qtui/QtText.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa {

TSystemModuleFrame::TSystemModuleFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    QGroupBox* group = AddTextGroup(pnlClient, "系统模块设置", "从下表中选择需要显示的功能模块。");
    vgModules = AddGroupGrid(group, "vgModules", 326);
    btnSave = new QPushButton("保存", group);
    btnReset = new QPushButton("重置", group);
    AddButtonRow(GroupLayout(group), {btnSave, btnReset});

    connect(btnSave, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnSaveClick(); }, this); });
    connect(btnReset, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnResetClick(); }, this); });
}

void TSystemModuleFrame::SetActive(bool Value) {
    TVexaCustomFrame::SetActive(Value);
    // Runs for either Value, so ticks not saved are also lost when the page is deactivated.
    LoadModules();
}

void TSystemModuleFrame::LoadModules() {
    vgModules->BeginUpdate();
    vgModules->clear();
    LoadModules(nullptr, nullptr);
    vgModules->EndUpdate();
}

void TSystemModuleFrame::LoadModules(const TVexaCategory* Category, QTreeWidgetItem* Row) {
    for (const auto& child : VexaModuleHelper->Categories()) {
        const bool listed =
            Category == nullptr ? child->Level == 1 : child->Parent == Category->Category;
        // A category that names itself as its parent would otherwise recurse without end.
        if (!listed || child.get() == Category)
            continue;
        // Names are built as a path: category "B" under row "A" gets the row name "A_B", which
        // keeps equal category names in different branches apart.
        const QString name =
            Row == nullptr ? qtui::QText(child->Category)
                           : qtui::TPropertyGrid::RowName(Row) + "_" + qtui::QText(child->Category);
        LoadModules(child.get(), vgModules->AddCategory(Row, name, qtui::QText(child->Label)));
    }
    // Module rows hang under a category, so the top-level pass adds none.
    if (Category == nullptr)
        return;
    for (const auto& module : VexaModuleHelper->Modules()) {
        // A negative index is no position in Modules(), so SaveModules could not find such a
        // module again.
        if (module->ModuleIndex < 0 || !module->Visible() || module->Category != Category->Category)
            continue;
        QTreeWidgetItem* row = vgModules->AddEditorRow(
            Row, qtui::QText(module->ModuleName), qtui::QText(module->DisplayName()),
            qtui::TPropertyEditor::Check, module->ModuleIndex);
        qtui::TPropertyGrid::SetHint(row, qtui::QText(module->Description));
        vgModules->SetValue(row, module->Active());
        // Modules of type 1 show their state, but the user cannot switch them here.
        qtui::TPropertyGrid::SetReadOnly(row, module->ModuleType == 1);
    }
}

int TSystemModuleFrame::SaveModules() {
    int stored = 0;
    for (QTreeWidgetItem* row : vgModules->AllRows()) {
        if (qtui::TPropertyGrid::IsCategory(row))
            continue;
        // The order of Modules() must not change between loading and saving, or the tag would
        // point to another module.
        const int position = qtui::TPropertyGrid::RowTag(row);
        const bool wanted = qtui::TPropertyGrid::Value(row).toBool(); // null counts as off
        // Only differences are written: a ticked row whose module is inactive is stored and
        // counted, a ticked row of an active module is passed over.
        if (wanted != VexaModuleHelper->Modules().at(position)->Active()) {
            VexaModuleHelper->SaveModuleActive(position, wanted);
            ++stored;
        }
    }
    return stored;
}

void TSystemModuleFrame::btnSaveClick() {
    SaveModules();
    PageBox("系统模块设置", "保存系统模块设置成功", MB_OK | MB_ICONINFORMATION, this);
}

void TSystemModuleFrame::btnResetClick() {
    LoadModules();
}

} // namespace vexa
