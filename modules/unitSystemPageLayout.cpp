/*
 * Builds the widgets the system pages share and runs work on the data folder between closing and
 * reopening the database. AddTextGroup gives a group its vertical layout; GroupLayout hands that
 * layout back through an unchecked cast and AddGroupGrid adds to it, so both need a group made by
 * AddTextGroup. WithDatabaseClosed splits an archive error in two: a plain text for the user and
 * the detail for the log.
 */
#include "modules/unitSystemPageLayout.h"

#include "core/domain/unitVexaMisc.h"
#include "core/utils/unitSystem_Log.h"
#include "core/utils/unitVexaException.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/PropertyGrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa {

QGroupBox* AddTextGroup(QWidget* Page, const QString& Title, const QString& Text) {
    auto* pageLayout = qobject_cast<QBoxLayout*>(Page->layout());
    // The first group on a page without a layout creates one; later calls find it here and append
    // below.
    if (pageLayout == nullptr) {
        pageLayout = new QVBoxLayout(Page);
        pageLayout->setContentsMargins(12, 12, 12, 12);
        pageLayout->setSpacing(10);
    }
    auto* group = new QGroupBox(Title, Page);
    auto* layout = new QVBoxLayout(group);
    auto* label = new QLabel(Text, group);
    label->setWordWrap(true);
    layout->addWidget(label);
    pageLayout->addWidget(group);
    return group;
}

QVBoxLayout* GroupLayout(QGroupBox* Group) {
    return static_cast<QVBoxLayout*>(Group->layout());
}

qtui::TPropertyGrid* AddGroupGrid(QGroupBox* Group, const char* Name, int RowHeaderWidth) {
    auto* grid = new qtui::TPropertyGrid(Group);
    grid->setObjectName(QString::fromLatin1(Name));
    grid->SetRowHeaderWidth(RowHeaderWidth);
    GroupLayout(Group)->addWidget(grid, 1);
    return grid;
}

void AddButtonRow(QBoxLayout* Layout, std::initializer_list<QPushButton*> Buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* button : Buttons) {
        button->setMinimumWidth(88);
        row->addWidget(button);
    }
    Layout->addLayout(row);
}

int PageBox(const std::string& Caption, const std::string& Text, std::uint16_t Flags,
            QWidget* Owner) {
    return MessageBoxPresenter().Show({Caption, Text, Flags, Owner});
}

void WithDatabaseClosed(QProgressBar* Meter, const std::string& FailureText,
                        const std::function<void(const TDataArchiveProgress& Progress)>& Work) {
    // The maximum goes first because QProgressBar ignores a value outside its range: with the
    // default maximum of 100, a first report of 500 of 2000 would be lost.
    const TDataArchiveProgress progress = [Meter](std::uint64_t Done, std::uint64_t Total) {
        Meter->setMaximum(static_cast<int>(Total));
        Meter->setValue(static_cast<int>(Done));
    };
    // Outside the try: if closing raises, the meter is untouched and OpenDB is not called.
    VexaMiscHelper->CloseDB();
    Meter->setVisible(true);
    try {
        Work(progress);
    } catch (const EDataArchiveError& e) {
        Meter->setVisible(false);
        VexaMiscHelper->OpenDB();
        LogInfo(FailureText + " " + e.what());
        throw TVexaException(FailureText);
    } catch (...) {
        Meter->setVisible(false);
        VexaMiscHelper->OpenDB();
        throw;
    }
    Meter->setVisible(false);
    VexaMiscHelper->OpenDB();
}

} // namespace vexa
