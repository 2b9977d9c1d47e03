/*
 * Runs a three-step wizard whose panels share one place in the layout, with step_ deciding which
 * of them is visible. ShowImportFinanceData builds the window, lets iniData fill the second
 * panel's list from the sheet captions, and then blocks until the window closes. The Next and
 * Prior buttons go through SetStep, which keeps the panels, the button states and the Next caption
 * in line with step_.
 */
#include "workspace/formImportFinanceData.h"

#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vexa {

namespace {

// iniData makes one row per item for each sheet, so an entry added here adds a row to every sheet.
constexpr const char* FinanceItems[] = {"营业税金及附加", "资产减值损失", "公允价值变动收益",
                                        "投资收益"};

// A plain child widget does not paint its palette's window colour by itself; autoFillBackground
// makes the blue visible. The panel's layout is always a QVBoxLayout, and the constructor's casts
// rely on that.
QWidget* StepPanel(QWidget* parent, const char* name, const char* text) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromUtf8(name));
    panel->setAutoFillBackground(true);
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, QColor(147, 188, 225));
    panel->setPalette(colours);
    auto* layout = new QVBoxLayout(panel);
    auto* label = new QLabel(QString::fromUtf8(text), panel);
    label->setWordWrap(true);
    layout->addWidget(label);
    return panel;
}

} // namespace

TImportFinanceDataForm::TImportFinanceDataForm(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("ImportFinanceDataForm"));
    setWindowTitle(QStringLiteral("导入财务数据"));
    // Naming the hints explicitly replaces the default title bar buttons, leaving the title and
    // the close button. The fixed-size hint affects only Windows; setFixedSize below holds the
    // size on every platform.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Picture = new QLabel(this);
    Picture->setObjectName(QStringLiteral("Picture"));
    Picture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(96, 96));
    Picture->setAlignment(Qt::AlignCenter);
    Picture->setFixedWidth(140);

    Pn1 = StepPanel(this, "Pn1", "您可以选择从文件中导入（必须符合财务数据格式）。");
    auto* choose = new QPushButton(QStringLiteral("选择财务数据文件"), Pn1);
    auto* search = new QPushButton(QStringLiteral("搜索本机安装了那种财务软件"), Pn1);
    auto* help = new QPushButton(QStringLiteral("在线协助"), Pn1);
    auto* byName = new QPushButton(QStringLiteral("软件名称检索"), Pn1);
    auto* name = new QLineEdit(Pn1);
    tvPrograms = new QTreeWidget(Pn1);
    tvPrograms->setObjectName(QStringLiteral("tvPrograms"));
    tvPrograms->setHeaderHidden(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(choose);
    buttons->addWidget(search);
    buttons->addWidget(help);
    auto* lookup = new QHBoxLayout;
    lookup->addWidget(name, 1);
    lookup->addWidget(byName);
    // The cast is valid because StepPanel created this layout as a QVBoxLayout. It is needed for
    // addLayout and the stretch factor, which the QLayout base does not offer; Pn2 only adds a
    // widget and does without it.
    auto* first = static_cast<QVBoxLayout*>(Pn1->layout());
    first->addLayout(buttons);
    first->addLayout(lookup);
    first->addWidget(tvPrograms, 1);

    Pn2 = StepPanel(this, "Pn2", "系统已自动为您读取财务数据,请确认无误之后再倒入报表。");
    lvData = new QTreeWidget(Pn2);
    lvData->setObjectName(QStringLiteral("lvData"));
    lvData->setRootIsDecorated(false);
    lvData->setHeaderLabels(
        {QStringLiteral("报表"), QStringLiteral("数据项"), QStringLiteral("财务数据")});
    lvData->setColumnWidth(0, 180);
    lvData->setColumnWidth(1, 130);
    lvData->setColumnWidth(2, 100);
    lvData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Pn2->layout()->addWidget(lvData);

    Pn3 = StepPanel(this, "Pn3", "系统已为您导入数据,请仔细核对。");
    // The stretch takes the free height, so the text stays at the top of the panel.
    static_cast<QVBoxLayout*>(Pn3->layout())->addStretch();

    BtnPrior = new QPushButton(QStringLiteral("上一步"), this);
    BtnPrior->setObjectName(QStringLiteral("BtnPrior"));
    BtnNext = new QPushButton(QStringLiteral("下一步"), this);
    BtnNext->setObjectName(QStringLiteral("BtnNext"));
    BtnNext->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto* steps = new QVBoxLayout;
    // Qt layouts give hidden widgets no space, so with one panel visible at a time that panel
    // fills the whole area above the buttons.
    steps->addWidget(Pn1, 1);
    steps->addWidget(Pn2, 1);
    steps->addWidget(Pn3, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(BtnPrior);
    row->addWidget(BtnNext);
    row->addWidget(BtnCancel);
    steps->addLayout(row);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Picture);
    layout->addLayout(steps, 1);

    connect(choose, &QPushButton::clicked, this,
            [this] { QFileDialog::getOpenFileName(this, QStringLiteral("选择财务数据文件")); });
    connect(search, &QPushButton::clicked, this, [this] { SearchFinancePrograms(); });
    connect(BtnNext, &QPushButton::clicked, this, [this] { SetStep(step_ + 1); });
    connect(BtnPrior, &QPushButton::clicked, this, [this] { SetStep(step_ - 1); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    setFixedSize(594, 389);
    // Must come after all panels and buttons exist, since SetStep uses their pointers. Before this
    // call all three panels would show together.
    SetStep(0);
}

// The window lives on the stack and goes when exec returns. The rows have to be added first,
// because exec blocks until the user closes the window.
void TImportFinanceDataForm::ShowImportFinanceData(const TStringList& Sheets) {
    TImportFinanceDataForm window;
    window.iniData(Sheets);
    window.exec();
}

// Rows come grouped by sheet: two sheets give eight rows, the first four for the first sheet. Each
// item is owned by lvData through its constructor. Nothing is cleared here, so a second call on
// the same window would append more rows.
void TImportFinanceDataForm::iniData(const TStringList& Sheets) {
    for (const auto& sheet : Sheets.Entries())
        for (const char* item : FinanceItems)
            new QTreeWidgetItem(
                lvData, {qtui::QText(sheet.Key), QString::fromUtf8(item), QStringLiteral("0.00")});
}

// Pressing the button on the last step asks for 2 + 1 = 3, which accepts the dialog and returns
// with step_ still at 2. Negative steps are raised to 0.
void TImportFinanceDataForm::SetStep(int Step) {
    if (Step >= 3) {
        accept();
        return;
    }
    step_ = std::max(Step, 0);
    Pn1->setVisible(step_ == 0);
    Pn2->setVisible(step_ == 1);
    Pn3->setVisible(step_ == 2);
    // Going back is possible only from the middle step: the first has nothing before it, and the
    // result step allows only finishing or cancelling.
    BtnPrior->setEnabled(step_ == 1);
    BtnNext->setText(step_ == 2 ? QStringLiteral("完成") : QStringLiteral("下一步"));
}

void TImportFinanceDataForm::SearchFinancePrograms() {
    MessageBoxPresenter().Show({"提示信息", "本机没有找到任何财务软件", MB_OK, this});
}

} // namespace vexa
