/*
 * Tells the user how far the download of update packages has got, in a small window of fixed size.
 * Progress comes in through WMUPDATESTS, which rewrites both labels and decides from the two
 * counts whether the window and its busy bar appear. The button and the window's close box only
 * hide it, so a later progress call can show the same object again.
 */
#include "update/package/formUpdateStatus.h"
#include "platform/qtui/QtText.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa {

// Becomes null by itself when the window is destroyed, for instance together with its owner, so
// users can test it before a call.
QPointer<TUpdateStatusForm> UpdateStatusForm;

namespace {

constexpr const char* Downloading = "系统正在下载更新程序...";

} // namespace

TUpdateStatusForm::TUpdateStatusForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setObjectName("UpdateStatusForm");
    setWindowTitle("自动更新");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(264, 133);
    // The stretched background picture: a soft vertical wash.
    setStyleSheet("TUpdateStatusForm { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                  "stop:0 #f4f8fd, stop:1 #d9e6f5); }");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);
    lblStatusMsg1 = new QLabel(Downloading, this);
    lblStatusMsg1->setObjectName("lblStatusMsg1");
    lblStatusMsg1->setAlignment(Qt::AlignCenter);
    lblStatusMsg2 = new QLabel("已下载0个文件, 还剩0个文件.", this);
    lblStatusMsg2->setObjectName("lblStatusMsg2");
    lblStatusMsg2->setAlignment(Qt::AlignCenter);
    lblStatusMsg2->setWordWrap(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, 0); // a waiting animation
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(12);
    ProgressBar->hide();
    btnHide = new QPushButton("关闭窗口", this);
    btnHide->setObjectName("btnHide");
    layout->addWidget(lblStatusMsg1);
    layout->addWidget(lblStatusMsg2, 1);
    layout->addWidget(ProgressBar);
    layout->addWidget(btnHide, 0, Qt::AlignHCenter);
    connect(btnHide, &QPushButton::clicked, this, [this] { btnHideClick(); });
}

void TUpdateStatusForm::WMUPDATESTS(int Done, int Total) {
    lblStatusMsg1->setText(Downloading);
    lblStatusMsg2->setText(qtui::QText("已下载" + std::to_string(Done) + "个文件, 还剩" +
                                       std::to_string(Total - Done) + "个文件"));
    // With a total of 5, the call for 0 shows the window, 1 to 4 change only the text, so a window
    // the user has hidden stays hidden, and 5 brings it back with the final message.
    if (Done == 0) {
        show();
        ProgressBar->show();
    } else if (Done == Total) {
        ProgressBar->hide();
        lblStatusMsg1->setText(
            qtui::QText("系统已经成功下载" + std::to_string(Total) + "个升级包"));
        lblStatusMsg2->setText(
            "升级包将在下次启动的时候自动安装，建议您现在重新启动软件以便安装更新。");
        show();
    }
}

void TUpdateStatusForm::btnHideClick() {
    hide();
}

void TUpdateStatusForm::closeEvent(QCloseEvent* Event) {
    // An accepted close event would let Qt go on closing the window.
    Event->ignore();
    hide();
}

} // namespace vexa
