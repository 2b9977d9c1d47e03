// The common look of the system pages: titled groups that explain what they hold, stacked
// down the page, and a row of buttons at the bottom right; and the way the pages work on the
// whole data folder, with the database closed and a meter showing the progress.
#pragma once

#include "modules/unitDataFolderArchive.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

class QBoxLayout;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vexa {

namespace qtui {
class TPropertyGrid;
}

// A group captioned Title on Page's layout, holding the explanatory Text; the caller adds its
// controls to the returned group's layout (a QVBoxLayout).
QGroupBox* AddTextGroup(QWidget* Page, const QString& Title, const QString& Text);
// The group's layout.
QVBoxLayout* GroupLayout(QGroupBox* Group);
// A property grid called Name that takes the room left in Group, its captions RowHeaderWidth
// wide.
qtui::TPropertyGrid* AddGroupGrid(QGroupBox* Group, const char* Name, int RowHeaderWidth);
// A row of buttons aligned right, added to Layout.
void AddButtonRow(QBoxLayout* Layout, std::initializer_list<QPushButton*> Buttons);
// One message box through the presenter; returns the button pressed.
int PageBox(const std::string& Caption, const std::string& Text, std::uint16_t Flags,
            QWidget* Owner);
// Runs Work with the database closed and Meter shown, handing it the meter's progress. In
// every case afterwards the meter hides and the database opens again. An archive that cannot
// be written or read raises FailureText for the user, its technical detail going to the log;
// other exceptions of Work pass on to the caller.
void WithDatabaseClosed(QProgressBar* Meter, const std::string& FailureText,
                        const std::function<void(const TDataArchiveProgress& Progress)>& Work);

} // namespace vexa
