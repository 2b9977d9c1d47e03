/*
 * Builds a scrolling bar of collapsible groups and translates mouse positions into module and
 * category indexes. Items and groups carry their index as a dynamic widget property, and hit tests
 * climb from the widget under the pointer until they find it. Item clicks travel as signals from
 * the button through the group to the bar, while context menus and file drops are resolved by
 * position. The UI item classes at the end forward visibility, enabling and captions to widgets
 * that may already be gone.
 */
#include "shell/unitNavBar.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace vexa {
namespace {

const char* const HighlightedProperty = "vexaHighlighted";
const char* const ModuleProperty = "vexaModuleIndex";
const char* const CategoryProperty = "vexaCategoryIndex";

// Climbs from Widget through its parents to the first one carrying the property. A group header
// has no module index but sits inside a group, so it gives -1 for the module and the group's index
// for the category. A null Widget gives -1.
int IndexProperty(const QWidget* Widget, const char* Name) {
    for (; Widget != nullptr; Widget = Widget->parentWidget()) {
        const QVariant value = Widget->property(Name);
        if (value.isValid())
            return value.toInt();
    }
    return -1;
}

std::vector<std::string> LocalFiles(const QMimeData* Data) {
    std::vector<std::string> files;
    if (Data == nullptr)
        return files;
    // Remote URLs are skipped, and each local path is cut to its first 255 characters.
    for (const QUrl& url : Data->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().left(255).toStdString());
    return files;
}

} // namespace

void SetItemHighlighted(QToolButton& Item, bool Highlighted) {
    Item.setProperty(HighlightedProperty, Highlighted);
    QFont font = Item.font();
    font.setBold(Highlighted);
    if (Highlighted)
        font.setPointSize(10);
    else
        font = QFont();
    // When highlighting is off, font has been replaced by a default QFont, which also drops the
    // bold flag set above.
    Item.setFont(font);
    Item.setStyleSheet(Highlighted ? QStringLiteral("color: rgb(88, 138, 223);") : QString());
}

bool ItemIsHighlighted(const QToolButton& Item) {
    return Item.property(HighlightedProperty).toBool();
}

TNavGroup::TNavGroup(int CategoryIndex, const QString& Caption, QWidget* Parent)
    : QWidget(Parent), categoryIndex_(CategoryIndex) {
    // Set on the group itself, so its header, body and items all resolve to this category.
    setProperty(CategoryProperty, CategoryIndex);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    header_ = new QToolButton(this);
    header_->setObjectName(QStringLiteral("navGroupHeader"));
    header_->setText(Caption);
    header_->setCheckable(true);
    // Checked before toggled is connected below, because SetExpanded uses body_, which does not
    // exist yet.
    header_->setChecked(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::DownArrow);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setAutoRaise(true);
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    layout->addWidget(header_);
    body_ = new QWidget(this);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(12, 2, 4, 2);
    bodyLayout_->setSpacing(1);
    layout->addWidget(body_);
    // SetExpanded calls setChecked itself, but toggled fires only on a change, so the nested call
    // ends there.
    connect(header_, &QToolButton::toggled, this, [this](bool on) { SetExpanded(on); });
}

QToolButton* TNavGroup::AddItem(int ModuleIndex, const QString& Caption, const QString& Hint,
                                const QIcon& Icon, bool LargeImage) {
    auto* item = new QToolButton(body_);
    item->setProperty(ModuleProperty, ModuleIndex);
    item->setText(Caption);
    item->setToolTip(Hint);
    item->setIcon(Icon);
    item->setIconSize(LargeImage ? QSize(32, 32) : QSize(16, 16));
    item->setToolButtonStyle(LargeImage ? Qt::ToolButtonTextUnderIcon
                                        : Qt::ToolButtonTextBesideIcon);
    item->setAutoRaise(true);
    item->setCursor(Qt::PointingHandCursor);
    bodyLayout_->addWidget(item, 0, Qt::AlignLeft);
    items_.push_back(item);
    connect(item, &QToolButton::clicked, this,
            [this, ModuleIndex] { emit ItemClicked(ModuleIndex); });
    return item;
}

int TNavGroup::VisibleItemCount() const {
    int count = 0;
    // isVisibleTo ignores whether the body is shown, so the items of a folded group still count
    // unless hidden individually.
    for (const QToolButton* item : items_)
        count += item->isVisibleTo(body_) ? 1 : 0;
    return count;
}

void TNavGroup::SetExpanded(bool Expanded) {
    // A disabled header turns a request to expand into a fold, which keeps non-expandable groups
    // closed whoever asks.
    const bool expanded = Expanded && header_->isEnabled();
    header_->setChecked(expanded);
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    body_->setVisible(expanded);
}

bool TNavGroup::Expanded() const {
    return header_->isChecked();
}

// Enabling only unlocks the header; the group stays folded until something expands it.
void TNavGroup::SetExpandable(bool Expandable) {
    header_->setEnabled(Expandable);
    if (!Expandable)
        SetExpanded(false);
}

// Without a caption there is nothing to click, so the body is forced open. Showing the caption
// again leaves the body as it is.
void TNavGroup::SetShowCaption(bool Show) {
    header_->setVisible(Show);
    if (!Show)
        body_->setVisible(true);
}

TNavBar::TNavBar(int CategoryIndex, QWidget* Parent)
    : QScrollArea(Parent), categoryIndex_(CategoryIndex) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget at the end of the constructor takes ownership.
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("navBarContent"));
    content_->setAutoFillBackground(true);
    QPalette white = content_->palette();
    white.setColor(QPalette::Window, Qt::white);
    content_->setPalette(white);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(2, 2, 2, 2);
    layout_->setSpacing(2);
    // The stretch stays the last layout entry and pushes the groups to the top.
    layout_->addStretch(1);
    setWidget(content_);
}

TNavGroup* TNavBar::AddGroup(int CategoryIndex, const QString& Caption, const QString& Hint) {
    auto* group = new TNavGroup(CategoryIndex, Caption, content_);
    group->Header()->setToolTip(Hint);
    // Inserts just before the stretch: with two groups present the count is 3, so the new one goes
    // in at index 2.
    layout_->insertWidget(layout_->count() - 1, group);
    groups_.push_back(group);
    connect(group, &TNavGroup::ItemClicked, this, &TNavBar::ItemClicked);
    return group;
}

void TNavBar::SetActiveGroup(TNavGroup* Group) {
    if (Group == nullptr)
        return;
    // Expanded first, so that scrolling aims at a group already asked to open. A non-expandable
    // group stays folded but is still scrolled to.
    Group->SetExpanded(true);
    ensureWidgetVisible(Group);
}

// Returns the first match, or nullptr when no group has the category.
TNavGroup* TNavBar::GroupOfCategory(int CategoryIndex) const {
    for (TNavGroup* group : groups_)
        if (group->CategoryIndex() == CategoryIndex)
            return group;
    return nullptr;
}

// Mapping into content_ accounts for the scroll offset. Where no child lies under the point,
// childAt gives null and the result is -1.
int TNavBar::ModuleAt(const QPoint& ViewportPoint) const {
    return IndexProperty(content_->childAt(content_->mapFrom(viewport(), ViewportPoint)),
                         ModuleProperty);
}

int TNavBar::CategoryAt(const QPoint& ViewportPoint) const {
    return IndexProperty(content_->childAt(content_->mapFrom(viewport(), ViewportPoint)),
                         CategoryProperty);
}

void TNavBar::SetAcceptFiles(bool Accept) {
    setAcceptDrops(Accept);
}

void TNavBar::contextMenuEvent(QContextMenuEvent* Event) {
    const QPoint point = viewport()->mapFrom(this, Event->pos());
    // Emitted even when both indexes are -1, so a click on empty space still reaches the receiver.
    emit ContextRequested(ModuleAt(point), CategoryAt(point), Event->globalPos());
}

void TNavBar::dragEnterEvent(QDragEnterEvent* Event) {
    // Drags without URLs are not accepted on entry.
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TNavBar::dragMoveEvent(QDragMoveEvent* Event) {
    // Accepted everywhere over the bar; whether a group was hit is settled in dropEvent.
    Event->acceptProposedAction();
}

void TNavBar::dropEvent(QDropEvent* Event) {
    const QPoint point = viewport()->mapFrom(this, Event->position().toPoint());
    const int category = CategoryAt(point);
    const std::vector<std::string> files = LocalFiles(Event->mimeData());
    Event->acceptProposedAction();
    // Nothing is emitted for a drop outside the groups or one that holds no local files.
    if (category >= 0 && !files.empty())
        emit FilesDropped(category, files);
}

// button_ is a QPointer that turns null when the button is destroyed, so a late call does nothing.
// The other UI items rely on the same check.
void TButtonUIItem::SetVisible(bool Visible) {
    if (button_)
        button_->setVisible(Visible);
}

void TButtonUIItem::SetEnabled(bool Enabled) {
    if (button_)
        button_->setEnabled(Enabled);
}

void TButtonUIItem::SetCaption(const std::string& Caption) {
    if (button_)
        button_->setText(QString::fromStdString(Caption));
}

void TGroupUIItem::SetVisible(bool Visible) {
    // A group without links stays hidden whatever its category's filter says.
    if (group_)
        group_->setVisible(Visible && !group_->Items().empty());
}

// Disabling a group folds it and locks its header, rather than greying out its items one by one.
void TGroupUIItem::SetEnabled(bool Enabled) {
    if (group_)
        group_->SetExpandable(Enabled);
}

void TGroupUIItem::SetCaption(const std::string& Caption) {
    if (group_)
        group_->Header()->setText(QString::fromStdString(Caption));
}

void TActionUIItem::SetVisible(bool Visible) {
    // Hiding the action hides it in every menu and tool bar that contains it.
    if (action_)
        action_->setVisible(Visible);
}

void TActionUIItem::SetEnabled(bool Enabled) {
    if (action_)
        action_->setEnabled(Enabled);
}

void TActionUIItem::SetCaption(const std::string& Caption) {
    if (action_)
        action_->setText(QString::fromStdString(Caption));
}

} // namespace vexa
