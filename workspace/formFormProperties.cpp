/*
 * Shows the open form's business properties in an embedded account grid and moves values between
 * three places: the form's template, the grid and the stored account. ShowFormProperties puts the
 * call's context into the one shared window, and showing the window then fills the grid from the
 * template. The buttons reload the grid from the account, store the grid to the account, or write
 * it into the template. The modal result carries the outcome back: mrYes means that template
 * values changed and the form has to be reloaded.
 */
#include "workspace/formFormProperties.h"

#include "core/globals/unitConsts.h"
#include "core/windows/unitVexaCommon.h"
#include "engine/TemplateEdit.h"
#include "engine/unitVexaTemplate.h"
#include "workspace/frameAccountProp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa {

TFormPropertiesForm* FormPropertiesForm = nullptr;

namespace {

constexpr const char* PropertiesCaption = "报表属性";

// Qt makes the push buttons of a dialog auto-default, so that Enter can press one; autoDefault is
// switched off so that Enter typed while editing the grid does not trigger a save.
QPushButton* PropertyButton(QWidget* parent, const char* name, const char* caption,
                            const char* hint) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setToolTip(QString::fromUtf8(hint));
    button->setAutoDefault(false);
    return button;
}

} // namespace

TFormPropertiesForm::TFormPropertiesForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setObjectName(QStringLiteral("FormPropertiesForm"));
    setWindowTitle(QStringLiteral("报表设置"));
    SetClientSize(594, 467);

    lblNote = new QLabel(QStringLiteral("下列设置仅对当前报表有效。"), this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    pnlFormProperties = new QWidget(this);
    pnlFormProperties->setObjectName(QStringLiteral("pnlFormProperties"));
    auto* grid = new QVBoxLayout(pnlFormProperties);
    grid->setContentsMargins(0, 0, 0, 0);
    // The frame is created by its registered class name and may come back null, so each method
    // that uses PropGrid tests it first.
    PropGrid = TVexaCustomFrame::CreateRegisterInstance<TAccountPropFrame>(pnlFormProperties,
                                                                           "TAccountPropFrame");
    if (PropGrid)
        grid->addWidget(PropGrid);

    btnGetFromAccount = PropertyButton(this, "btnGetFromAccount", "读取企业初始数据",
                                       "将当前企业的初始数据读取到上面的列表中显示");
    btnSaveToAccount = PropertyButton(this, "btnSaveToAccount", "保存到企业初始数据",
                                      "只将列表中修改的报表初始数据保存到当前企业的初始数据中");
    btnSave = PropertyButton(this, "btnSave", "保存到报表",
                             "只将列表中修改的报表初始数据保存到当前报表中");
    btnCancel = PropertyButton(this, "btnCancel", "关闭", "关闭当前窗口");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnGetFromAccount);
    buttons->addWidget(btnSaveToAccount);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblNote);
    layout->addWidget(pnlFormProperties, 1);
    layout->addLayout(buttons);

    connect(btnGetFromAccount, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnGetFromAccountClick(); }, this); });
    connect(btnSaveToAccount, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnSaveToAccountClick(); }, this); });
    connect(btnSave, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnSaveClick(); }, this); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// The window is reused between calls, so every context field is overwritten before ShowModal;
// showEvent reads them as soon as the window appears. Template is only borrowed and must stay
// alive while the dialog runs.
bool TFormPropertiesForm::ShowFormProperties(int AccountID, TVexaTemplate* Template,
                                             const std::string& Category,
                                             const std::string& SubCategory, bool Editable) {
    TFormPropertiesForm& dialog = SharedApplicationWindow(FormPropertiesForm);
    dialog.AccountID = AccountID;
    dialog.Template = Template;
    dialog.Category = Category;
    dialog.SubCategory = SubCategory;
    dialog.Editable = Editable;
    return dialog.ShowModal() == mrYes;
}

// Zero and negative ids both count as not set: the default -1 gives the current account, while 7
// gives 7.
int TFormPropertiesForm::WorkAccountID() const {
    return AccountID > 0 ? AccountID : VexaGlobals->CurrentAccountID;
}

int TFormPropertiesForm::Message(const std::string& Text, std::uint16_t Flags) {
    return MessageBoxPresenter().Show({PropertiesCaption, Text, Flags, this});
}

// Each key is a property name and its object a TStringObject with the value. Without a template
// the list is empty, never null.
std::unique_ptr<TStringList> TFormPropertiesForm::GetPropsListFromForm() const {
    auto list = std::make_unique<TStringList>();
    if (Template)
        for (const auto& [name, property] : Template->BizProperties())
            list->AddObject(name, std::make_shared<TStringObject>(Template->GetBPValue(name)));
    return list;
}

void TFormPropertiesForm::LoadProperties(bool FromForm) {
    if (!PropGrid)
        return;
    // The list belongs to this call and is freed on return; the grid gets only a raw pointer to
    // it. It is passed for both sources, and FromForm tells the grid which one to show.
    const std::unique_ptr<TStringList> values = GetPropsListFromForm();
    PropGrid->LoadAccountProps(WorkAccountID(), Category, "INFO," + SubCategory, values.get(),
                               FromForm, Editable);
}

// Reloading on show replaces what an earlier use of the shared window left in the grid.
void TFormPropertiesForm::showEvent(QShowEvent* Event) {
    TVexaCustomForm::showEvent(Event);
    RunUIHandler([this] { LoadProperties(true); }, this);
}

void TFormPropertiesForm::btnGetFromAccountClick() {
    bool loaded = false;
    try {
        LoadProperties(false);
        // LoadProperties returns quietly when there is no grid, so this test turns that case into
        // the failure message. An exception skips the line and leaves loaded false.
        loaded = PropGrid != nullptr;
    } catch (const std::exception&) {
        // Said below; the grid keeps what it could show.
    }
    if (loaded)
        Message("已成功读取企业初始数据。", MB_OK | MB_ICONINFORMATION);
    else
        Message("读取企业初始数据失败！", MB_OK | MB_ICONWARNING);
}

// A real account id with no list stores the grid's values; SavePropsToFormTemplate calls the same
// grid method with -1 and a list to collect them instead.
void TFormPropertiesForm::btnSaveToAccountClick() {
    if (PropGrid && PropGrid->SaveAccountProps(WorkAccountID(), nullptr))
        Message("已成功保存到企业初始数据。", MB_OK | MB_ICONINFORMATION);
    else
        Message("保存到企业初始数据失败！", MB_OK | MB_ICONWARNING);
}

bool TFormPropertiesForm::SavePropsToFormTemplate(bool& Changed) {
    Changed = false;
    bool saved = false;
    try {
        TStringList values;
        if (PropGrid && Template && PropGrid->SaveAccountProps(-1, &values)) {
            // The update object lives only inside this block, so it is gone before any message box
            // opens.
            TBookUpdate update(*Template);
            const auto& properties = Template->BizProperties();
            // An entry counts as a change only if it holds a string object, names a property the
            // template has, and the template reports an update. One such entry is enough to set
            // Changed for the whole save.
            for (const auto& entry : values.Entries()) {
                const auto* text = dynamic_cast<const TStringObject*>(entry.Object.get());
                if (text && properties.count(entry.Key) &&
                    Template->UpdateProValueByName(entry.Key, text->Value, false))
                    Changed = true;
            }
            // Reached only after the whole loop. If the third of five entries throws, saved stays
            // false while Changed may already be true from the first two.
            saved = true;
        }
    } catch (const std::exception&) {
        // Reported as a failed save; the values written before the failure stay.
    }
    if (!saved)
        Message("保存报表初始设置失败！", MB_OK | MB_ICONWARNING);
    else if (Changed)
        Message("已成功保存报表初始设置，系统将重新加载报表。", MB_OK | MB_ICONINFORMATION);
    else
        Message("已成功保存报表初始设置。", MB_OK | MB_ICONINFORMATION);
    return saved;
}

// Saved with changes closes with mrYes, saved without changes with mrCancel. A failure after some
// values were written also gives mrYes, because the form must reload to show them.
void TFormPropertiesForm::btnSaveClick() {
    bool changed = false;
    // A failed save that wrote nothing keeps the window, so that the user can mend the values.
    if (SavePropsToFormTemplate(changed) || changed)
        SetModalResult(changed ? mrYes : mrCancel);
}

} // namespace vexa
