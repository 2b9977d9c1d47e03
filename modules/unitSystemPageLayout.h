// The common look of the system pages: titled groups that explain what they hold, stacked
// down the page, and a row of buttons at the bottom right.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <string>

class QBoxLayout;
class QGroupBox;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vexa {

// A group captioned Title on Page's layout, holding the explanatory Text; the caller adds its
// controls to the returned group's layout (a QVBoxLayout).
QGroupBox* AddTextGroup(QWidget* Page, const QString& Title, const QString& Text);
// The group's layout.
QVBoxLayout* GroupLayout(QGroupBox* Group);
// A row of buttons aligned right, added to Layout.
void AddButtonRow(QBoxLayout* Layout, std::initializer_list<QPushButton*> Buttons);
// One message box through the presenter; returns the button pressed.
int PageBox(const std::string& Caption, const std::string& Text, std::uint16_t Flags,
            QWidget* Owner);

} // namespace vexa
