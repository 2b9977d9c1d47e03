// The regional editor: a window that owns one form editor (the tax workspace's edit window with
// its edit frame) and plugs its own handlers into the editor's and the frame's hook events
// instead of deriving from them. Around the editor it keeps the account's forms of a period in
// a navigation pane, copies the account's initial data into a new form and carries selected
// cells of one year's return into the next through the table FormDataList.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <string>

class QComboBox;
class QSplitter;
class QTreeWidget;

namespace vexa {

class TVexaEditForm;
class TVexaTemplate;

class TEitFormEditForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TEitFormEditForm(QWidget* Owner = nullptr);
    ~TEitFormEditForm() override;

    int AccountID = 0;                 // the account whose forms the window edits
    int FormID = -1;                   // the form shown, or to be opened by ShowForm
    TVexaEditForm* EditForm = nullptr; // the owned editor (with its frame)

    // Opens FormID and shows the window.
    void ShowForm();
    // Switches the editor to the form ID (saving a modified form silently first); the form
    // already open stays as it is.
    void OpenForm(int ID);
    // The caption: the form type, the summary-filing mode, the account's name.
    void UpdateCaption();
    // The text UpdateCaption shows.
    std::string CaptionText() const;
    // The editor's close query (it may ask to save).
    bool CloseQuery();
    // Closes the editor's form without asking (after CloseQuery granted it).
    void CloseForm();
    // The regional commands of the tool bar by form type and edition.
    void EditFormBtnVisible();
    // Copies the account's stored initial data into the new form; true when it wrote cells.
    bool AfterNewForm();
    // The carry-over cells: kept on every save, received by a new annual return.
    void SaveDataToDB();
    void LoadDataFromDB();

    QWidget* pnlLeft;
    QComboBox* cbbFormItems;
    QTreeWidget* nbMain;
    QSplitter* splLeft;
    QWidget* pnlClient;

private:
    // The open form's workbook; null before a load.
    TVexaTemplate* Template() const;
    // The open form's type code; "" before a load.
    std::string FormTypeName() const;
};

} // namespace vexa
