/*
 * Shows a copy of a validation list in a larger window and keeps the columns of such lists fitted
 * to their width. Init copies the rows as plain text, so later changes in the source list appear
 * only after another Init. A change of selection, and each showing of the window, passes through
 * lvValidationsClick, which fills the memo. Column fitting is separate from the window:
 * KeepValidationColumnsFitted fits a list once and leaves an event filter on it that repeats the
 * work on every resize.
 */
#include "workspace/formValidateData.h"

#include "core/windows/unitVexaCommon.h"
#include "engine/ToolWindowButtons.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vexa {

TValidateDataForm* ValidateDataForm = nullptr;

namespace {

// The columns a row of the list holds: "！", the sheet, the problem and its explanation.
constexpr int ProblemColumn = 2;
constexpr int ExplanationColumn = 3;

// With designed widths 180 and 500, a caption width of 80 for the explanation and room for 900,
// the columns get 180, 500 and 220. With room for 500 only 420 is left for the first two: 420 *
// 180 / 680 gives 111, the problem column gets 309 and the explanation its 80.
void FitValidationColumns(QTreeWidget& list, int sheetWidth, int problemWidth) {
    constexpr int SheetColumn = 1;
    const QHeaderView& header = *list.header();
    const int explanation = header.sectionSizeHint(ExplanationColumn);
    // The viewport's width leaves out the frame and a vertical scroll bar, so the columns do not
    // run beneath them.
    const int room = list.viewport()->width() - list.columnWidth(0);
    int sheet = sheetWidth;
    int problem = problemWidth;
    if (room - explanation < sheetWidth + problemWidth) {
        // Multiplied before dividing, since the integer ratio alone would be 0. If the caption
        // widths win here and below, the columns can add up to more than the room.
        sheet = std::max(header.sectionSizeHint(SheetColumn),
                         (room - explanation) * sheetWidth / (sheetWidth + problemWidth));
        problem = std::max(header.sectionSizeHint(ProblemColumn), room - explanation - sheet);
    }
    list.setColumnWidth(SheetColumn, sheet);
    list.setColumnWidth(ProblemColumn, problem);
    list.setColumnWidth(ExplanationColumn, std::max(explanation, room - sheet - problem));
}

// Fits the list's columns whenever the width it shows changes.
class TValidationColumnsFitter : public QObject {
public:
    // The list is the parent, so the filter is deleted with it and needs no other owner. It
    // watches the viewport because that width also changes when a scroll bar appears.
    TValidationColumnsFitter(QTreeWidget& list, int sheetWidth, int problemWidth)
        : QObject(&list), list_(list), sheetWidth_(sheetWidth), problemWidth_(problemWidth) {
        list.viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_.viewport() && event->type() == QEvent::Resize)
            FitValidationColumns(list_, sheetWidth_, problemWidth_);
        // The event is passed on, as the list still has to handle its own resize.
        return false;
    }

private:
    QTreeWidget& list_;
    int sheetWidth_;
    int problemWidth_;
};

// Adding the content to the layout makes the group its parent, whatever parent it was created
// with.
QGroupBox* Group(const char* caption, QWidget* content, QWidget* parent) {
    auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(content);
    return group;
}

} // namespace

// Call it once per list, since each call adds another filter. Stretching is turned off first, or
// the header would override the width computed for its last section.
void KeepValidationColumnsFitted(QTreeWidget& List, int SheetWidth, int ProblemWidth) {
    List.header()->setStretchLastSection(false);
    FitValidationColumns(List, SheetWidth, ProblemWidth);
    new TValidationColumnsFitter(List, SheetWidth, ProblemWidth);
}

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
    // Set before the fitting, which subtracts this column from the available room.
    lvValidations->setColumnWidth(0, 44);
    KeepValidationColumnsFitted(*lvValidations, 180, 500);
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
        // Selected only after its texts are set, because the selection signal makes
        // lvValidationsClick read them at once. Without a current row in the source, nothing is
        // selected here.
        if (source == ListView.currentItem())
            lvValidations->setCurrentItem(row);
    }
}

void TValidateDataForm::lvValidationsClick() {
    const QTreeWidgetItem* row = lvValidations->currentItem();
    if (!row)
        return;
    const QString explanation = row->text(ExplanationColumn);
    // A problem without an explanation still fills the memo with its own text.
    mmContent->setPlainText(explanation.isEmpty() ? row->text(ProblemColumn) : explanation);
}

void TValidateDataForm::showEvent(QShowEvent* Event) {
    TVexaToolForm::showEvent(Event);
    // Fills the memo again for the current row, then gives the list the focus so that the arrow
    // keys walk through the problems.
    lvValidationsClick();
    lvValidations->setFocus();
}

} // namespace vexa
