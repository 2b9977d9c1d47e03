#include "workspace/formValidateData.h"

#include "core/windows/unitVexaCommon.h"
#include "engine/ToolWindowButtons.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vexa {

TValidateDataForm* ValidateDataForm = nullptr;

namespace {

// The columns a row of the list holds: "！", the sheet, the problem and its explanation.
constexpr int ProblemColumn = 2;
constexpr int ExplanationColumn = 3;

QGroupBox* Group(const char* caption, QWidget* content, QWidget* parent) {
    auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(content);
    return group;
}

} // namespace

TValidateDataForm::TValidateDataForm(QWidget* Owner) : TVexaToolForm(Owner) {
    setObjectName(QStringLiteral("ValidateDataForm"));
    setWindowTitle(QStringLiteral("报表审核详细信息"));
    auto* splitter = new QSplitter(Qt::Vertical, this);
    lvValidations = new QTreeWidget(this);
    lvValidations->setObjectName(QStringLiteral("lvValidations"));
    lvValidations->setRootIsDecorated(false);
    lvValidations->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvValidations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvValidations->setHeaderLabels({QStringLiteral("！"), QStringLiteral("报表"),
                                    QStringLiteral("疑点"), QStringLiteral("疑点说明")});
    lvValidations->setColumnWidth(0, 44);
    lvValidations->setColumnWidth(1, 180);
    lvValidations->setColumnWidth(2, 500);
    mmContent = new QPlainTextEdit(this);
    mmContent->setObjectName(QStringLiteral("mmContent"));
    mmContent->setReadOnly(true);
    splitter->addWidget(Group("报表审核", lvValidations, splitter));
    splitter->addWidget(Group("疑点说明", mmContent, splitter));
    splitter->setSizes({260, 100});

    const TOkCancelButtons buttons = OkCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons.Row);

    connect(buttons.OK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(buttons.Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(lvValidations, &QTreeWidget::itemSelectionChanged, this,
            [this] { lvValidationsClick(); });
    SetClientSize(655, 408);
}

void TValidateDataForm::Init(const QTreeWidget& ListView) {
    lvValidations->clear();
    for (int i = 0; i < ListView.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* source = ListView.topLevelItem(i);
        auto* row = new QTreeWidgetItem(lvValidations);
        for (int column = 0; column <= ExplanationColumn; ++column)
            row->setText(column, source->text(column));
        if (source == ListView.currentItem())
            lvValidations->setCurrentItem(row);
    }
}

void TValidateDataForm::lvValidationsClick() {
    const QTreeWidgetItem* row = lvValidations->currentItem();
    if (!row)
        return;
    const QString explanation = row->text(ExplanationColumn);
    mmContent->setPlainText(explanation.isEmpty() ? row->text(ProblemColumn) : explanation);
}

void TValidateDataForm::showEvent(QShowEvent* Event) {
    TVexaToolForm::showEvent(Event);
    lvValidationsClick();
    lvValidations->setFocus();
}

} // namespace vexa
