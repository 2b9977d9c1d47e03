// The dialog that asks for the report data before a submission: the appraisal report file, the
// institution's code and the report number.
#pragma once

#include "core/windows/dlgVexaCustom.h"

class QLabel;
class QLineEdit;

namespace vexa {

// "请输入信息".
class TBeforeSubmitDlg : public TVexaCustomDialog {
    Q_OBJECT
public:
    explicit TBeforeSubmitDlg(QWidget* Owner = nullptr);

    // "选择文件": the chosen file's name into the report box.
    void lblChooseFileClick();

    QLineEdit* edtJdbg; // "鉴定报告", read-only
    QLabel* lblChooseFile;
    QLineEdit* editJgdm; // "机构代码"
    QLineEdit* editBgbh; // "报告编号"
};

} // namespace vexa
