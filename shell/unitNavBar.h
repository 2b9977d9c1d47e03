// The navigation bar of a category page: collapsible groups (one per navigation category)
// holding one item per module, and the UI items through which the module and category records
// switch what the main window shows for them.
#pragma once

#include "core/domain/unitVexaModule.h"

#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

#include <string>
#include <vector>

class QAction;
class QVBoxLayout;

namespace vexa {

// The font of a highlighted navigation item: red 88, green 138, blue 223, size 10, bold.
void SetItemHighlighted(QToolButton& Item, bool Highlighted);
bool ItemIsHighlighted(const QToolButton& Item);

// One group: a caption button that folds the group and the module items under it.
class TNavGroup : public QWidget {
    Q_OBJECT
public:
    TNavGroup(int CategoryIndex, const QString& Caption, QWidget* Parent = nullptr);

    int CategoryIndex() const { return categoryIndex_; }
    QToolButton* Header() const { return header_; }
    // Adds a module item; its click opens the module.
    QToolButton* AddItem(int ModuleIndex, const QString& Caption, const QString& Hint,
                         const QIcon& Icon, bool LargeImage);
    const std::vector<QToolButton*>& Items() const { return items_; }
    int VisibleItemCount() const;
    void SetExpanded(bool Expanded);
    bool Expanded() const;
    // A group that is not expandable stays folded.
    void SetExpandable(bool Expandable);
    void SetShowCaption(bool Show);

signals:
    void ItemClicked(int ModuleIndex);

private:
    int categoryIndex_;
    QToolButton* header_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    std::vector<QToolButton*> items_;
};

// The bar: groups one under another, scrolled when they do not fit.
class TNavBar : public QScrollArea {
    Q_OBJECT
public:
    explicit TNavBar(int CategoryIndex, QWidget* Parent = nullptr);

    int CategoryIndex() const { return categoryIndex_; }
    TNavGroup* AddGroup(int CategoryIndex, const QString& Caption, const QString& Hint);
    const std::vector<TNavGroup*>& Groups() const { return groups_; }
    // Expands Group and scrolls it into view.
    void SetActiveGroup(TNavGroup* Group);
    TNavGroup* GroupOfCategory(int CategoryIndex) const;
    // The module item (module position) and group (category position) under a point of the
    // bar's viewport; -1 where there is none.
    int ModuleAt(const QPoint& ViewportPoint) const;
    int CategoryAt(const QPoint& ViewportPoint) const;
    void SetAcceptFiles(bool Accept);

signals:
    void ItemClicked(int ModuleIndex);
    // A right click: the module and category under the pointer (-1 for none).
    void ContextRequested(int ModuleIndex, int CategoryIndex, const QPoint& GlobalPos);
    // Files dropped on a group (CategoryIndex -1: on no group).
    void FilesDropped(int CategoryIndex, const std::vector<std::string>& Files);

protected:
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    int categoryIndex_;
    QWidget* content_;
    QVBoxLayout* layout_;
    std::vector<TNavGroup*> groups_;
};

// A UI item over a button (navigation item) or a group.
class TButtonUIItem : public TVexaUIItem {
public:
    explicit TButtonUIItem(QAbstractButton* Button) : button_(Button) {}
    void SetVisible(bool Visible) override;
    void SetEnabled(bool Enabled) override;
    void SetCaption(const std::string& Caption) override;

private:
    QPointer<QAbstractButton> button_;
};

class TGroupUIItem : public TVexaUIItem {
public:
    explicit TGroupUIItem(TNavGroup* Group) : group_(Group) {}
    void SetVisible(bool Visible) override;
    void SetEnabled(bool Enabled) override;
    void SetCaption(const std::string& Caption) override;

private:
    QPointer<TNavGroup> group_;
};

// A UI item over a menu entry or tool-bar button.
class TActionUIItem : public TVexaUIItem {
public:
    explicit TActionUIItem(QAction* Action) : action_(Action) {}
    void SetVisible(bool Visible) override;
    void SetEnabled(bool Enabled) override;
    void SetCaption(const std::string& Caption) override;

private:
    QPointer<QAction> action_;
};

} // namespace vexa
