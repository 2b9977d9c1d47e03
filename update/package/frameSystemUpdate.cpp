/*
 * Shows the versions of the program and its form templates in a tree and lets the user check for
 * updates by hand. Activating the page loads the version records, and a refresh rebuilds the tree
 * from them. A check runs on its own thread behind a modal progress window; its completion closes
 * that window, queues the freeing of the thread and hands the count to a message box. The check
 * and the wording of its result are free functions, so they do not depend on the page.
 */
#include "update/package/frameSystemUpdate.h"

#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaMisc.h"
#include "core/service/FormShowProgress.h"
#include "core/utils/unitSystem_Files.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/dispatch/MainThread.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/DateTime.h"
#include "platform/system/Paths.h"
#include "update/package/threadManualUpdate.h"
#include "update/package/unitVexaUpdate.h"
#include "update/package/unitVexaVersion.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace vexa {

namespace {

constexpr const char* Caption = "系统更新";

// A null parent makes a top-level row of the grid; otherwise the grid is not used. The tree owns
// the rows, so nobody deletes the returned pointer.
QTreeWidgetItem* CategoryRow(QTreeWidgetItem* parent, QTreeWidget* grid,
                             const std::string& caption) {
    auto* row = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(grid);
    row->setText(0, qtui::QText(caption));
    // Works only because the row was created inside a tree: Qt ignores the span on an item that
    // belongs to none.
    row->setFirstColumnSpanned(true);
    QFont font = row->font(0);
    font.setBold(true);
    row->setFont(0, font);
    row->setBackground(0, QColor("#e4ecf7"));
    return row;
}

void ValueRow(QTreeWidgetItem* parent, const std::string& caption, const std::string& value) {
    auto* row = new QTreeWidgetItem(parent);
    row->setText(0, qtui::QText(caption));
    row->setToolTip(0, qtui::QText(caption)); // long form-type names do not fit the header column
    row->setText(1, qtui::QText(value));
}

// Registers the page's class by name while the update package is loaded.
const TWindowClassRegistration<TSystemUpdateFrame> systemUpdateFrameRegistration;

} // namespace

TSystemUpdateFrame::TSystemUpdateFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    setObjectName("SystemUpdateFrame");
    cxvgVersionInfo = new QTreeWidget(pnlClient);
    cxvgVersionInfo->setObjectName("cxvgVersionInfo");
    cxvgVersionInfo->setColumnCount(2);
    cxvgVersionInfo->setHeaderHidden(true);
    cxvgVersionInfo->setColumnWidth(0, 231);
    cxvgVersionInfo->setIndentation(12);
    cxvgVersionInfo->setRootIsDecorated(true);
    cxvgVersionInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxvgVersionInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    cxvgVersionInfo->setAlternatingRowColors(true);
    lblHint = new QLabel("请点击右边的按钮检查更新，此操作只有在您可以访问Internet时才能进行。",
                         pnlClient);
    lblHint->setObjectName("lblHint");
    lblHint->setWordWrap(true);
    btnCheckUpdate = new QPushButton("检查更新", pnlClient);
    btnCheckUpdate->setObjectName("btnCheckUpdate");
    btnCheckUpdate->setMinimumWidth(90);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(lblHint, 1);
    bottom->addWidget(btnCheckUpdate);
    auto* layout = new QVBoxLayout(pnlClient);
    layout->addWidget(cxvgVersionInfo, 1);
    layout->addLayout(bottom);
    connect(btnCheckUpdate, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnCheckUpdateClick(); }, this); });
}

// Defined here because the header only declares the thread class, and the unique_ptr member needs
// the complete type to delete it.
TSystemUpdateFrame::~TSystemUpdateFrame() = default;

void TSystemUpdateFrame::SetActive(bool Value) {
    // Called before the base so that the version records are already loaded during whatever the
    // base does on activation.
    VexaVersionControl->Init();
    TVexaCustomFrame::SetActive(Value);
}

void TSystemUpdateFrame::DoRefresh() {
    TVexaCustomFrame::DoRefresh();
    DisplayVersionInfo(cxvgVersionInfo);
}

void TSystemUpdateFrame::DisplayVersionInfo(QTreeWidget* Grid) {
    // Stops repainting while the rows are rebuilt; it has to be switched on again at the end or
    // the grid stays frozen.
    Grid->setUpdatesEnabled(false);
    // Deletes all former rows, so row pointers must not be kept from one call to the next.
    Grid->clear();
    QTreeWidgetItem* system = CategoryRow(nullptr, Grid, "系统版本信息");
    QTreeWidgetItem* main = CategoryRow(system, Grid, "主程序");
    const std::string program = sys::ExecutablePath();
    ValueRow(main, "文件", std::filesystem::path(program).filename().string());
    ValueRow(main, "版本号", SoftwareVersionText());
    ValueRow(main, "发布时间", rtl::DateTimeToStr(OSFileDateTime(program)));
    QTreeWidgetItem* templates = CategoryRow(system, Grid, "表单模板");
    // An installation without a "TAX" category row keeps the templates directly below.
    const std::string taxLabel = VexaMiscHelper->QueryCategoryLabel("TAX");
    QTreeWidgetItem* tax = taxLabel.empty() ? templates : CategoryRow(templates, Grid, taxLabel);
    // Version "1.2" with build "5" is shown as "1.2.5".
    for (const auto& [id, version] : VexaVersionControl->TemplateVersionInfo)
        ValueRow(tax, VexaFormHelper->QueryFormTypeDescription(version->moduleID),
                 version->version + "." + version->build);
    Grid->expandAll();
    // Long form-type names take the room they need, never less than the designed width.
    Grid->resizeColumnToContents(0);
    // A column that needs 180 pixels is set to 231, one that needs 300 stays at 300.
    Grid->setColumnWidth(0, std::max(Grid->columnWidth(0), 231));
    Grid->setUpdatesEnabled(true);
}

void StartManualUpdateCheck(std::unique_ptr<TManualUpdateThread>& Thread, QObject* Context,
                            std::function<void(int Count)> Completed) {
    TShowProgressForm* progress = MakeShowProgressForm();
    // Assigning a new thread frees the one that Thread held before, if any.
    Thread = std::make_unique<TManualUpdateThread>();
    // Thread is captured by reference, so the variable must live as long as Context does. The
    // QPointer turns null when Context is destroyed, which is how the completion learns that the
    // variable may be gone.
    Thread->OnUpdateCompleted = [&Thread, owner = QPointer<QObject>(Context),
                                 Completed = std::move(Completed)](int Count) {
        if (ShowProgressForm != nullptr) {
            ShowProgressForm->close();
            ShowProgressForm->hide();
        }
        // From here on Thread and Completed may refer to members of the context, so neither is
        // touched once it is gone. The progress window above is closed in either case.
        if (owner == nullptr)
            return;
        // The thread is over; it is freed once its completion has returned.
        dispatch::Queue([&Thread, owner] {
            // Tested again, because the context can be destroyed between queueing and running
            // this.
            if (owner != nullptr)
                Thread.reset();
        });
        Completed(Count);
    };
    // Started only after the completion handler is in place; exec then blocks the caller until the
    // progress window is closed.
    Thread->Start();
    progress->exec();
}

std::string UpdateCheckMessage(int Count) {
    if (Count > 0)
        return "系统已经自动下载" + std::to_string(Count) +
               "个升级包，建议您立即重新启动软件以安装更新。";
    // Neither a running check nor a failed one may claim that this version is current.
    if (Count == UpdateCheckBusy)
        return "系统正在检查更新，请稍候再试。";
    // The named codes are tested before the general test for negative counts, so each gets its own
    // text. Only a count of zero is left for the last line, which says that the software is up to
    // date.
    if (Count == UpdateCheckNoServer)
        return "尚未设置更新服务地址（支持服务地址），无法检查更新。请在“系统配置”中设置后再试。";
    if (Count < 0)
        return "检查更新失败，请稍后再试。";
    return "您正在使用的是最新版本的软件。";
}

void TSystemUpdateFrame::btnCheckUpdateClick() {
    // The page is both the context and the owner of manual_, so the test on the context also
    // covers the thread variable.
    StartManualUpdateCheck(manual_, this, [this](int Count) { OnUpdateCompleted(Count); });
}

void TSystemUpdateFrame::OnUpdateCompleted(int Count) {
    TMessageBoxRequest box;
    box.Caption = Caption;
    box.Owner = this;
    box.Text = UpdateCheckMessage(Count);
    // A count of 2 gives the question icon, a negative code the information icon, and 0 no icon.
    if (Count > 0)
        box.Flags = MB_OK | MB_ICONQUESTION;
    else if (Count < 0)
        box.Flags = MB_OK | MB_ICONINFORMATION;
    else
        box.Flags = MB_OK;
    MessageBoxPresenter().Show(box);
}

} // namespace vexa
