// The form properties: the business properties of the open form that the template takes from
// the taxpayer account's properties, in the account's property grid. The user may write them
// into the form's workbook, store them as the account's properties, or read the account's
// stored values back into the grid.
#pragma once

#include "core/utils/unitVexaClasses.h"
#include "core/windows/formVexaCustom.h"

#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace vexa {

class TAccountPropFrame;
class TVexaTemplate;

// "报表设置", 594 × 467. One shared window, made on first use.
class TFormPropertiesForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TFormPropertiesForm(QWidget* Owner = nullptr);

    // Shows the shared window modally over the form's template; true when a changed value was
    // written into the workbook (the host then reloads the form).
    static bool ShowFormProperties(int AccountID, TVexaTemplate* Template,
                                   const std::string& Category, const std::string& SubCategory,
                                   bool Editable);

    // ---- State set by ShowFormProperties ----

    int AccountID = -1;                // the account whose properties are read and stored
    TVexaTemplate* Template = nullptr; // the open form's template; not owned
    std::string Category;              // the form type's category and sub-category
    std::string SubCategory;
    bool Editable = false; // the form may still be edited

    // ---- Components ----

    QLabel* lblNote;             // "下列设置仅对当前报表有效。"
    QWidget* pnlFormProperties;  // holds the grid
    TAccountPropFrame* PropGrid; // made by registered class name
    QPushButton* btnGetFromAccount;
    QPushButton* btnSaveToAccount;
    QPushButton* btnSave;
    QPushButton* btnCancel;

    // ---- Operations ----

    // One entry per business property of the template: its name with its current value.
    std::unique_ptr<TStringList> GetPropsListFromForm() const;
    // Fills the grid with the properties the form uses, valued from the form (FromForm) or
    // from the account's stored properties.
    void LoadProperties(bool FromForm);
    // "读取企业初始数据": the account's stored values, with a message.
    void btnGetFromAccountClick();
    // "保存到企业初始数据": the grid's values stored as the account's properties.
    void btnSaveToAccountClick();
    // "保存到报表": SavePropsToFormTemplate; closes with mrYes when a value changed, else
    // mrCancel; a failed save that changed nothing keeps the window open.
    void btnSaveClick();
    // Writes the grid's values of the template's business properties into the workbook and
    // says how that went; Changed tells whether any value changed. False when it failed
    // (values written before the failure stay).
    bool SavePropsToFormTemplate(bool& Changed);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // The account the dialog works for: AccountID, or the current account when not set.
    int WorkAccountID() const;
    int Message(const std::string& Text, std::uint16_t Flags);
};

// The shared properties window.
extern TFormPropertiesForm* FormPropertiesForm;

} // namespace vexa
