// The date picker of a form's date cells: a month calendar and the buttons to take its date,
// to clear the cell, or to leave it as it is.
#pragma once

#include "core/windows/formVexaTool.h"
#include "platform/rtl/DateTime.h"

#include <string>

class QCalendarWidget;
class QPushButton;

namespace vexa {

// "请选择", borderless, client 272 × 191. Made for one date cell and freed after use.
class TDateSelectForm : public TVexaToolForm {
    Q_OBJECT
public:
    explicit TDateSelectForm(QWidget* Owner = nullptr);

    // The calendar's date.
    rtl::TDateTime Date() const;
    void SetDate(rtl::TDateTime Value);

    // "确认" and a double click: ResultText is the calendar's date in Format (the short date
    // when Format is empty); closes with OK.
    void btnOKClick();
    // "清除": ResultText is empty (the caller empties the cell); closes with OK.
    void btnClearClick();

    std::string Format;     // the cell's date format, set before showing
    std::string ResultText; // read after an OK result

    QCalendarWidget* MonthCalendar;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnClear;
};

} // namespace vexa
