/*
 * Lets the user pick a day in a small frameless calendar dialog and returns it as text in
 * ResultText. Confirming and clearing both end with mrOk, so an empty ResultText is what marks a
 * cleared date; cancelling ends with mrCancel and leaves ResultText untouched.
 */
#include "workspace/formDateSelect.h"

#include "core/windows/unitVexaCommon.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa {

namespace {

// The date the calendar shows when the caller sets none.
constexpr int PresetYear = 2009, PresetMonth = 2, PresetDay = 21;

QPushButton* DateButton(const char* caption, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setMinimumWidth(70);
    return button;
}

} // namespace

TDateSelectForm::TDateSelectForm(QWidget* Owner) : TVexaToolForm(Owner) {
    setObjectName(QStringLiteral("DateSelectForm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("请选择"));

    MonthCalendar = new QCalendarWidget(this);
    MonthCalendar->setObjectName(QStringLiteral("MonthCalendar"));
    MonthCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthCalendar->setGridVisible(true);
    MonthCalendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    MonthCalendar->setSelectedDate(QDate(PresetYear, PresetMonth, PresetDay));
    btnOK = DateButton("确认", this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Enter confirms by default; the other two buttons have autoDefault off so that they do not
    // take over this role when focused.
    btnOK->setDefault(true);
    btnCancel = DateButton("取消", this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnClear = DateButton("清除", this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClear);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(MonthCalendar, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // The calendar sends activated on a double click or Enter on a day, which confirms without the
    // button.
    connect(MonthCalendar, &QCalendarWidget::activated, this, [this] { btnOKClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    SetClientSize(272, 191);
}

rtl::TDateTime TDateSelectForm::Date() const {
    const QDate date = MonthCalendar->selectedDate();
    return rtl::EncodeDate(date.year(), date.month(), date.day());
}

void TDateSelectForm::SetDate(rtl::TDateTime Value) {
    // Only the day is kept: after setting 21 February 2009 18:30, Date returns that day without
    // the time.
    const rtl::TDateTimeParts parts = rtl::DecodeDateTime(Value);
    MonthCalendar->setSelectedDate(QDate(parts.Year, parts.Month, parts.Day));
}

void TDateSelectForm::btnOKClick() {
    // Without a Format the text follows the default of DateToStr.
    ResultText = Format.empty() ? rtl::DateToStr(Date()) : rtl::FormatDateTime(Format, Date());
    done(mrOk);
}

void TDateSelectForm::btnClearClick() {
    ResultText.clear();
    done(mrOk);
}

} // namespace vexa
