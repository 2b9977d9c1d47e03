/*
 * Turns the property definitions of an account into editor rows, and turns edited rows back into
 * stored text. Loading clears the grid, adds category, sub-category and editor rows, and then runs
 * the between-property rules over the finished grid; saving validates first and then walks the
 * same rows. The grid itself is the only store in between: a row's name carries its storage key,
 * its caption the required flag, its display format the percentage scaling and its background the
 * validation state. Changes to any of these four on the loading side therefore have to be matched
 * where rows are read back.
 */
#include "workspace/frameAccountProp.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaMisc.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/PropertyGrid.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "shell/unitShellUI.h"

#include <QVBoxLayout>

namespace vexa {

namespace {

constexpr const char* RequiredMark = "(*)";
constexpr const char* CurrencyFormat = ",0.00;-,0.00";

enum TEditType { etCheck = 2, etRadio = 3, etCurrency = 6, etPercent = 7, etDate = 8 };

// Splits a row name such as "A_B_C" into the category, sub-category and property name that
// AddPropertyRow joined. The parts come back whole only while none of them contains an underscore
// itself.
std::vector<std::string> RowNameParts(const QTreeWidgetItem* Row) {
    std::vector<std::string> parts;
    for (const QString& part : qtui::TPropertyGrid::RowName(Row).split(QLatin1Char('_')))
        parts.push_back(part.toStdString());
    return parts;
}

std::vector<qtui::TPropertyItem> CodeTableItems(const std::string& CodeTable) {
    std::vector<qtui::TPropertyItem> items;
    for (const auto& [code, description] : VexaMiscHelper->PrepareCodeTable(CodeTable))
        items.push_back({qtui::QText(code), qtui::QText(description)});
    return items;
}

// An edit type outside the enum is decided by the code table: a list when the definition names
// one, else plain text.
qtui::TPropertyEditor EditorOf(const TVexaAccoutPropDef& Def) {
    switch (Def.EditType) {
    case etCheck:
        return qtui::TPropertyEditor::Check;
    case etRadio:
        return qtui::TPropertyEditor::Radio;
    case etCurrency:
    case etPercent:
        return qtui::TPropertyEditor::Number;
    case etDate:
        return qtui::TPropertyEditor::Date;
    default:
        return Def.CodeTable.empty() ? qtui::TPropertyEditor::Text : qtui::TPropertyEditor::List;
    }
}

// The number a stored text holds; nothing for an empty text or one that is no number.
QVariant PropertyNumber(const std::string& Text) {
    try {
        return Text.empty() ? QVariant() : QVariant(rtl::StrToFloat(Text));
    } catch (const std::exception&) {
        // Text that cannot be parsed is treated like an empty value, so one bad stored entry does
        // not stop the whole grid from loading.
        return {};
    }
}

// The grid value of a stored text; an invalid variant for an empty one (nothing entered).
QVariant GridValue(const TVexaAccoutPropDef& Def, const std::string& Text) {
    // A check row is ticked for "1" alone and otherwise gets false, and a percentage without a
    // usable number gets 0. Rows of these two types thus hold a value from the start, while the
    // other types can stay empty.
    switch (Def.EditType) {
    case etCheck:
        return Text == "1";
    case etPercent: {
        const QVariant number = PropertyNumber(Text);
        // Percentages are stored as fractions and edited as whole percents: "0.25" is loaded as
        // 25, and StoredText divides by 100 to give 0.25 again.
        return number.isValid() ? number.toDouble() * 100 : 0.0;
    }
    case etCurrency:
        return PropertyNumber(Text);
    default:
        return Text.empty() ? QVariant() : QVariant(qtui::QText(Text));
    }
}

// The edit type is not kept on the row, so the display format is what tells a percentage from a
// currency. A percentage definition needs a DataFormat ending in "%", otherwise the loaded value
// times 100 would be saved undivided.
bool IsPercentRow(const QTreeWidgetItem* Row) {
    return qtui::TPropertyGrid::EditorKind(Row) == qtui::TPropertyEditor::Number &&
           qtui::TPropertyGrid::DisplayFormat(Row).endsWith(QLatin1Char('%'));
}

std::string NumberText(double Value) {
    return rtl::FloatToStr(Value);
}

} // namespace

const QColor TAccountPropFrame::cxStyleContent(255, 255, 255);
const QColor TAccountPropFrame::cxStyleDisabled(240, 240, 240);
// Also serves as a marker: vgPropsEditValueChanged compares a row's background with this colour,
// so it must stay different from the other two.
const QColor TAccountPropFrame::cxStyleInvalidated(255, 204, 204);

TAccountPropFrame::TAccountPropFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    vgProps = new qtui::TPropertyGrid(pnlClient);
    vgProps->setObjectName(QStringLiteral("vgProps"));
    vgProps->SetRowHeaderWidth(203);
    auto* layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(vgProps);
    connect(vgProps, &qtui::TPropertyGrid::ValueEdited, this, [this](QTreeWidgetItem* Row) {
        RunUIHandler([this, Row] { vgPropsEditValueChanged(Row); }, this);
    });
    connect(vgProps, &qtui::TPropertyGrid::ListValueChanged, this, [this](QTreeWidgetItem* Row) {
        RunUIHandler([this, Row] { OnComboBoRowChanged(Row); }, this);
    });
    connect(vgProps, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Row) {
        // Rebuilding the grid can move the current row as well; loading_ keeps those moves from
        // reaching OnPropertyEdit, as does the null check when no row is current.
        if (Row != nullptr && !loading_)
            RunUIHandler([this, Row] { vgPropsItemChanged(Row); }, this);
    });
}

// The caption suffix is the only record of the required flag once the row exists, so code that
// rewrites a caption must keep the mark.
bool TAccountPropFrame::IsRequiredRow(const QTreeWidgetItem* Row) {
    return Row->text(0).endsWith(QLatin1String(RequiredMark));
}

bool TAccountPropFrame::IsEditorRow(const QTreeWidgetItem* Row) {
    return Row != nullptr && !qtui::TPropertyGrid::IsCategory(Row);
}

void TAccountPropFrame::SetRowStyle(QTreeWidgetItem* Row, const QColor& Style) {
    qtui::TPropertyGrid::SetValueBackground(Row, Style);
}

std::string TAccountPropFrame::RowText(const QTreeWidgetItem* Row) const {
    const QVariant value = qtui::TPropertyGrid::Value(Row);
    if (!value.isValid())
        return {};
    switch (qtui::TPropertyGrid::EditorKind(Row)) {
    case qtui::TPropertyEditor::Check:
        return value.toBool() ? "1" : "0";
    case qtui::TPropertyEditor::Number:
        return NumberText(value.toDouble());
    default:
        return value.toString().toStdString();
    }
}

std::optional<std::string> TAccountPropFrame::StoredText(const QTreeWidgetItem* Row) const {
    const QVariant value = qtui::TPropertyGrid::Value(Row);
    // An emptied text editor may leave an empty string instead of an invalid variant; both count
    // as no value. An unticked check box does hold one, "0".
    if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return std::nullopt;
    if (IsPercentRow(Row))
        return NumberText(value.toDouble() / 100);
    return RowText(Row);
}

QTreeWidgetItem* TAccountPropFrame::AddPropertyRow(QTreeWidgetItem* Parent,
                                                   const TVexaAccoutPropDef& Def,
                                                   const std::string& Value, bool Editable) {
    // This name is the key that SaveAccountProps and the lookups take apart again, so the order of
    // the three parts is fixed.
    const std::string name = Def.Category + "_" + Def.SubCategory + "_" + Def.Name;
    const std::string caption = Def.Label + (Def.Required ? RequiredMark : "");
    QTreeWidgetItem* row =
        vgProps->AddEditorRow(Parent, qtui::QText(name), qtui::QText(caption), EditorOf(Def));
    if (!Def.Description.empty())
        qtui::TPropertyGrid::SetHint(row, qtui::QText(Def.Description));
    const qtui::TPropertyEditor kind = EditorOf(Def);
    // Radio rows take their choices from the code table just as lists do.
    if (kind == qtui::TPropertyEditor::List || kind == qtui::TPropertyEditor::Radio)
        vgProps->SetItems(row, CodeTableItems(Def.CodeTable));
    if (Def.EditType == etCurrency)
        vgProps->SetDisplayFormat(row, QString::fromLatin1(CurrencyFormat));
    else if (Def.EditType == etPercent)
        vgProps->SetDisplayFormat(row, qtui::QText(Def.DataFormat));
    vgProps->SetValue(row, GridValue(Def, Value));
    qtui::TPropertyGrid::SetRowTag(row, Editable ? 1 : -1);
    qtui::TPropertyGrid::SetReadOnly(row, !Editable);
    // The style is chosen last because StoredText reads the value and display format set above. A
    // row that is not editable is grey even when it is required and empty.
    if (!Editable)
        SetRowStyle(row, cxStyleDisabled);
    else if (Def.Required && !StoredText(row))
        SetRowStyle(row, cxStyleInvalidated);
    else
        SetRowStyle(row, cxStyleContent);
    return row;
}

bool TAccountPropFrame::LoadAccountProps(int AccountID, const std::string& Category,
                                         const std::string& SubCategories, TStringList* List,
                                         bool ValuesFromList, bool Editable) {
    loading_ = true;
    vgProps->BeginUpdate();
    vgProps->clear();
    const auto categories = VexaAccountHelper->AccountPropCategory(Category);
    for (const auto& [category, categoryLabel] : categories) {
        QTreeWidgetItem* categoryRow = nullptr;
        // A single category gets no row of its own; its sub-categories then stand at the top
        // level, since categoryRow stays null.
        if (categories.size() > 1)
            categoryRow =
                vgProps->AddCategory(nullptr, qtui::QText(category), qtui::QText(categoryLabel));
        for (const auto& [sub, subLabel] :
             VexaAccountHelper->AccountPropSubCategory(category, SubCategories)) {
            QTreeWidgetItem* subRow = vgProps->AddCategory(
                categoryRow, qtui::QText(category + "_" + sub), qtui::QText(subLabel));
            const auto defs = VexaAccountHelper->QueryAccountPropsWithDef(AccountID, category, sub);
            for (const TStringList::TEntry& entry : defs->Entries()) {
                const auto& def = static_cast<const TVexaAccoutPropDef&>(*entry.Object);
                std::string value = def.DefaultValue;
                if (List != nullptr) {
                    // List entries are keyed with dots while row names use underscores, so "A.B.C"
                    // in the list belongs to the row "A_B_C".
                    const int at =
                        List->IndexOf(def.Category + "." + def.SubCategory + "." + def.Name);
                    if (at < 0)
                        continue;
                    if (ValuesFromList) {
                        const auto* text =
                            dynamic_cast<const TStringObject*>(List->Objects(at).get());
                        // An entry whose object is missing or not a TStringObject gives an empty
                        // value, not the definition's default.
                        value = text != nullptr ? text->Value : std::string();
                    }
                }
                // All conditions must hold: the definition allows editing, the caller allows it
                // and, when a list is given, the definition is also FormEditable.
                const bool editable =
                    def.Editable && Editable && (List == nullptr || def.FormEditable);
                DoAfterAddRow(AddPropertyRow(subRow, def, value, editable));
            }
        }
    }
    vgProps->EndUpdate();
    loading_ = false;
    // Runs after the last row is added, because a rule may look at properties that come later in
    // the grid than the row it is called for.
    DoAfterLoadProperties();
    return true;
}

bool TAccountPropFrame::SaveAccountProps(int AccountID, TStringList* List) {
    // Checked before the loop so that a missing required value stops the save before the first
    // property is written.
    if (!ValidateData()) {
        ApplicationMessageBox("显示为红色的输入框为必填项，请填写后再保存。", "数据检查",
                              MB_OK | MB_ICONWARNING, this);
        throw EAbort();
    }
    bool stored = false;
    for (QTreeWidgetItem* row : vgProps->AllRows()) {
        if (!IsEditorRow(row))
            continue;
        const std::optional<std::string> text = StoredText(row);
        const std::vector<std::string> parts = RowNameParts(row);
        // Rows without a value are passed over instead of being written as empty text.
        if (!text || parts.size() < 3)
            continue;
        // The two targets are independent: with an AccountID of -1 the values go only into List,
        // and with both given each value goes to both.
        if (AccountID > 0)
            VexaAccountHelper->SaveAccountProp(AccountID, parts[0], parts[1], parts[2], *text);
        if (List != nullptr)
            List->AddObject(parts[0] + "." + parts[1] + "." + parts[2],
                            std::make_shared<TStringObject>(*text));
        stored = true;
    }
    return stored;
}

QTreeWidgetItem* TAccountPropFrame::GetEditorRow(const std::string& Name) const {
    for (QTreeWidgetItem* row : vgProps->AllRows()) {
        if (!IsEditorRow(row))
            continue;
        const std::vector<std::string> parts = RowNameParts(row);
        // Only the third part is compared, so when two sub-categories have a property of the same
        // name, the first in the grid is returned.
        if (parts.size() > 2 && parts[2] == Name)
            return row;
    }
    return nullptr;
}

QTreeWidgetItem* TAccountPropFrame::GetCategoryRow(const std::string& Name) const {
    const QStringList wanted = qtui::QText(Name).split(QLatin1Char('_'));
    if (wanted.size() == 2)
        return vgProps->RowByName(qtui::QText(Name));
    for (QTreeWidgetItem* row : vgProps->AllRows()) {
        const std::vector<std::string> parts = RowNameParts(row);
        // Editor rows carry the sub-category as second part too, but their sub-category row stands
        // above them and is met first. Top-level category rows have a one-part name and are
        // skipped.
        if (parts.size() > 1 && parts[1] == Name)
            return row;
    }
    return nullptr;
}

bool TAccountPropFrame::DoAfterAddRow(QTreeWidgetItem*) {
    return true;
}

void TAccountPropFrame::DoOnComboBoRowChanged(QTreeWidgetItem*) {}

// Stops at the first gap, so the user is led through missing values one save attempt at a time. An
// override that replaces these checks decides alone whether SaveAccountProps goes on.
bool TAccountPropFrame::ValidateData() {
    for (QTreeWidgetItem* row : vgProps->AllRows()) {
        if (IsEditorRow(row) && IsRequiredRow(row) && !StoredText(row)) {
            // Moving the current row also fires currentItemChanged, so OnPropertyEdit runs for the
            // row before the warning is shown.
            vgProps->setCurrentItem(row, 1);
            vgPropsEditValueChanged(row);
            return false;
        }
    }
    return true;
}

void TAccountPropFrame::vgPropsEditValueChanged(QTreeWidgetItem* Row) {
    if (!IsEditorRow(Row) || !IsRequiredRow(Row))
        return;
    // Only a red row is turned back to the normal style, which leaves the grey of a row that is
    // not editable untouched.
    if (!StoredText(Row))
        SetRowStyle(Row, cxStyleInvalidated);
    else if (qtui::TPropertyGrid::ValueBackground(Row) == cxStyleInvalidated)
        SetRowStyle(Row, cxStyleContent);
}

void TAccountPropFrame::vgPropsItemChanged(QTreeWidgetItem* Row) {
    // The callback's answer is not used here; the focus has already moved.
    if (OnPropertyEdit)
        OnPropertyEdit(Row);
}

void TAccountPropFrame::OnComboBoRowChanged(QTreeWidgetItem* Row) {
    if (IsEditorRow(Row))
        DoOnComboBoRowChanged(Row);
}

void TAccountPropFrame::DoAfterLoadProperties() {
    // Unlike the change handler, this passes category rows as well, so an override of
    // DoOnComboBoRowChanged must cope with rows that have no editor.
    for (QTreeWidgetItem* row : vgProps->AllRows())
        DoOnComboBoRowChanged(row);
}

} // namespace vexa
