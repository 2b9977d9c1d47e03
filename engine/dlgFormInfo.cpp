/*
 * Shows one form record as a read-only grid, with captions in the row header and values in a
 * single column. The constructor builds the empty grid; each show by the program runs FormShow,
 * which fetches the record if the caller gave none, turns it into rows and sizes the grid to them.
 */
#include "engine/dlgFormInfo.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaUser.h"
#include "platform/rtl/DateTime.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vexa {

TFormInfoDialog* FormInfoDialog = nullptr;

namespace {

// The caption column's width.
constexpr int RowHeaderWidth = 113;

} // namespace

// The order here is the order on screen. Ids become names through the account, form and user
// helpers, which must be set up by then; version 3 and build 12 give "3.12".
std::vector<TFormInfoRow> FormInfoRows(const TVexaFormMD& Form) {
    return {
        {"cxvgAccount", "企业帐号", VexaAccountHelper->QueryAccountFullName(Form.AccountID)},
        {"cxvgFormType", "表单类型", VexaFormHelper->QueryFormTypeDescription(Form.FormType)},
        {"cxvgBDB", "所属时期起", rtl::DateTimeToStr(Form.BizDateBegin)},
        {"cxvgBDE", "所属时期止", rtl::DateTimeToStr(Form.BizDateEnd)},
        {"cxvgVersion", "模板版本", Form.Version + "." + Form.Build},
        {"cxvgCreateUser", "创建用户", VexaUserHelper->QueryUserName(Form.CreateUser)},
        {"cxvgCreateDate", "创建时间", rtl::DateTimeToStr(Form.CreateDate)},
        {"cxvgModifyDate", "修改时间", rtl::DateTimeToStr(Form.ModifiedDate)},
    };
}

TFormInfoDialog::TFormInfoDialog(QWidget* Owner) : TVexaCustomInfoDialog(Owner) {
    setObjectName(QStringLiteral("FormInfoDialog"));
    setWindowTitle(QStringLiteral("表单信息"));
    cxvgFormInfo = new QTableWidget(DialogClient());
    cxvgFormInfo->setObjectName(QStringLiteral("cxvgFormInfo"));
    cxvgFormInfo->setColumnCount(1);
    cxvgFormInfo->horizontalHeader()->setVisible(false);
    cxvgFormInfo->horizontalHeader()->setStretchLastSection(true);
    cxvgFormInfo->verticalHeader()->setFixedWidth(RowHeaderWidth);
    cxvgFormInfo->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Fixed sections keep the user from dragging row heights, which would then no longer fit the
    // grid height that FormShow sets.
    cxvgFormInfo->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxvgFormInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxvgFormInfo->setSelectionMode(QAbstractItemView::NoSelection);
    cxvgFormInfo->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(DialogClient());
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(cxvgFormInfo);
    layout->addStretch(1);
}

void TFormInfoDialog::FormShow() {
    if (!FormMD) {
        // queried_ owns the record that FormMD then points to; a caller's own record is not copied
        // and must outlive its use here.
        queried_ = VexaFormHelper->QueryForm(FormID);
        FormMD = queried_.get();
    }
    const std::vector<TFormInfoRow> rows = FormInfoRows(*FormMD);
    cxvgFormInfo->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        auto* caption = new QTableWidgetItem(QString::fromStdString(rows[i].Caption));
        caption->setData(Qt::UserRole, QString::fromStdString(rows[i].Name));
        // The table takes ownership of its items and deletes those they replace, so a repeated
        // fill needs no clearing first.
        cxvgFormInfo->setVerticalHeaderItem(i, caption);
        cxvgFormInfo->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(rows[i].Value)));
    }
    // The grid is as high as its rows: below them it would show an empty row's header.
    cxvgFormInfo->setFixedHeight(cxvgFormInfo->verticalHeader()->length() +
                                 2 * cxvgFormInfo->frameWidth());
}

void TFormInfoDialog::showEvent(QShowEvent* Event) {
    TVexaCustomInfoDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window, and do not refill the grid.
    if (!Event->spontaneous())
        FormShow();
}

} // namespace vexa
