/*
 * Shows the filling-in guide of a report form in a modal dialog, with a second tab for a web
 * consultation page. ShowVexaFormGuide is the way in: it reuses one shared window, loads Entries
 * when the form or its sheets change, picks a tree item and runs the dialog. Data flows from
 * Entries to the tree, from the chosen tree item to the title list, and from the chosen title to
 * the content box. A search fills the same title list from the same Entries. The web view is
 * created when the dialog is first shown with a host configured.
 */
#include "workspace/FormVexaGuide.h"

#include "core/globals/unitVexaSystem.h"
#include "core/windows/formVexaCustom.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/webview/WebView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vexa {

// The shared window that ShowVexaFormGuide reuses; the destructor sets it back to null.
TFrmVexaFormGuide* FrmVexaFormGuide = nullptr;
// Optional hook, called when the guide is filled and just before exec blocks.
std::function<void(TFrmVexaFormGuide&)> TFrmVexaFormGuide::OnShowing;

namespace {

// Path and query are separate because QUrl takes them separately; a "?" inside setPath would be
// escaped as part of the path.
constexpr const char* ConsultationPath =
    "/webroot/jsp/portal/others/interaction/consultation/zxzxmanager.jsp";
constexpr const char* ConsultationQuery =
    "siteName=kv&styleName=yellow&childEncode=001001012010001&INFO_SESSION=sj";

QFont Song(int pixels) {
    QFont font(QStringLiteral("宋体"));
    // A size in pixels, unlike one in points, does not depend on the screen's DPI.
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TFrmVexaFormGuide::TFrmVexaFormGuide(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("FrmVexaFormGuide"));
    setWindowTitle(QStringLiteral("填表指南"));
    // Sets the complete list of flags, so a title bar button not named here, such as minimise, is
    // not asked for.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(Song(12));
    resize(651, 511);

    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    tabFormGuide = new QWidget(pgcMain);
    tabFormGuide->setObjectName(QStringLiteral("tabFormGuide"));
    tab = new QWidget(pgcMain);
    tab->setObjectName(QStringLiteral("tab"));
    pgcMain->addTab(tabFormGuide, QStringLiteral("填表指南"));
    pgcMain->addTab(tab, QStringLiteral("在线咨询"));

    auto* items = new QGroupBox(QStringLiteral("报表项目"), tabFormGuide);
    TvForms = new QTreeWidget(items);
    TvForms->setObjectName(QStringLiteral("TvForms"));
    TvForms->setHeaderHidden(true);
    (new QVBoxLayout(items))->addWidget(TvForms);

    auto* search = new QGroupBox(QStringLiteral("搜索"), tabFormGuide);
    EdText = new QLineEdit(search);
    EdText->setObjectName(QStringLiteral("EdText"));
    BtnSearch = new QPushButton(QStringLiteral("搜索"), search);
    BtnSearch->setObjectName(QStringLiteral("BtnSearch"));
    auto* searchRow = new QHBoxLayout(search);
    searchRow->addWidget(new QLabel(QStringLiteral("关键字："), search));
    searchRow->addWidget(EdText, 1);
    searchRow->addWidget(BtnSearch);

    lvGuideList = new QTreeWidget(tabFormGuide);
    lvGuideList->setObjectName(QStringLiteral("lvGuideList"));
    lvGuideList->setRootIsDecorated(false);
    lvGuideList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvGuideList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The engine's rows hold the category before the title.
    lvGuideList->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("表单"),
                                  QStringLiteral("项目"), QStringLiteral("类别"),
                                  QStringLiteral("标题")});
    lvGuideList->setColumnWidth(0, 40);
    // The form and item columns get a width of 1 instead of being left out, so that the texts of a
    // row keep their column numbers.
    lvGuideList->setColumnWidth(1, 1);
    lvGuideList->setColumnWidth(2, 1);
    lvGuideList->setColumnWidth(3, 150);
    // The title column takes the width that is left, so the separate rule for stretching the last
    // section is turned off below.
    lvGuideList->header()->setSectionResizeMode(4, QHeaderView::Stretch);
    lvGuideList->header()->setStretchLastSection(false);

    mmContent = new QPlainTextEdit(tabFormGuide);
    mmContent->setObjectName(QStringLiteral("mmContent"));
    mmContent->setReadOnly(true);
    mmContent->setFont(Song(14));
    mmContent->setContextMenuPolicy(Qt::NoContextMenu); // its pop-up menu is empty
    cxMemo2 = new QPlainTextEdit(tabFormGuide);
    cxMemo2->setObjectName(QStringLiteral("cxMemo2"));
    cxMemo2->setMaximumHeight(60);
    cxButton1 = new QPushButton(QStringLiteral("提交"), tabFormGuide);
    // The text needs a link with an href, even a bare "#", for linkActivated to fire; the handler
    // below then switches to the consultation tab.
    lblRelatedDiscuss = new QLabel(
        QStringLiteral("<a href=\"#\" style=\"color:blue\">查看相关讨论</a>"), tabFormGuide);
    lblRelatedDiscuss->setObjectName(QStringLiteral("lblRelatedDiscuss"));

    auto* right = new QVBoxLayout;
    right->addWidget(search);
    right->addWidget(lvGuideList, 2);
    auto* contentHead = new QHBoxLayout;
    contentHead->addWidget(new QLabel(QStringLiteral("内容："), tabFormGuide));
    contentHead->addStretch(1);
    contentHead->addWidget(lblRelatedDiscuss);
    right->addLayout(contentHead);
    right->addWidget(mmContent, 3);
    right->addWidget(new QLabel(QStringLiteral("参与讨论："), tabFormGuide));
    auto* discuss = new QHBoxLayout;
    discuss->addWidget(cxMemo2, 1);
    discuss->addWidget(cxButton1, 0, Qt::AlignBottom);
    right->addLayout(discuss);
    auto* guide = new QHBoxLayout(tabFormGuide);
    guide->addWidget(items, 2);
    guide->addLayout(right, 5);

    // An empty host for the web view. Its layout is created here because OpenConsultation adds the
    // view to it later.
    WebBrowser1 = new QWidget(tab);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    auto* web = new QVBoxLayout(tab);
    web->setContentsMargins(0, 0, 0, 0);
    web->addWidget(WebBrowser1);
    (new QVBoxLayout(WebBrowser1))->setContentsMargins(0, 0, 0, 0);

    (new QVBoxLayout(this))->addWidget(pgcMain);

    // Sends each handler through RunUIHandler. The lambda holds its own copy of the handler, which
    // therefore outlives this constructor, and takes no arguments, so Qt drops those of the
    // signal.
    auto run = [this](auto* sender, auto signal, std::function<void()> handler) {
        connect(sender, signal, this, [this, handler] { RunUIHandler(handler, this); });
    };
    run(TvForms, &QTreeWidget::itemClicked, [this] { TvFormsClick(); });
    // The selection signal also covers moves by keyboard, which a click signal would miss.
    run(lvGuideList, &QTreeWidget::itemSelectionChanged, [this] { lvGuideListSelectItem(); });
    run(BtnSearch, &QPushButton::clicked, [this] { BtnSearchClick(); });
    run(EdText, &QLineEdit::returnPressed, [this] { BtnSearchClick(); });
    connect(lblRelatedDiscuss, &QLabel::linkActivated, this,
            [this] { pgcMain->setCurrentWidget(tab); });
}

TFrmVexaFormGuide::~TFrmVexaFormGuide() {
    // Clears the shared pointer only if it points to this window; destroying another instance
    // leaves it alone.
    if (FrmVexaFormGuide == this)
        FrmVexaFormGuide = nullptr;
}

void TFrmVexaFormGuide::ShowVexaFormGuide(const std::string& FormTypeName, int SheetIndex,
                                          const std::string& CellText,
                                          const std::string& SheetIndexes) {
    // The pointer is dereferenced on the next line, so this call has to leave a window in it.
    SharedApplicationWindow(FrmVexaFormGuide);
    TFrmVexaFormGuide& guide = *FrmVexaFormGuide;
    guide.ClearForm();
    // Opening the same form with the same sheets again keeps Entries and the tree; a change in
    // either one reloads both.
    if (FormTypeName != guide.FormTypeName || SheetIndexes != guide.SheetIndexes) {
        guide.FormTypeName = FormTypeName;
        guide.SheetIndexes = SheetIndexes;
        guide.InitListByFormName(FormTypeName, SheetIndexes);
    }
    // A negative index means that no cell is given, so the first item is chosen; 0 is already a
    // valid sheet.
    if (SheetIndex < 0)
        guide.SetValueToControl();
    else
        guide.SetValueToControlByCell(SheetIndex, CellText);
    if (OnShowing)
        OnShowing(guide);
    // Blocks until the dialog is closed, so all filling has to come before it.
    guide.exec();
}

// Leaves the tree and Entries alone, since ShowVexaFormGuide may reuse them for the same form.
void TFrmVexaFormGuide::ClearForm() {
    EdText->clear();
    lvGuideList->clear();
    mmContent->clear();
    cxMemo2->clear();
}

// The tree is filled from references to Entries, so the two are rebuilt together.
void TFrmVexaFormGuide::InitListByFormName(const std::string& Name, const std::string& Sheets) {
    Entries.clear();
    GetFormReference(Name, Entries, Sheets);
    GetFormDataToTree(*TvForms, FormReferenceRefs(Entries));
}

void TFrmVexaFormGuide::SetValueToControl() {
    // The entries sit below the top-level items, so the first child is taken. With an empty tree
    // or an empty first group nothing is selected.
    QTreeWidgetItem* first = TvForms->topLevelItem(0);
    if (!first || first->childCount() == 0)
        return;
    TvForms->setCurrentItem(first->child(0));
    // setCurrentItem does not emit itemClicked, so the handler is called directly to fill the
    // title list.
    TvFormsClick();
}

void TFrmVexaFormGuide::SetValueToControlByCell(int SheetIndex, const std::string& CellText) {
    // TvFormsClick reads the tree's current item, so the search must have moved it to the match.
    // Without a match the title list stays empty, as ClearForm left it.
    if (GotoFormItemDataByCell(SheetIndex, CellText, *TvForms))
        TvFormsClick();
}

void TFrmVexaFormGuide::TvFormsClick() {
    const QTreeWidgetItem* node = TvForms->currentItem();
    // Top-level items only group the entries; a click on one keeps the titles shown so far.
    if (!node || !node->parent())
        return;
    if (const TVexaFormReference* entry = FormReferenceOf(node))
        GetFormTitleDataToLvTitle(*lvGuideList, *entry, FormReferenceRefs(Entries));
}

void TFrmVexaFormGuide::lvGuideListSelectItem() {
    const TVexaFormReference* entry = FormReferenceOf(lvGuideList->currentItem());
    // With no entry behind the current row, the content is emptied instead of keeping the previous
    // text.
    mmContent->setPlainText(entry ? qtui::QText(GetContentByDataObj(*entry)) : QString());
}

void TFrmVexaFormGuide::BtnSearchClick() {
    const std::string keyword = rtl::Trim(EdText->text().toStdString());
    // A blank keyword leaves the title list as it is instead of matching everything.
    if (keyword.empty())
        return;
    TVexaFormReferenceRefs found;
    // Searches the entries loaded for the current form and sheets, whatever tree item is selected.
    QueryFormReferenceByCondition(keyword, FormReferenceRefs(Entries), found);
    GetSearchDataToLvTitle(found, *lvGuideList);
}

void TFrmVexaFormGuide::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // The window is reused, so it may still be on the consultation tab from the last time.
    pgcMain->setCurrentIndex(0);
    OpenConsultation();
}

void TFrmVexaFormGuide::OpenConsultation() {
    const std::string host =
        VexaSystemConfig ? VexaSystemConfig->GetGlobalValue(ConsultationHostKey) : "";
    // Without a system configuration or a host value no view is created and nothing is loaded.
    if (host.empty())
        return;
    try {
        // The view is created once and kept; later shows only navigate it again.
        if (!view_) {
            view_ = web::CreateWebView(WebBrowser1);
            WebBrowser1->layout()->addWidget(view_.get());
        }
        // The host is parsed as part of a whole URL, so the setting may include a port; path and
        // query are set afterwards.
        QUrl url(QStringLiteral("https://") + qtui::QText(host));
        url.setPath(QString::fromUtf8(ConsultationPath));
        url.setQuery(QString::fromUtf8(ConsultationQuery));
        view_->Navigate(url, std::nullopt, {});
    } catch (const std::exception&) {
        // Also reached when navigation raises. With view_ empty again, the next show makes a new
        // attempt.
        view_.reset(); // without the browser library the tab stays empty
    }
}

} // namespace vexa
