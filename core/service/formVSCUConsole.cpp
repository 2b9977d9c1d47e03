/*
 * Logs the progress of a service request and lets the user close the window or cancel the request.
 * SetStatus drives it: a new status adds its line, shows or hides the busy bar and updates the
 * button. The current status and the cancel handler together decide what the button offers and
 * whether FormCloseQuery allows closing.
 */
#include "core/service/formVSCUConsole.h"

#include "core/windows/unitVexaCommon.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vexa {

const char* ServiceStatusLine(TVexaServiceStatus Status) {
    switch (Status) {
    case vsInit:
        return "服务初始化成功。";
    case vsSending:
        return "发送请求...";
    case vsReceiving:
        return "请求处理完毕。接受结果信息...";
    case vsSuccess:
        return "请求已成功处理。";
    case vsFailure:
        return "请求处理失败。";
    case vsPrechecking:
        return "正在进行申报检查...";
    case vsCheckFailure:
        return "申报检查不通过！";
    case vsCheckSubmitRting:
        return "正在进行申报结果检查...";
    case vsCheckSubmitFailure:
        return "申报结果检查失败！";
    case vsSubmitSuccess:
        return "本次申报成功！";
    case vsSubmitFailure:
        return "本次申报失败！";
    }
    // Reached only for a value outside the cases above.
    return "";
}

bool IsBusyServiceStatus(TVexaServiceStatus Status) {
    return Status == vsSending || Status == vsReceiving || Status == vsPrechecking ||
           Status == vsCheckSubmitRting;
}

bool ShowsServiceProgress(TVexaServiceStatus Status) {
    // vsInit shows the bar although it is not a busy status, so the window can still be closed
    // during it.
    return Status == vsInit || IsBusyServiceStatus(Status);
}

TVSCUConsoleForm::TVSCUConsoleForm(QWidget* Owner) : TVexaToolForm(Owner) {
    setWindowTitle(QStringLiteral("在线服务连接"));
    memoInfo = new QPlainTextEdit(this);
    memoInfo->setObjectName(QStringLiteral("memoInfo"));
    memoInfo->setReadOnly(true);
    memoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    gifLoader = new QProgressBar(this);
    gifLoader->setObjectName(QStringLiteral("gifLoader"));
    gifLoader->setRange(0, 0);
    gifLoader->setTextVisible(false);
    gifLoader->setFixedSize(94, 17);
    gifLoader->setVisible(false);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumSize(75, 25);
    // Stays disabled until SetStatus or SetOnCancel first runs UpdateCloseButton.
    btnClose->setEnabled(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(gifLoader, 0, Qt::AlignVCenter);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 10, 11);
    layout->setSpacing(13);
    layout->addWidget(memoInfo, 1);
    layout->addLayout(bottom);

    connect(btnClose, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnCloseClick(); }, this); });
    SetClientSize(277, 260);
}

void TVSCUConsoleForm::AddInfo(const std::string& Text) {
    memoInfo->appendPlainText(QString::fromStdString(Text));
    // The newest line is the one the user must see, even after scrolling up.
    memoInfo->verticalScrollBar()->setValue(memoInfo->verticalScrollBar()->maximum());
}

void TVSCUConsoleForm::ClearInfo() {
    // The status is kept, so setting the same one again after clearing adds no line.
    memoInfo->clear();
}

void TVSCUConsoleForm::ShowProgress() {
    // Holds until HideProgress or the next change of status, which sets the bar anew.
    gifLoader->setVisible(true);
}

void TVSCUConsoleForm::HideProgress() {
    gifLoader->setVisible(false);
}

void TVSCUConsoleForm::SetStatus(TVexaServiceStatus Status) {
    // A repeated status adds no second line and leaves a bar switched by ShowProgress or
    // HideProgress as it is.
    if (Status == status_)
        return;
    // Stored first, because UpdateCloseButton reads it.
    status_ = Status;
    gifLoader->setVisible(ShowsServiceProgress(Status));
    UpdateCloseButton();
    AddInfo(ServiceStatusLine(Status));
}

void TVSCUConsoleForm::SetOnCancel(std::function<void()> Cancel) {
    onCancel_ = std::move(Cancel);
    // The handler may arrive or go in the middle of a request, so the button is worked out again
    // here as well.
    UpdateCloseButton();
}

void TVSCUConsoleForm::UpdateCloseButton() {
    const bool busy = IsBusyServiceStatus(status_);
    // For vsSending without a handler the button is disabled; with one it is enabled and reads
    // "取消". For vsSuccess it is enabled and reads "关闭" in both cases.
    btnClose->setEnabled(!busy || onCancel_);
    btnClose->setText(busy && onCancel_ ? QStringLiteral("取消") : QStringLiteral("关闭"));
}

std::string TVSCUConsoleForm::Info() const {
    return memoInfo->toPlainText().toStdString();
}

void TVSCUConsoleForm::btnCloseClick() {
    done(IsBusyServiceStatus(status_) ? mrCancel : mrOk);
}

bool TVSCUConsoleForm::FormCloseQuery() {
    if (IsBusyServiceStatus(status_) && onCancel_) {
        // The handler may replace itself; it runs from a copy.
        const std::function<void()> cancel = onCancel_;
        cancel();
    }
    // Read again after the handler: if that moved the status to one that is not busy, the window
    // may close now. Otherwise it stays open, and the next attempt to close runs the handler
    // again.
    return !IsBusyServiceStatus(status_);
}

} // namespace vexa
