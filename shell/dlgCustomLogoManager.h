// The logo manager: the user picks the picture of the main window's logo from images/custom/
// or adds one from disk, which is copied there under a new name.
#pragma once

#include "core/windows/dlgVexaCustom.h"

#include <QPointer>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;

namespace vexa {

// The picture extensions the folder is searched for.
bool IsLogoPictureFile(const std::string& FileName);

// Caption "选择您的个性化头像".
class TCustomLogoManagerDlg : public TVexaCustomDialog {
    Q_OBJECT
public:
    explicit TCustomLogoManagerDlg(QWidget* Owner = nullptr);

    // Lists the pictures of the folder and its subfolders.
    void LoadIcons();
    // A picture picked from disk: shown in the preview and waiting to be stored on OK.
    void PickFile(const std::string& FileName);
    // Selects the list entry at Index (the preview shows it).
    void SelectItem(int Index);
    // Deletes the selected picture after the question.
    void PopMItemDelClick();
    void lblTodoClick();
    void btnOKClick() override;
    void btnCancelClick() override;

    const std::vector<std::string>& Files() const { return files_; }
    const std::string& SelectedLogoFile() const { return selected_; }
    bool Loaded() const { return loaded_; }

    QListWidget* lsLogo;
    QLabel* imgLogo;
    QLabel* lblTodo;
    QMenu* PopupMenu;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ShowPreview(const std::string& FileName);

    std::vector<std::string> files_;
    bool loaded_ = false;
    std::string selected_;
    std::string pickedFile_;
    std::string pickedExtension_;
    bool waiting_ = false;
};

extern QPointer<TCustomLogoManagerDlg> CustomLogoManagerDlg;
// Runs the manager; the chosen file after OK, "" otherwise.
std::string ChooseCustomLogo(QWidget* Owner);

} // namespace vexa
