// The preferences page: the logged-in user's settings by category in a property grid, and
// the system reset that puts the delivered data folder (init/data.zip) in place of data/.
#pragma once

#include "core/windows/frameCustom.h"

#include <string>
#include <utility>

class QProgressBar;
class QPushButton;

namespace vexa {

namespace qtui {
class TPropertyGrid;
}

// A setting row's name split into category and name at its first "_" only, so that names
// holding "_" themselves stay whole; nullopt-like empty category when there is no "_".
std::pair<std::string, std::string> SplitSettingRowName(const std::string& RowName);

class TSystemPrefsFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TSystemPrefsFrame(QWidget* Owner = nullptr);

    void SetActive(bool Value) override;
    virtual void LoadSystemConfig();
    virtual void SaveSystemConfig();

    void btnApplyClick();
    void btnResetClick();
    void btnSystemResetClick();

    QPushButton* btnSystemReset;
    QProgressBar* pbSystemReset;
    qtui::TPropertyGrid* vgPrefs;
    QPushButton* btnApply;
    QPushButton* btnReset;
};

} // namespace vexa
