// The regional editor: a window that owns one form editor (the tax workspace's edit window with
// its edit frame) and plugs its own handlers into the editor's and the frame's hook events
// instead of deriving from them. Around the editor it keeps the account's forms of a period in
// a navigation pane, copies the account's initial data into a new form and carries selected
// cells of one year's return into the next through the table FormDataList.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexa {

class TVexaEditForm;
class TVexaTemplate;
class TEitCellRules;
class TEitPrompter;
class TStringList;
struct TDeclarationFile;
struct TVexaFormMD;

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
    // On every show: the editor's full-screen button toggles this window's pane, the sheets
    // show their headers, and the editor's bottom pane is folded to its tabs.
    void FormShow();
    // "全屏" hides the navigation pane, "还原" brings it back.
    void ToggleFullScreen();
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

    // The export hook: after every save (Silence: a copy of each XML part in the folder named
    // after the form's data file, PartCopyFolder) and from the export command (the declaration
    // files in a folder the user chooses; the earlier build's command runs it directly).
    void doExportAsXML(bool Silence);
    // <root>data/<account>/<data file name without extension>/.
    std::string PartCopyFolder() const;

    // ---- Cell rules and filing prompts ----

    void doAfterCellEdited(int Sheet, int Col, int Row);
    void doExtDoubleClick();
    void doRefreshCtrlArea();
    // "手工新建小型微利企业备案表": shows or hides the manual filing sheet.
    void doSetExtWxData();
    // After sheets appeared or disappeared: the sheet list, the pane, the sheet to show.
    void ReLoadPageForm(int Sheet, int Col, int Row);
    // The rules of the open form; null before a load.
    TEitCellRules* CellRules() const { return rules_.get(); }
    // The questions and pick windows of the rules (message boxes and the two pick windows).
    TEitPrompter* Prompter = nullptr;

    // ---- Navigation pane: the account's forms of the open form's period ----

    // The years in which the account has forms; the open form's year is chosen.
    void InitYearList();
    // Lists the forms of the open form's period (a chosen year only switches the filter on).
    void ChangeToYearOf(int Year);
    // A navigation group by its name ("nbgND", "nbgYJ", ...); null for an unknown name.
    QTreeWidgetItem* Group(const std::string& Name) const;
    // The Form.ID a group or item stands for (-1 free, -8/-9 a new-form link group).
    static int Tag(const QTreeWidgetItem* Item);
    // The group that shows the form, or null.
    QTreeWidgetItem* FindGroupByTag(int FormID) const;
    // The group's items become the open form's visible sheets.
    void RefreshFormSheetList(QTreeWidgetItem* Group);
    // Gives the selection to an item.
    void SetNavBarItemState(QTreeWidgetItem* Item);
    // Every group that does not show the open form loses its items and its form.
    void ClearFormGroupsAndItems();
    // A click on an item: a sheet of a form group, a form, or a new-form link.
    void OnItemClick(QTreeWidgetItem* Item);
    // A form group expanded: its form opens.
    void nbgNDExpanded(QTreeWidgetItem* Group);
    // "新建台帐" (7), "新建关联交易报告表" (8) and "新建会计报表" (9): a companion form of the
    // open form's period.
    void ClickNewForm(int LinkTag);
    // The editor's hooks of the pane.
    void DoOnAddSheetPage(int NewSheetIndex, const std::string& NewSheetCaption);
    void DoOnFormSheetChange();
    void DoOnFormReload();

    QWidget* pnlLeft;
    QComboBox* cbbFormItems;
    QTreeWidget* nbMain;
    QSplitter* splLeft;
    QWidget* pnlClient;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // ---- Declaration files ----

    int Say(const std::string& Text, const std::string& Caption, std::uint16_t Flags);
    void SavePartCopies();
    // The reminders of the annual return before its files are written.
    void ShowAnnualExportNotices();
    // Writes the declaration files, the backup archive and the Excel copy; the period folder,
    // or "" when the export ended without writing.
    std::string ExportDeclarationFiles();
    // The companion forms' files of the period, when the user takes them along.
    std::vector<TDeclarationFile> CompanionFiles();
    // The form's own parts, each labelled by its name (Description: the form type's label).
    std::vector<TDeclarationFile> PartFiles(const TStringList& Parts,
                                            const std::string& Description) const;
    // The account's accounting system as a part label; "" when the code has no text.
    std::string AccountingSystemText() const;
    // The form's backup archive under Name in Folder, with the readme beside it.
    void WriteBackupArchive(const std::string& Folder, const std::string& Name);

    // The hooks of the cell rules, with the rules of the form just loaded.
    void PlugRules();
    // The editor's export command runs the interactive export itself, with no export hook.
    void TakeExportCommand();
    void CreateNavigationGroups();
    // Switches the editor to another form from the pane (saving the open one silently).
    void SwitchToForm(int ID);
    QTreeWidgetItem* AddBarItem(const std::string& Caption, int Tag, QTreeWidgetItem* Group,
                                int Kind);
    // Places a listed form by its type; true when it is the open form's group.
    bool PlaceForm(const TVexaFormMD& Form, const std::string& TypeName);
    bool SetFormTypeGroup(QTreeWidgetItem* Group, int ID);
    // Puts the new-form link of that tag into its group.
    void AddNewFormLink(int LinkTag);
    std::map<std::string, QTreeWidgetItem*> groups_;
    std::unique_ptr<TEitPrompter> windowPrompter_;
    std::unique_ptr<TEitCellRules> rules_;
    // The notices shown once stay shown across the forms of the window.
    bool equityNoticeShown_ = false;
    bool filling_ = false;
    // The open form's record; null before a load.
    TVexaTemplate* Template() const;
    // The open form's type code; "" before a load.
    std::string FormTypeName() const;
};

} // namespace vexa
