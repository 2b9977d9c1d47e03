/*
 * Fills a property grid with the current user's settings and writes the values back on request; a
 * separate button resets the whole system. The row name "category_name" is the link between a row
 * and its setting, so LoadSystemConfig and SaveSystemConfig must agree on its form. Applying saves
 * first and then reloads the settings object. The reset puts init/data.zip in place of the data
 * folder while WithDatabaseClosed runs, then closes the main window and logs out.
 */
#include "modules/frameSystemPrefs.h"

#include "core/database/dmSystem.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitSystemFramesHost.h"
#include "core/windows/unitVexaCommon.h"
#include "modules/unitDataFolderArchive.h"
#include "modules/unitSystemPageLayout.h"
#include "platform/qtui/PropertyGrid.h"
#include "platform/qtui/QtText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa {

namespace {
// Marks the rows made by LoadSystemConfig, so that a reload removes exactly these.
constexpr int AddedRowTag = 1;
const char* const PrefsCaption = "系统选项";
const char* const ResetCaption = "系统重置";

// Whether the user has a settings row of that category and name.
bool HasSetting(int User, const std::string& Category, const std::string& Name) {
    // The query is held by reference and the search moves its cursor, so a caller in the middle of
    // the same query would lose its place.
    dataset::TQuery& settings = VexaSystemConfig->SystemConfig(User, Category);
    for (settings.First(); !settings.Eof(); settings.Next())
        if (settings.FieldByName("Name").AsString() == Name)
            return true;
    return false;
}
} // namespace

// "Mail_Smtp_Port" gives "Mail" and "Smtp_Port". A category name must therefore hold no "_"
// itself, while a setting name may. Without any "_" both parts are empty, which SaveSystemConfig
// takes as no setting.
std::pair<std::string, std::string> SplitSettingRowName(const std::string& RowName) {
    const std::size_t split = RowName.find('_');
    if (split == std::string::npos)
        return {};
    return {RowName.substr(0, split), RowName.substr(split + 1)};
}

TSystemPrefsFrame::TSystemPrefsFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    QGroupBox* reset =
        AddTextGroup(pnlClient, "系统重置",
                     "点击右边的按钮将系统重置为原始状态。这个操作会清除所有业务数据，"
                     "让系统恢复到初次安装的状态。");
    btnSystemReset = new QPushButton("系统重置", reset);
    pbSystemReset = new QProgressBar(reset);
    pbSystemReset->setVisible(false);
    auto* resetRow = new QHBoxLayout;
    // While the bar is hidden, the stretch after it fills the row and keeps the button on the
    // right; once shown, the bar takes the width through its factor of 1.
    resetRow->addWidget(pbSystemReset, 1);
    resetRow->addStretch(0);
    resetRow->addWidget(btnSystemReset);
    GroupLayout(reset)->addLayout(resetRow);

    QGroupBox* options = AddTextGroup(pnlClient, "系统选项", "从下表中选择和编辑各类系统属性。");
    vgPrefs = AddGroupGrid(options, "vgPrefs", 191);
    btnApply = new QPushButton("应用", options);
    btnReset = new QPushButton("重置", options);
    AddButtonRow(GroupLayout(options), {btnApply, btnReset});
    // Index 1 is the options group, so the grid and not the reset text grows with the page.
    static_cast<QVBoxLayout*>(pnlClient->layout())->setStretch(1, 1);

    connect(btnApply, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnApplyClick(); }, this); });
    connect(btnReset, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnResetClick(); }, this); });
    connect(btnSystemReset, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnSystemResetClick(); }, this); });
}

void TSystemPrefsFrame::SetActive(bool Value) {
    TVexaCustomFrame::SetActive(Value);
    // Loads on activation only; deactivating leaves the rows and their edits in the grid until the
    // next load.
    if (Value)
        LoadSystemConfig();
}

void TSystemPrefsFrame::LoadSystemConfig() {
    vgPrefs->BeginUpdate();
    const std::vector<QTreeWidgetItem*> rows = vgPrefs->AllRows();
    // Goes from last to first, so that the rows of a category are removed before the category
    // itself. The other way round, removing a category could take its children along and leave
    // dangling pointers in this list.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (qtui::TPropertyGrid::RowTag(*it) == AddedRowTag)
            vgPrefs->RemoveRow(*it);
    const int user = VexaGlobals->CurrentUserID;
    for (const auto& [category, label] : VexaSystemConfig->SystemConfigCategory("")) {
        dataset::TQuery& settings = VexaSystemConfig->SystemConfig(user, category);
        settings.First();
        // A category without settings gets no row.
        if (settings.Eof())
            continue;
        QTreeWidgetItem* categoryRow =
            vgPrefs->AddCategory(nullptr, qtui::QText(category), qtui::QText(label), AddedRowTag);
        for (; !settings.Eof(); settings.Next()) {
            // Internal settings get no row, and since saving walks the rows, this page does not
            // write them either.
            if (settings.FieldByName("Internal").AsBoolean())
                continue;
            const std::string name = settings.FieldByName("Name").AsString();
            QTreeWidgetItem* row =
                vgPrefs->AddEditorRow(categoryRow, qtui::QText(category + "_" + name),
                                      qtui::QText(settings.FieldByName("Label").AsString()),
                                      qtui::TPropertyEditor::Text, AddedRowTag);
            if (!settings.FieldByName("Description").IsNull())
                qtui::TPropertyGrid::SetHint(
                    row, qtui::QText(settings.FieldByName("Description").AsString()));
            // A blank value means the default, as the settings object reads it.
            const dataset::TField& value = settings.FieldByName("Value");
            const dataset::TField& fallback = settings.FieldByName("DefaultValue");
            // With both fields null the row gets no value, and SaveSystemConfig skips rows without
            // a valid one. A blank Value with the default "10" shows "10", and applying then
            // stores that "10" as the user's own value.
            if (!value.IsNull() || !fallback.IsNull())
                vgPrefs->SetValue(
                    row, qtui::QText(EffectiveValue(value.AsString(), fallback.AsString())));
        }
        // A category whose settings are all internal ends up without children and is taken out
        // again.
        if (categoryRow->childCount() == 0)
            vgPrefs->RemoveRow(categoryRow);
    }
    vgPrefs->EndUpdate();
}

void TSystemPrefsFrame::SaveSystemConfig() {
    vgPrefs->BeginUpdate();
    const int user = VexaGlobals->CurrentUserID;
    for (QTreeWidgetItem* row : vgPrefs->AllRows()) {
        // Category rows carry no setting, and an invalid value means that nothing was loaded or
        // entered, so neither is written.
        const QVariant value = qtui::TPropertyGrid::Value(row);
        if (qtui::TPropertyGrid::IsCategory(row) || !value.isValid())
            continue;
        const auto [category, name] =
            SplitSettingRowName(qtui::TPropertyGrid::RowName(row).toStdString());
        // Both parts are empty for a row name without "_", which belongs to no setting.
        if (category.empty() && name.empty())
            continue;
        // A row the table no longer holds is not created again.
        if (!HasSetting(user, category, name))
            continue;
        VexaSystemConfig->SetValueByUCN(user, category, name, value.toString().toStdString());
    }
    vgPrefs->EndUpdate();
}

void TSystemPrefsFrame::btnApplyClick() {
    SaveSystemConfig();
    // Must follow the save, so that the settings object reads the values just written.
    VexaSystemConfig->LoadUserConfig();
    PageBox(PrefsCaption, "系统选项保存成功。", MB_OK | MB_ICONINFORMATION, this);
}

void TSystemPrefsFrame::btnResetClick() {
    if (PageBox(PrefsCaption, "放弃所有未保存的修改？", MB_YESNO | MB_ICONWARNING, this) != IDYES)
        return;
    // Builds the rows anew from the stored settings, which is what discards the edits.
    LoadSystemConfig();
    PageBox(PrefsCaption, "系统选项已恢复为上次保存的状态。", MB_OK | MB_ICONINFORMATION, this);
}

void TSystemPrefsFrame::btnSystemResetClick() {
    // The same permission check as for restoring a backup, made before the question, since both
    // replace all data.
    if (!MayReplaceAllData(VexaUserHelper->GetCurrentUserProfile())) {
        PageBox(ResetCaption, ReplaceDataRefused, MB_OK | MB_ICONWARNING, this);
        return;
    }
    if (PageBox(ResetCaption,
                "系统重置将清除所有用户和业务数据，注意这个操作是不可逆的。确认进行系统重置？",
                MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return;
    const std::string root = VexaGlobals->RootPath;
    // The delivered archive goes through the same RestoreDataFolder as a user's backup. As with a
    // restore, the lines below count on a failure leaving this call as an exception.
    WithDatabaseClosed(pbSystemReset,
                       "系统重置失败：系统初始数据文件“" + root +
                           "init/data.zip”不存在或已损坏。系统数据没有任何改变。",
                       [&](const TDataArchiveProgress& Progress) {
                           RestoreDataFolder(root + "init/data.zip", root + "data/", Progress);
                       });
    // The box uses this page as its owner, so it comes before the main window is closed. After
    // CloseMainWindow the page may be gone, and the remaining lines touch no member of it.
    PageBox(ResetCaption, "系统初始化完成。现在返回登录画面。", MB_OK | MB_ICONINFORMATION, this);
    TSystemFramesHost& host = SystemFramesHost();
    if (host.CloseMainWindow)
        host.CloseMainWindow();
    if (host.LogOut)
        host.LogOut();
}

} // namespace vexa
