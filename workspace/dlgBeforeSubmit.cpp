/*
 * Collects a report file's path, an institution code and a report number in three boxes that the
 * caller reads after the dialog closes. The path comes from the file picker, the other two are
 * typed, and none of them is checked here.
 */
#include "workspace/dlgBeforeSubmit.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace vexa {

TBeforeSubmitDlg::TBeforeSubmitDlg(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setObjectName(QStringLiteral("BeforeSubmitDlg"));
    setWindowTitle(QStringLiteral("请输入信息"));
    edtJdbg = new QLineEdit(DialogClient());
    edtJdbg->setObjectName(QStringLiteral("edtJdbg"));
    edtJdbg->setReadOnly(true);
    // The text has to contain an anchor, because QLabel emits linkActivated only for a link. The
    // "#" target is just a placeholder that the handler ignores.
    lblChooseFile = new QLabel(QStringLiteral("<a href=\"#\">选择文件</a>"), DialogClient());
    lblChooseFile->setObjectName(QStringLiteral("lblChooseFile"));
    editJgdm = new QLineEdit(DialogClient());
    editJgdm->setObjectName(QStringLiteral("editJgdm"));
    editBgbh = new QLineEdit(DialogClient());
    editBgbh->setObjectName(QStringLiteral("editBgbh"));
    auto* report = new QHBoxLayout;
    report->addWidget(edtJdbg, 1);
    report->addWidget(lblChooseFile);
    auto* form = new QFormLayout(DialogClient());
    form->addRow(QStringLiteral("鉴定报告"), report);
    form->addRow(QStringLiteral("机构代码"), editJgdm);
    form->addRow(QStringLiteral("报告编号"), editBgbh);
    connect(lblChooseFile, &QLabel::linkActivated, this, [this] { lblChooseFileClick(); });
    SetClientSize(420, 150);
}

void TBeforeSubmitDlg::lblChooseFileClick() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择文件"));
    // A cancelled picker returns an empty string, so the path chosen earlier is kept.
    if (!file.isEmpty())
        edtJdbg->setText(file);
}

} // namespace vexa
