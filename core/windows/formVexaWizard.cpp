/*
 * Runs a wizard whose pages are switched in or out by PageStates, where 1 means in use.
 * ShowWizardForm calls InitWizard, settles the first page and starts the modal loop. Next and
 * Previous look for the nearest page in use and move through SetActivePageIndex, which asks
 * LeavePage and EnterPage before it switches. On the last page in use, Next finishes instead, by
 * way of CheckCompleteStep and CompleteWizard. The hooks as written here return true and so refuse
 * nothing.
 */
#include "core/windows/formVexaWizard.h"

#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitVexaCommon.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vexa {

namespace {

QPushButton* WizardButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(75, 25);
    // Keeps Enter on the default button, btnNext, even while Previous or Cancel has the focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TVexaWizrdForm::TVexaWizrdForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    UseDialogBorder();

    imgWizard = new QLabel(this);
    imgWizard->setObjectName(QStringLiteral("imgWizard"));
    imgWizard->setFixedWidth(140);
    imgWizard->setStyleSheet(
        QStringLiteral("#imgWizard { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                       "stop:0 rgb(88, 138, 223), stop:1 rgb(196, 214, 245)); }"));

    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pagesMain = new QStackedWidget(pnlClient);
    pagesMain->setObjectName(QStringLiteral("pagesMain"));

    // Made without a parent; pagesMain takes ownership when the page is added to it below.
    sheetStartup = new QWidget;
    sheetStartup->setObjectName(QStringLiteral("sheetStartup"));
    sheetStartup->setWindowTitle(QStringLiteral("欢迎使用向导"));
    lblStartupWelcome = new QLabel(QStringLiteral("欢迎使用向导！"), sheetStartup);
    lblStartupWelcome->setObjectName(QStringLiteral("lblStartupWelcome"));
    QFont welcomeFont = lblStartupWelcome->font();
    welcomeFont.setPixelSize(18);
    welcomeFont.setBold(true);
    lblStartupWelcome->setFont(welcomeFont);
    lblStartupWelcome->setWordWrap(true);
    lblStartupNote = new QLabel(
        QStringLiteral("这个简洁方便的设计能够帮助您快速完成特定的任务，复杂的任务被分解成若干"
                       "步骤，您只需要按照屏幕提示一步步操作即可。请点击“下一步”继续。"),
        sheetStartup);
    lblStartupNote->setObjectName(QStringLiteral("lblStartupNote"));
    lblStartupNote->setWordWrap(true);
    chkSkipWelcome = new QCheckBox(QStringLiteral("跳过此页"), sheetStartup);
    chkSkipWelcome->setObjectName(QStringLiteral("chkSkipWelcome"));
    chkSkipWelcome->setVisible(false);
    auto* startup = new QVBoxLayout(sheetStartup);
    startup->setContentsMargins(24, 24, 24, 12);
    startup->setSpacing(18);
    startup->addWidget(lblStartupWelcome);
    startup->addWidget(lblStartupNote);
    startup->addStretch();
    startup->addWidget(chkSkipWelcome);
    // The first page added gets index 0, so PageStates[0] belongs to the welcome page and pages
    // from AddPage start at 1.
    pagesMain->addWidget(sheetStartup);

    bvlButtons = new QFrame(pnlClient);
    bvlButtons->setObjectName(QStringLiteral("bvlButtons"));
    bvlButtons->setFrameShape(QFrame::HLine);
    bvlButtons->setFrameShadow(QFrame::Sunken);
    btnPrev = WizardButton("btnPrev", "上一步", pnlClient);
    btnNext = WizardButton("btnNext", "下一步", pnlClient);
    btnNext->setDefault(true);
    btnCancel = WizardButton("btnCancel", "取消", pnlClient);
    // Has no parent yet: addLayout below places it in the layout of pnlClient, which then owns it.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 8, 12, 9);
    buttons->addStretch();
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    auto* client = new QVBoxLayout(pnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    client->addWidget(pagesMain, 1);
    client->addWidget(bvlButtons);
    client->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(imgWizard);
    // Takes the width the picture leaves: 591 - 140 = 451 at the initial size.
    layout->addWidget(pnlClient, 1);

    connect(btnNext, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnNextClick(); }, this); });
    connect(btnPrev, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnPrevClick(); }, this); });
    connect(btnCancel, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnCancelClick(); }, this); });

    // An empty setting would leave the welcome page without its heading.
    const std::string memo = VexaSystemConfig->UIWizardMemo();
    if (!memo.empty())
        lblStartupWelcome->setText(QString::fromStdString(memo));
    SetClientSize(591, 388);
}

int TVexaWizrdForm::ShowWizardForm() {
    // Clears the result of an earlier run, so that the mrOk test below sees only what this run
    // did.
    setResult(mrNone);
    InitWizard();
    // PageStates is read only after InitWizard, which can therefore still fill it. With no states
    // there is nothing to show: the wizard completes at once without a window.
    if (PageStates.empty())
        return CompleteWizard() ? mrOk : mrNone;
    // Goes to pagesMain directly, so LeavePage and EnterPage are not asked for the welcome page at
    // the start.
    pagesMain->setCurrentIndex(0);
    SetPageButtons(0);
    try {
        // Skips an unused welcome page as if Next had been pressed: states {0, 1, 1} open on page
        // 1, after LeavePage(0) and EnterPage(1). With {0, 0} that press completes the wizard,
        // hence the mrOk test before exec would show a finished one.
        if (!PageInUse(0))
            btnNextClick();
        if (result() == mrOk)
            return mrOk;
        return exec();
    } catch (const std::exception&) {
        // Covers the first step and the modal loop; an exception from InitWizard, called before
        // the try, reaches the caller.
        return mrNone;
    }
}

bool TVexaWizrdForm::InitWizard() {
    return true;
}

bool TVexaWizrdForm::LeavePage(int) {
    return true;
}

bool TVexaWizrdForm::EnterPage(int) {
    return true;
}

bool TVexaWizrdForm::CompleteWizard() {
    return true;
}

bool TVexaWizrdForm::CheckCompleteStep(int) {
    return true;
}

// Checks the index against both the pages and PageStates, so a page without a state counts as
// skipped, as does a state other than 1. With four pages and {1, 0, 1}, pages 0 and 2 are in use,
// 1 and 3 are not.
bool TVexaWizrdForm::PageInUse(int PageIndex) const {
    return PageIndex >= 0 && PageIndex < PageCount() &&
           PageIndex < static_cast<int>(PageStates.size()) &&
           PageStates[static_cast<std::size_t>(PageIndex)] == 1;
}

// Looks only at later pages, not at the state of PageIndex itself: with {1, 0, 1, 0}, page 0 is
// not the last step but page 2 is.
bool TVexaWizrdForm::IsCompleteStep(int PageIndex) const {
    if (PageIndex < 0 || PageIndex >= PageCount())
        return false;
    for (int later = PageIndex + 1; later < PageCount(); ++later)
        if (PageInUse(later))
            return false;
    return true;
}

// Previous is enabled only when an earlier page is in use; with {0, 1, 1} it is off on page 1 and
// on for page 2. The buttons are worked out on a page switch, so a change to PageStates while a
// page shows needs another call.
void TVexaWizrdForm::SetPageButtons(int PageIndex) {
    btnNext->setText(IsCompleteStep(PageIndex) ? QStringLiteral("完成") : QStringLiteral("下一步"));
    bool earlier = false;
    for (int page = 0; page < PageIndex && !earlier; ++page)
        earlier = PageInUse(page);
    btnPrev->setEnabled(earlier);
}

void TVexaWizrdForm::btnNextClick() {
    const int page = ActivePageIndex();
    if (IsCompleteStep(page)) {
        // The order matters: CompleteWizard runs only once CheckCompleteStep agrees, and a refusal
        // by either leaves the page open.
        if (CheckCompleteStep(page) && CompleteWizard())
            done(mrOk);
        return;
    }
    // Not the last step, so a later page is in use: the move never passes the last page, and
    // the skipped pages between are not entered.
    int target = page + 1;
    // With {1, 0, 0, 1}, Next on page 0 tries 1 and 2 and stops at 3.
    while (!PageInUse(target))
        ++target;
    SetActivePageIndex(target);
}

void TVexaWizrdForm::btnPrevClick() {
    const int page = ActivePageIndex();
    if (page <= 0)
        return;
    int target = page - 1;
    // Stops at 0 without testing that page. The button does not lead to an unused page 0, since
    // SetPageButtons disables it when no earlier page is in use.
    while (target > 0 && !PageInUse(target))
        --target;
    SetActivePageIndex(target);
}

void TVexaWizrdForm::btnCancelClick() {
    done(mrCancel);
}

// LeavePage is asked first, while the old page is still active, and EnterPage only if it agrees.
// When EnterPage refuses, the old page stays, so LeavePage may be asked again for it.
bool TVexaWizrdForm::pagesMainPageChanging(int NewPage) {
    return LeavePage(ActivePageIndex()) && EnterPage(NewPage);
}

// False means that no switch took place, be it for a bad index, the page already showing or a
// refusing hook. PageInUse is not consulted, so choosing a page in use is up to the caller.
bool TVexaWizrdForm::SetActivePageIndex(int NewPage) {
    if (NewPage < 0 || NewPage >= PageCount() || NewPage == ActivePageIndex())
        return false;
    if (!pagesMainPageChanging(NewPage))
        return false;
    pagesMain->setCurrentIndex(NewPage);
    SetPageButtons(NewPage);
    return true;
}

// The stack takes ownership of Page; the index returned is also its position in PageStates.
int TVexaWizrdForm::AddPage(QWidget* Page) {
    return pagesMain->addWidget(Page);
}

int TVexaWizrdForm::PageCount() const {
    return pagesMain->count();
}

int TVexaWizrdForm::ActivePageIndex() const {
    return pagesMain->currentIndex();
}

void TVexaWizrdForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // A click does nothing on a disabled button, so disabling btnCancel blocks a plain Esc as
        // well; the key is consumed either way.
        btnCancel->click();
        return;
    }
    TVexaCustomForm::keyPressEvent(Event);
}

} // namespace vexa
