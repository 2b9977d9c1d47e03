// The module selection page: the loaded categories as a tree with a check box for each
// visible module, switching modules of the main window on and off.
#pragma once

#include "core/windows/frameCustom.h"

class QPushButton;
class QTreeWidgetItem;

namespace vexa {

class TVexaCategory;

namespace qtui {
class TPropertyGrid;
}

class TSystemModuleFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TSystemModuleFrame(QWidget* Owner = nullptr);

    void SetActive(bool Value) override;
    // Removes every row and lists the loaded categories and modules again.
    void LoadModules();
    // The rows of Category's sub-categories and modules under Row; without Category, the
    // top-level categories.
    void LoadModules(const TVexaCategory* Category, QTreeWidgetItem* Row);
    // Stores the states that differ from the modules' own; how many it stored.
    int SaveModules();

    void btnSaveClick();
    void btnResetClick();

    qtui::TPropertyGrid* vgModules;
    QPushButton* btnSave;
    QPushButton* btnReset;
};

} // namespace vexa
