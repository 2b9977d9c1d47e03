/*
 * Asks a user without accounts to pick one of four next steps and returns the pick as a number.
 * The radio buttons carry their position in Options as their group id, so Query can hand back the
 * checked id directly. Callers therefore depend on the order of the texts.
 */
#include "workspace/dlgAccountQuestion.h"

#include "core/windows/unitVexaCommon.h"
#include "engine/ToolWindowButtons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vexa {

namespace {

// The index of a text is the answer Query returns, so reordering changes what callers receive.
// CancelledOption has to stay the index of the third text.
constexpr const char* Options[] = {"现在创建企业帐号", "暂时不创建企业帐号，先登录系统",
                                   "取消操作，暂时不登录系统",
                                   "我不需要企业帐号，以后不需要提醒我"};
// The answer of a cancelled dialog: do not log in now.
constexpr int CancelledOption = 2;

} // namespace

TAccountQuestionDialog::TAccountQuestionDialog(QWidget* Owner) : TVexaCustomForm(Owner) {
    setObjectName(QStringLiteral("AccountQuestionDialog"));
    setWindowTitle(QStringLiteral("系统信息提醒"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    UseDialogBorder();
    auto* text = new QLabel(
        QStringLiteral(
            "尊敬的用户，您还没有创建任何企业帐号，这会导致您登录进本系统之后无法进行网上办"
            "税。如果您需要进行网上办税，建议您首先创建企业帐号，您也可以选择其他操作："),
        this);
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    rbOptions = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(Options[i]), this);
        rbOptions->addButton(option, i);
        layout->addWidget(option);
    }
    // One option is checked from the start, so checkedId has a valid answer even if the user only
    // presses OK.
    rbOptions->button(0)->setChecked(true);
    const TOkCancelButtons buttons = OkCancelButtons(this);
    layout->addLayout(buttons.Row);
    connect(buttons.OK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(buttons.Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    SetClientSize(460, 230);
}

// Any result other than mrOk counts as option 2, the same answer as choosing the third option and
// pressing OK.
int TAccountQuestionDialog::Query() {
    return ShowModal() == mrOk ? rbOptions->checkedId() : CancelledOption;
}

} // namespace vexa
