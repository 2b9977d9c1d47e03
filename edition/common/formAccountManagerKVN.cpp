/*
 * Builds the account-information window and keeps its property grid in step with the account rows
 * held by Logic, which does the loading, editing, saving, import and export. Showing the window
 * loads the data and builds the grid from Logic.Rows. An edit travels from the grid cell through
 * RowValue into Logic.EditValue, and SyncRows then writes the rows back, since one edit may change
 * others. ShowRows rebuilds the grid, while SyncRows updates the rows it already has. The flag
 * syncing_ is set during both, so that the window's own writes are not taken for user edits.
 */
#include "edition/common/formAccountManagerKVN.h"

#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitVexaCommon.h"
#include "edition/common/formImportOldData.h"
#include "edition/common/unitEditionVariant.h"
#include "platform/qtui/PropertyGrid.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa {

TAccountManagerKVNForm* AccountManagerKVNForm = nullptr;

namespace {

// Shared by the legend under the grid and the cells themselves, so both show the same colour;
// name() turns it into "#ffcccc" for the legend's HTML.
const QColor RequiredColor(255, 204, 204);

// For the listed types the editor is fixed and a code table has no influence; for the others a
// code table turns the text box into a list. Types 6 and 7 share the number editor and differ in
// the display format that ShowRows sets.
qtui::TPropertyEditor EditorOf(const TAccountPropRow& Row) {
    switch (Row.EditType) {
    case 2:
        return qtui::TPropertyEditor::Check;
    case 3:
        return qtui::TPropertyEditor::Radio;
    case 6:
    case 7:
        return qtui::TPropertyEditor::Number;
    case 8:
        return qtui::TPropertyEditor::Date;
    default:
        return Row.CodeTable.empty() ? qtui::TPropertyEditor::Text : qtui::TPropertyEditor::List;
    }
}

// The grid's value of a row as the account manager holds it, and back.
QVariant GridValue(const TAccountPropRow& Row) {
    // An invalid QVariant stands for a row without a value, which is not the same as an empty text
    // or 0. RowValue maps it back in the same way.
    if (!Row.Value)
        return {};
    switch (EditorOf(Row)) {
    case qtui::TPropertyEditor::Check:
        // Only the text "1" counts as ticked; other texts show as unticked.
        return *Row.Value == "1";
    case qtui::TPropertyEditor::Number: {
        bool number = false;
        // Parsing uses a decimal point and accepts no group separators: "12.5" gives 12.5, while
        // "1,234" fails and shows as 0.
        const double value = qtui::QText(*Row.Value).toDouble(&number);
        return number ? value : 0.0;
    }
    default:
        return qtui::QText(*Row.Value);
    }
}

// The reverse of GridValue. It must use the same texts, "1" and "0" for a check box, or a value
// would change on its way through the grid.
std::optional<std::string> RowValue(const QVariant& Value, qtui::TPropertyEditor Editor) {
    if (!Value.isValid())
        return std::nullopt;
    if (Editor == qtui::TPropertyEditor::Check)
        return Value.toBool() ? "1" : "0";
    if (Editor == qtui::TPropertyEditor::Number)
        return rtl::FloatToStr(Value.toDouble());
    return Value.toString().toStdString();
}

// The parent owns the button and deletes it. The object name lets the button be found by name.
QPushButton* Button(const char* Name, const QString& Text, QWidget* Parent) {
    auto* button = new QPushButton(Text, Parent);
    button->setObjectName(QString::fromLatin1(Name));
    return button;
}

QLineEdit* Box(const char* Name, QWidget* Parent) {
    auto* box = new QLineEdit(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    return box;
}

} // namespace

// Creates the controls, arranges them and connects their signals; no account data is read until
// the window is shown. The widgets have Qt parents, which delete them.
TAccountManagerKVNForm::TAccountManagerKVNForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setObjectName(QStringLiteral("AccountManagerKVNForm"));
    setWindowTitle(QStringLiteral("企业帐号信息"));
    cxLabel3 = new QLabel(qtui::QText(Edition().AccountManagerNote), this);
    gbProps = new QGroupBox(QStringLiteral("征收管理信息"), this);
    vgProps = new qtui::TPropertyGrid(gbProps);
    vgProps->setObjectName(QStringLiteral("vgProps"));
    vgProps->SetRowHeaderWidth(224);
    auto* gridLayout = new QVBoxLayout(gbProps);
    gridLayout->addWidget(vgProps);
    cxLabel1 = new QLabel(
        QStringLiteral("注意：带“*”的为必填项，必填未填的显示为红色<span style=\"background:%1\">"
                       "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</span>，请注意填写。")
            .arg(RequiredColor.name()),
        this);
    cxLabel1->setTextFormat(Qt::RichText);
    btnOK = Button("btnOK", QStringLiteral("保存"), this);
    btnCancel = Button("btnCancel", QStringLiteral("关闭"), this);

    cxGroupBox1 = new QGroupBox(this);
    edtWbSite = Box("edtWbSite", cxGroupBox1);
    // The address is for display: FormShow fills it from the system configuration.
    edtWbSite->setEnabled(false);
    edtLgName = Box("edtLgName", cxGroupBox1);
    edtPsw = Box("edtPsw", cxGroupBox1);
    edtPsw->setEchoMode(QLineEdit::Password);
    btnGetByInterNet = Button("btnGetByInterNet", QStringLiteral("联网获取"), cxGroupBox1);
    auto* online = new QHBoxLayout(cxGroupBox1);
    for (auto [label, box] : {std::pair{"网报服务地址", edtWbSite},
                              std::pair{"网报登录名", edtLgName}, std::pair{"网报密码", edtPsw}}) {
        online->addWidget(new QLabel(qtui::QText(label), cxGroupBox1));
        online->addWidget(box);
    }
    online->addWidget(btnGetByInterNet);
    // An explicitly hidden child stays hidden when the window is shown, and the layout leaves no
    // gap for it. Its boxes are still filled by ShowLoginBoxes.
    cxGroupBox1->setVisible(false);
    btnImport = Button("btnImport", QStringLiteral("导入文件"), this);
    auto* importMenu = new QMenu(btnImport);
    QAction* n20081 = importMenu->addAction(QStringLiteral("导入2008企业所得税年度申报初始化数据"));
    QAction* n1 = importMenu->addAction(QStringLiteral("导入旧版本企业所得税年度申报初始化数据"));
    // With a menu attached, a click opens the menu, so the two actions are connected below and not
    // the button's own click.
    btnImport->setMenu(importMenu);
    btnImport->setVisible(false);
    cxButton1 = Button("cxButton1", QStringLiteral("导出文件"), this);
    cxButton1->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnImport);
    buttons->addWidget(cxButton1);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cxLabel3);
    // The stretch factor gives the grid the extra height when the window grows.
    layout->addWidget(gbProps, 1);
    layout->addWidget(cxLabel1);
    layout->addWidget(cxGroupBox1);
    layout->addLayout(buttons);
    resize(560, 640);
    UseDialogBorder();

    connect(btnOK, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnOKClick(); }, this); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(vgProps, &qtui::TPropertyGrid::ValueEdited, this, [this](QTreeWidgetItem* Row) {
        // A change that arrives while syncing_ is set comes from ShowRows or SyncRows. Handling it
        // would store the value again and start another SyncRows inside the running one.
        if (!syncing_)
            RunUIHandler([this, Row] { OnVerticalGridEditValueChanged(Row); }, this);
    });
    // textEdited reports typing but not setText, so filling the boxes in ShowLoginBoxes neither
    // writes back to Logic nor marks the password as edited.
    connect(edtLgName, &QLineEdit::textEdited, this,
            [this](const QString& Text) { Logic.LoginName = Text.toStdString(); });
    connect(edtPsw, &QLineEdit::textEdited, this, [this](const QString& Text) {
        Logic.Password = Text.toStdString();
        Logic.PasswordEdited = true;
    });
    const auto chooseImport = [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("导入文件"), {},
                                                          QStringLiteral("*.xml"));
        // An empty name means that the user cancelled the dialog.
        if (!file.isEmpty())
            ImportFile(file.toStdString());
    };
    connect(n20081, &QAction::triggered, this, chooseImport);
    connect(n1, &QAction::triggered, this, [this] { RunUIHandler([this] { N1Click(); }, this); });
    connect(cxButton1, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("导出文件"),
                                                          qtui::QText(Logic.ExportFileName()),
                                                          QStringLiteral("*.xml"));
        // The suffix is added when missing: "a" becomes "a.xml" and "a.xml" stays. The comparison
        // respects case, so "a.XML" becomes "a.XML.xml".
        if (!file.isEmpty())
            ExportFile(file.endsWith(QLatin1String(".xml")) ? file.toStdString()
                                                            : file.toStdString() + ".xml");
    });
}

// Loading hangs on the show event and not on the constructor, so showing the window again reads
// the data again.
void TAccountManagerKVNForm::showEvent(QShowEvent* Event) {
    TVexaCustomForm::showEvent(Event);
    RunUIHandler([this] { FormShow(); }, this);
}

void TAccountManagerKVNForm::FormShow() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Qt stacks override cursors, so each set needs one restore. The destructor does it on an
    // exception too; otherwise the wait cursor would stay.
    struct TRestoreCursor {
        ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    Logic.LoadData();
    edtWbSite->setText(qtui::QText(VexaSystemConfig->VexaServiceURLTax()));
    // The rows must be loaded before this lookup, and SynSYKJZDItem gets the row's value before
    // the grid is built. A missing row or one without a value passes an empty string.
    const TAccountPropRow* qylx = Logic.GetEditorRow("QYLX");
    Logic.SynSYKJZDItem(qylx != nullptr && qylx->Value ? *qylx->Value : std::string());
    Logic.IniVGrid();
    ShowRows();
}

void TAccountManagerKVNForm::ShowLoginBoxes() {
    edtLgName->setText(qtui::QText(Logic.LoginName));
    edtPsw->setText(qtui::QText(Logic.Password));
}

// Builds the grid anew, so item pointers from before are invalid afterwards. Use it when the set
// of rows may have changed; SyncRows is enough for changed values.
void TAccountManagerKVNForm::ShowRows() {
    syncing_ = true;
    vgProps->BeginUpdate();
    vgProps->clear();
    int widest = 0;
    const QFontMetrics metrics(vgProps->font());
    for (const TAccountPropRow& row : Logic.Rows) {
        if (row.IsCategory) {
            vgProps->AddCategory(nullptr, qtui::QText(row.Name), qtui::QText(row.Caption));
            continue;
        }
        QTreeWidgetItem* item = vgProps->AddEditorRow(nullptr, qtui::QText(row.Name),
                                                      qtui::QText(row.Caption), EditorOf(row));
        // Measured in pixels with the grid's own font, for the header width set after the loop.
        // Category captions are not counted.
        widest = std::max(widest, metrics.horizontalAdvance(qtui::QText(row.Caption)));
        if (!row.Hint.empty())
            qtui::TPropertyGrid::SetHint(item, qtui::QText(row.Hint));
        if (row.EditType == 6)
            vgProps->SetDisplayFormat(item, QStringLiteral(",0.00;-,0.00"));
        if (row.EditType == 7)
            vgProps->SetDisplayFormat(item, QStringLiteral("0.00%"));
        SyncRow(item, row);
    }
    // 224 is the least width: a widest caption of 180 keeps 224, one of 250 gives 280. Editions
    // that do not widen stay at 224.
    vgProps->SetRowHeaderWidth(Edition().WidenRowHeaders ? std::max(224, widest + 30) : 224);
    vgProps->EndUpdate();
    ShowLoginBoxes();
    syncing_ = false;
}

void TAccountManagerKVNForm::SyncRow(QTreeWidgetItem* Item, const TAccountPropRow& Row) {
    if (Row.IsList()) {
        std::vector<qtui::TPropertyItem> items;
        for (const auto& [code, description] : Row.Items)
            items.push_back({qtui::QText(code), qtui::QText(description)});
        // The list is replaced only when it differs, which spares unchanged rows. It goes in
        // before the value, so that the value meets the list it belongs to.
        if (items != qtui::TPropertyGrid::Items(Item))
            vgProps->SetItems(Item, items);
    }
    Item->setText(0, qtui::QText(Row.Caption));
    vgProps->SetValue(Item, GridValue(Row));
    // A row is locked either by its own Editable flag or by the Disabled style; SetValueBackground
    // greys it for the style alone.
    qtui::TPropertyGrid::SetReadOnly(Item, !Row.Editable || Row.Style == TRowStyle::Disabled);
    qtui::TPropertyGrid::SetValueBackground(Item, Row.Style == TRowStyle::Required ? RequiredColor
                                                  : Row.Style == TRowStyle::Disabled
                                                      ? palette().color(QPalette::Button)
                                                      : QColor());
}

// Updates the items in place, without the clearing that ShowRows does. A row that has no item in
// the grid is skipped, so new rows need ShowRows.
void TAccountManagerKVNForm::SyncRows() {
    syncing_ = true;
    for (const TAccountPropRow& row : Logic.Rows)
        if (!row.IsCategory)
            if (QTreeWidgetItem* item = vgProps->RowByName(qtui::QText(row.Name)))
                SyncRow(item, row);
    ShowLoginBoxes();
    syncing_ = false;
}

// The item's name links it to its row in Logic; an item without a matching row is ignored. The
// editor kind is taken from the item, so the value is read back as the grid shows it.
void TAccountManagerKVNForm::OnVerticalGridEditValueChanged(QTreeWidgetItem* Item) {
    TAccountPropRow* row = Logic.FindRow(qtui::TPropertyGrid::RowName(Item).toStdString());
    if (row == nullptr)
        return;
    Logic.EditValue(
        *row, RowValue(qtui::TPropertyGrid::Value(Item), qtui::TPropertyGrid::EditorKind(Item)));
    SyncRows();
}

// Saving may change the rows, so the grid is refreshed afterwards. The window stays open, as
// nothing here closes it.
void TAccountManagerKVNForm::btnOKClick() {
    Logic.btnOKClick();
    SyncRows();
}

void TAccountManagerKVNForm::ImportFile(const std::string& FileName) {
    Logic.btnImportClick(FileName);
    SyncRows();
}

void TAccountManagerKVNForm::ExportFile(const std::string& FileName) {
    Logic.cxButton1Click(FileName);
}

// Folder is set only when the window ends with OK; after a cancel the caller's text is unchanged.
// The global is read after the modal window has returned.
bool TAccountManagerKVNForm::RunImportWindow(std::string& Folder) {
    TimportOldDataform window(this);
    if (window.ShowModal() != mrOk)
        return false;
    Folder = INIT_OUTFILESPATH;
    return true;
}

// The window is passed as a callback, so Logic decides when to ask for the folder and needs no
// knowledge of the window class. The full rebuild afterwards also covers rows that were added or
// removed.
void TAccountManagerKVNForm::N1Click() {
    Logic.N1Click([this](std::string& Folder) { return RunImportWindow(Folder); });
    ShowRows();
}

} // namespace vexa
