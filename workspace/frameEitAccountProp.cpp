/*
 * Applies the dependencies between income-tax rows of the account grid. A changed row arrives in
 * DoOnComboBoRowChanged, which strips the rule prefix and passes the value to the rule of that
 * property; the rules switch other rows through Enable and EnableEditorRow, and switching off also
 * resets the value. The list of accounting standards is rebuilt from captions that DoAfterAddRow
 * saves when the row is added, so that must happen before SynSYKJZDItem narrows the list.
 */
#include "workspace/frameEitAccountProp.h"

#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/PropertyGrid.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "shell/unitShellUI.h"

namespace vexa {

namespace {

constexpr const char* RulePrefix = "TAX_QYSDSND_";

bool IsOneOrTwo(const std::string& Code) {
    return Code == "1" || Code == "2";
}

// The accounting standards offered for an enterprise type: their codes, and the code the row
// takes when its current one is not among them. Unknown types offer none.
struct TStandardChoice {
    std::vector<int> Codes;
    int Fallback = 0;
};

std::optional<TStandardChoice> StandardsFor(const std::string& QYLX) {
    if (QYLX == "0")
        return TStandardChoice{{1, 2, 3}, 1};
    if (QYLX == "1")
        return TStandardChoice{{3, 4}, 3};
    if (QYLX == "2")
        return TStandardChoice{{5, 6}, 5};
    return std::nullopt;
}

} // namespace

QTreeWidgetItem* TEitAccountPropFrame::Row(const std::string& Name) const {
    return vgProps->RowByName(qtui::QText(RulePrefix + Name));
}

std::string TEitAccountPropFrame::Value(const std::string& Name) const {
    QTreeWidgetItem* row = Row(Name);
    return row != nullptr ? RowText(row) : std::string();
}

void TEitAccountPropFrame::Enable(const std::string& Name, bool Enabled) {
    EnableEditorRow(Row(Name), Enabled);
}

void TEitAccountPropFrame::EnableEditorRow(QTreeWidgetItem* Row, bool Enabled) {
    // Returning here also spares such rows the value reset below.
    if (Row == nullptr || qtui::TPropertyGrid::RowTag(Row) == -1)
        return;
    SetRowStyle(Row, Enabled ? cxStyleContent : cxStyleDisabled);
    qtui::TPropertyGrid::SetReadOnly(Row, !Enabled);
    // Switching on does not bring back a value that an earlier switching off has reset.
    if (Enabled)
        return;
    switch (qtui::TPropertyGrid::EditorKind(Row)) {
    case qtui::TPropertyEditor::Number:
        vgProps->SetValue(Row, 0.0);
        break;
    case qtui::TPropertyEditor::List: {
        const std::vector<qtui::TPropertyItem> items = qtui::TPropertyGrid::Items(Row);
        vgProps->SetValue(Row, items.empty() ? QVariant() : QVariant(items.front().Value));
        break;
    }
    default:
        vgProps->SetValue(Row, QVariant());
        break;
    }
}

void TEitAccountPropFrame::DoOnComboBoRowChanged(QTreeWidgetItem* Changed) {
    if (!IsEditorRow(Changed))
        return;
    const QString name = qtui::TPropertyGrid::RowName(Changed);
    if (!name.startsWith(QLatin1String(RulePrefix)))
        return;
    const std::string property = name.mid(static_cast<int>(strlen(RulePrefix))).toStdString();
    const std::string value = RowText(Changed);
    // With "2" the three assessed rows open and YJFS closes; any other value, an empty one
    // included, does the reverse.
    if (property == "ZSFS") {
        for (const char* assessed : {"HDFS", "HDSE", "YSSDL"})
            Enable(assessed, value == "2");
        Enable("YJFS", value != "2");
    } else if (property == "HDFS") {
        // HDSE and YSSDL exclude each other: "1" or "2" opens HDSE and resets YSSDL, any other
        // value the reverse.
        Enable("HDSE", IsOneOrTwo(value));
        Enable("YSSDL", !IsOneOrTwo(value));
    } else if (property == "QYLX") {
        Enable("BYKCJSFF", value == "3");
        SynSYKJZDItem(value);
    } else if (property == "QYSDSBS") {
        ApplyQYSDSBS(Changed);
    } else if (property == "KDQSSZYQY") {
        const std::string mark = Value("QYSDSBS");
        // Mark "0" keeps both rows off. Mark "1" or "2" opens them only while this row is "0", and
        // any other mark opens them whatever this row holds.
        const bool enabled = mark != "0" && (value == "0" || !IsOneOrTwo(mark));
        Enable("HJBZ", enabled);
        Enable("NDJDYJBL", enabled);
    }
}

void TEitAccountPropFrame::ApplyQYSDSBS(QTreeWidgetItem* Mark) {
    const std::string value = RowText(Mark);
    // A read-only mark leaves the three dependent rows alone, and any value but "0" then counts as
    // filing. For an editable mark only "1" and "2" do: "3" opens HJBZ and NDJDYJBL but closes
    // KDQSSZYQY and the category.
    const bool editable = !qtui::TPropertyGrid::IsReadOnly(Mark);
    bool filing = value != "0";
    if (editable) {
        Enable("HJBZ", value != "0");
        Enable("NDJDYJBL", value != "0");
        Enable("KDQSSZYQY", IsOneOrTwo(value));
        filing = IsOneOrTwo(value);
    }
    QTreeWidgetItem* category = Row("SBLB");
    if (category == nullptr)
        return;
    // Under a read-only mark the category can be switched off here but not on.
    if (editable || !filing)
        EnableEditorRow(category, filing);
    std::vector<qtui::TPropertyItem> items = qtui::TPropertyGrid::Items(category);
    // While filing, the leading "0" item is not offered. The value is cleared with it, since it
    // may be the removed item; on a later run the first item is normally no longer "0", so a
    // choice made meanwhile survives.
    if (filing && !items.empty() && items.front().Value == QLatin1String("0")) {
        items.erase(items.begin());
        vgProps->SetItems(category, items);
        vgProps->SetValue(category, QVariant());
        vgPropsEditValueChanged(category);
    }
}

void TEitAccountPropFrame::SynSYKJZDItem(const std::string& QYLX, QTreeWidgetItem* Standard) {
    if (Standard == nullptr)
        Standard = Row("SYKJZD");
    if (Standard == nullptr)
        return;
    // Text that is no number becomes -1, which matches no code and so leads to the fallback.
    const int current = rtl::StrToIntDef(RowText(Standard), -1);
    const std::optional<TStandardChoice> choice = StandardsFor(QYLX);
    std::vector<qtui::TPropertyItem> items;
    if (choice)
        for (int code : choice->Codes) {
            // Codes count from 1 and the saved captions from 0, so code 4 takes caption 3; a code
            // beyond the saved captions shows its number instead.
            const std::size_t at = static_cast<std::size_t>(code - 1);
            const std::string caption =
                at < SYKJZDItems.size() ? SYKJZDItems[at] : std::to_string(code);
            items.push_back({QString::number(code), qtui::QText(caption)});
        }
    vgProps->SetItems(Standard, items);
    if (!choice)
        return;
    const auto& codes = choice->Codes;
    // For type "1" the list is 3 and 4: a current 3 stays, while a current 2 is replaced by 3.
    if (std::find(codes.begin(), codes.end(), current) == codes.end())
        vgProps->SetValue(Standard, QString::number(choice->Fallback));
}

bool TEitAccountPropFrame::DoAfterAddRow(QTreeWidgetItem* Added) {
    TAccountPropFrame::DoAfterAddRow(Added);
    if (qtui::TPropertyGrid::RowName(Added) == QLatin1String("TAX_QYSDSND_SYKJZD")) {
        // Clearing first keeps the captions from piling up when the row is added again, which
        // would not shift the codes but would leave stale texts in front.
        SYKJZDItems.clear();
        for (const qtui::TPropertyItem& item : qtui::TPropertyGrid::Items(Added))
            SYKJZDItems.push_back(item.Caption.toStdString());
    }
    return true;
}

bool TEitAccountPropFrame::ValidateData() {
    if (QTreeWidgetItem* number = vgProps->RowByName(QStringLiteral("TAX_INFO_NSRSBH"))) {
        const std::optional<std::string> text = StoredText(number);
        // The length counts UTF-16 units of the converted text, not its UTF-8 bytes; a missing
        // text counts as 0 and fails.
        const qsizetype length = text ? qtui::QText(*text).size() : 0;
        if (!text || length < 15 || length > 18) {
            ApplicationMessageBox("纳税人识别号错误，长度必须大于等于15且小于等于18。", "数据检查",
                                  MB_OK | MB_ICONWARNING, this);
            throw EAbort();
        }
    }
    return TAccountPropFrame::ValidateData();
}

} // namespace vexa
