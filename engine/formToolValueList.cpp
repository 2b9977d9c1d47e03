/*
 * Lets the user pick codes from a code table, shown as a tree when the table has an XML document
 * and as a flat list otherwise. Init chooses the mode and fills the view: the tree through
 * InitCtrl and BuildTree, the list through FillList over CodeMap. It has to run before
 * SetSelectItem, which searches the items already there. Typing in the search box refills the
 * view. OK runs ConfirmTree or ConfirmList, which store the chosen names and codes or set
 * ClearCell; test ClearCell first, since the strings may then be old.
 */
#include "engine/formToolValueList.h"

#include "core/domain/unitVexaMisc.h"
#include "core/windows/unitVexaCommon.h"
#include "core/xml/XXmlDom.h"
#include "engine/ToolWindowButtons.h"
#include "engine/dlgVexaDictionaryQuery.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/SysUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace vexa {

TToolValueListForm* ToolValueListForm = nullptr;

namespace {

constexpr const char* ValueListCaption = "字典表选择";

// The tree's columns.
constexpr int CheckColumn = 0;
constexpr int CodeColumn = 1;
constexpr int NameColumn = 2;
constexpr int ParentColumn = 3;
constexpr int CheckColumnWidth = 38;

constexpr int CodeWidth = 83;

// The list's columns.
constexpr int ListNameColumn = 0;
constexpr int ListCodeColumn = 1;
constexpr int ListCodeWidth = 64;

// A code column as wide as its longest code (indented by its level in a tree), never narrower
// than Minimum.
void FitCodeColumn(QTreeWidget& View, int Column, int Minimum) {
    View.resizeColumnToContents(Column);
    if (View.columnWidth(Column) < Minimum)
        View.setColumnWidth(Column, Minimum);
}

// A case-sensitive byte search. An empty Part is found in every text, so callers for which empty
// means "no condition" test that first.
bool Contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

// The value of an item's column named by a filter: pc, dm or mc.
const std::string* FilterColumn(const std::string& Name, const TCodeTable& Item) {
    if (Name == "pc")
        return &Item.ParentCode;
    if (Name == "dm")
        return &Item.Code;
    if (Name == "mc")
        return &Item.Name;
    return nullptr;
}

// Returns at least one part, even for empty text, so parts[0] can be read without a check. "pc, 01
// ,%" gives "pc", "01" and "%"; a trailing delimiter adds an empty last part.
std::vector<std::string> SplitTrimmed(const std::string& Text, char Delimiter) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = Text.find(Delimiter, start);
        parts.push_back(rtl::Trim(Text.substr(start, end - start)));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// A value with a leading or trailing "%" asks for a suffix or a prefix, with both or neither
// for containment.
bool MatchesPattern(const std::string& Column, std::string Value) {
    // "01%" accepts "0102", "%02" accepts "0102", and "%10%" or plain "10" accepts a column that
    // contains "10", such as "0102".
    const bool leading = !Value.empty() && Value.front() == '%';
    if (leading)
        Value.erase(0, 1);
    // Tested after the leading sign is gone, so a lone "%" counts as leading alone; its empty
    // suffix then matches every column.
    const bool trailing = !Value.empty() && Value.back() == '%';
    if (trailing)
        Value.pop_back();
    // The size test must come first: with a shorter column the subtraction would wrap around and
    // compare would throw.
    if (leading && !trailing)
        return Column.size() >= Value.size() &&
               Column.compare(Column.size() - Value.size(), Value.size(), Value) == 0;
    if (trailing && !leading)
        return Column.compare(0, Value.size(), Value) == 0;
    return Contains(Column, Value);
}

// The tree while it is built: nodes in the order made, each with its parent and children.
class TTreeBuilder {
public:
    // Parent is an index from an earlier Add, or negative for a top-level node. Nodes refer to
    // each other by index because nodes_ may move its elements when it grows.
    int Add(const TCodeTable& Item, int Parent) {
        const int index = static_cast<int>(nodes_.size());
        nodes_.push_back({Item, {}});
        (Parent < 0 ? tops_ : nodes_[Parent].Children).push_back(index);
        return index;
    }
    const TCodeTable& Item(int Index) const { return nodes_[Index].Item; }
    // The first node in the tree's display order with that code; -1 when none.
    int FindFirst(const std::string& Code) const {
        // A stack replaces recursion. Pushing in reverse makes the first child come off first, so
        // tops A (with A1 and A2) and B are visited as A, A1, A2, B.
        std::vector<int> pending(tops_.rbegin(), tops_.rend());
        while (!pending.empty()) {
            const int index = pending.back();
            pending.pop_back();
            if (nodes_[index].Item.Code == Code)
                return index;
            const std::vector<int>& children = nodes_[index].Children;
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
        return -1;
    }
    std::vector<TCodeTableNode> Result(bool Sorted) const { return Nodes(tops_, Sorted); }

private:
    struct TFlatNode {
        TCodeTable Item;
        std::vector<int> Children;
    };
    // Turns indexes into nested copies, depth first. Sorting happens per sibling list, so children
    // stay under their parent; the stable sort keeps equal codes in the order they were added.
    std::vector<TCodeTableNode> Nodes(const std::vector<int>& Indexes, bool Sorted) const {
        std::vector<TCodeTableNode> result;
        for (int index : Indexes)
            result.push_back({nodes_[index].Item, Nodes(nodes_[index].Children, Sorted)});
        if (Sorted)
            std::stable_sort(result.begin(), result.end(),
                             [](const TCodeTableNode& a, const TCodeTableNode& b) {
                                 return a.Item.Code < b.Item.Code;
                             });
        return result;
    }

    std::vector<TFlatNode> nodes_;
    std::vector<int> tops_;
};

// Places every child item as the tree's rules say: under the last top-level node or the first
// node of its parent code, or after its pending ancestors, which are placed first.
void PlaceChildItems(TTreeBuilder& Tree, std::vector<TCodeTable> Rest) {
    // The latest item with an empty parent code. Testing it before FindFirst gives children to the
    // last such node when several top nodes share one code.
    int lastTop = -1;
    while (!Rest.empty()) {
        const TCodeTable& item = Rest.front();
        int parent = -1;
        if (item.ParentCode.empty()) {
            lastTop = Tree.Add(item, -1);
        } else if (lastTop >= 0 && Tree.Item(lastTop).Code == item.ParentCode) {
            Tree.Add(item, lastTop);
        } else if ((parent = Tree.FindFirst(item.ParentCode)) >= 0) {
            Tree.Add(item, parent);
        } else {
            // The parent is not in the tree yet: chain collects positions in Rest, from this item
            // up through its pending ancestors. With C (parent B), B (parent A) and A (parent X,
            // absent), chain is {0, 1, 2}; A becomes a top node, B goes under A and C under B.
            std::vector<std::size_t> chain{0};
            for (std::string code = item.ParentCode;;) {
                const auto found = std::find_if(
                    Rest.begin(), Rest.end(), [&](const TCodeTable& c) { return c.Code == code; });
                const auto at = static_cast<std::size_t>(found - Rest.begin());
                // The second test stops at a cycle: if 1 names 2 as its parent and 2 names 1, the
                // chain ends at {0, 1}, 2 becomes a top node and 1 its child.
                if (found == Rest.end() || std::find(chain.begin(), chain.end(), at) != chain.end())
                    break;
                chain.push_back(at);
                code = found->ParentCode;
            }
            int made = Tree.Add(Rest[chain.back()], Tree.FindFirst(Rest[chain.back()].ParentCode));
            for (auto k = chain.size() - 1; k-- > 0;)
                made = Tree.Add(Rest[chain[k]], made);
            // Erasing from the highest position down keeps the remaining positions valid.
            std::sort(chain.begin(), chain.end(), std::greater<>());
            for (std::size_t at : chain)
                Rest.erase(Rest.begin() + static_cast<std::ptrdiff_t>(at));
            // Position 0 belongs to the chain and is already erased; going on to the erase below
            // would drop an item that was not placed.
            continue;
        }
        Rest.erase(Rest.begin());
    }
}

std::string S(const QString& Text) {
    return Text.toStdString();
}

// Every node of a tree widget in display order.
std::vector<QTreeWidgetItem*> TreeItems(QTreeWidget& Tree) {
    std::vector<QTreeWidgetItem*> items;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        items.push_back(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < Tree.topLevelItemCount(); ++i)
        walk(Tree.topLevelItem(i));
    return items;
}

void AddTreeNodes(const std::vector<TCodeTableNode>& Nodes, QTreeWidgetItem* Parent,
                  QTreeWidget& Tree) {
    for (const TCodeTableNode& node : Nodes) {
        auto* item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(&Tree);
        // Without the auto-tristate flag, ticking a parent leaves its children as they are.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(CheckColumn, Qt::Unchecked);
        item->setText(CodeColumn, qtui::QText(node.Item.Code));
        item->setText(NameColumn, qtui::QText(node.Item.Name));
        item->setToolTip(NameColumn, qtui::QText(node.Item.Name));
        item->setText(ParentColumn, qtui::QText(node.Item.ParentCode));
        AddTreeNodes(node.Children, item, Tree);
    }
}

void Append(std::string& List, const std::string& Value) {
    if (!List.empty())
        List += ",";
    List += Value;
}

} // namespace

// Filter has the form "column,value" or "column,value,how", where column is pc, dm or mc. Without
// how the column must equal the value; "%" or "*" turns on pattern matching; a positive number
// compares that many bytes at the start, a negative one at the end. A blank filter accepts every
// item.
bool CodeTableFilterAccepts(const std::string& Filter, const TCodeTable& Item) {
    if (rtl::Trim(Filter).empty())
        return true;
    const std::vector<std::string> parts = SplitTrimmed(Filter, ',');
    const std::string* column = FilterColumn(parts[0], Item);
    // A filter with an unknown column or no value restricts nothing, rather than emptying the
    // table.
    if (!column || parts.size() < 2)
        return true;
    const std::string& value = parts[1];
    if (parts.size() < 3)
        return *column == value;
    const std::string& how = parts[2];
    if (how == "%" || how == "*")
        return MatchesPattern(*column, value);
    // Text that is no number becomes 0 and falls through to plain equality.
    const int n = rtl::StrToIntDef(how, 0);
    // "dm,0102,2" compares "01" with the first two bytes of the code, so "0199" passes and "0201"
    // does not. Counts are bytes, not characters, which matters for Chinese names.
    if (n > 0)
        return column->substr(0, n) == value.substr(0, n);
    if (n < 0) {
        const std::size_t count = static_cast<std::size_t>(-n);
        // A column shorter than count is compared whole, which also keeps the subtraction from
        // wrapping. "dm,99,-2" accepts the code "0199".
        const std::string tail =
            column->size() > count ? column->substr(column->size() - count) : *column;
        return tail == value.substr(0, count);
    }
    return *column == value;
}

// Takes each child of the root's select element as an item with the fields dm (code), mc (name)
// and pc (parent code); other fields are skipped and a missing one stays empty. A missing
// document, root or select gives an empty result. Search and Filter must both accept an item.
TCodeTableItems ReadCodeTableItems(const TXmlDDocument* Dom, const std::string& Search,
                                   const std::string& Filter) {
    TCodeTableItems items;
    const TXmlDNode* root = Dom ? Dom->DocumentElement() : nullptr;
    const TXmlDNode* select = root ? root->SelectSingleNode("select") : nullptr;
    if (!select)
        return items;
    for (const TXmlDNode* node = select->FirstChild(); node; node = node->NextSibling) {
        TCodeTable item;
        for (const TXmlDNode* field = node->FirstChild(); field; field = field->NextSibling) {
            const std::string name = field->NodeName;
            if (name == "dm")
                item.Code = field->GetText();
            else if (name == "mc")
                item.Name = field->GetText();
            else if (name == "pc")
                item.ParentCode = field->GetText();
        }
        // Items are dropped without regard to the tree: a match whose parent was dropped ends up
        // as a top-level node in PlaceChildItems.
        if (!Search.empty() && !Contains(item.Code, Search) && !Contains(item.Name, Search))
            continue;
        if (!CodeTableFilterAccepts(Filter, item))
            continue;
        (item.Code == item.ParentCode ? items.RootItems : items.ChildItems).push_back(item);
    }
    return items;
}

// Root items are those whose code equals their own parent code. They are added after the child
// items are placed, so no child goes under one and each stands alone at the top level. When there
// are any, every level is sorted by code; otherwise the order of placement stays.
std::vector<TCodeTableNode> BuildCodeTableTree(TCodeTableItems Items) {
    TTreeBuilder tree;
    PlaceChildItems(tree, std::move(Items.ChildItems));
    for (const TCodeTable& item : Items.RootItems)
        tree.Add(item, -1);
    return tree.Result(!Items.RootItems.empty());
}

// A blank query takes no part. With both filled, a match in either is enough, which lets the
// search box pass one text as both queries and find it in code or name.
bool CodeTableQueryAccepts(const std::string& CodeQuery, const std::string& NameQuery,
                           const std::string& Code, const std::string& Description) {
    const bool byCode = !rtl::Trim(CodeQuery).empty();
    const bool byName = !rtl::Trim(NameQuery).empty();
    if (!byCode && !byName)
        return true;
    return (byCode && Contains(Code, CodeQuery)) || (byName && Contains(Description, NameQuery));
}

TToolValueListForm::TToolValueListForm(QWidget* Owner) : TVexaToolForm(Owner) {
    setObjectName(QStringLiteral("ToolValueListForm"));
    setWindowTitle(QStringLiteral("请选择"));
    const QString blue = QStringLiteral("color: blue");

    lblFilter = new QLabel(QStringLiteral("查找："), this);
    lblFilter->setObjectName(QStringLiteral("lblFilter"));
    lblFilter->setStyleSheet(blue);
    editFilter = new QLineEdit(this);
    editFilter->setObjectName(QStringLiteral("editFilter"));
    editFilter->setToolTip(QStringLiteral("请输入纳税人识别号或企业名称"));
    editFilter->setFixedWidth(248);
    lblFilter->setBuddy(editFilter);
    editFilterQuery = editFilter->addAction(
        style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    editFilterQuery->setToolTip(QStringLiteral("字典查询"));
    editFilterClear = editFilter->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                            QLineEdit::TrailingPosition);
    editFilterClear->setToolTip(QStringLiteral("清空输入"));

    cxListView = new QTreeWidget(this);
    cxListView->setObjectName(QStringLiteral("cxListView"));
    cxListView->setColumnCount(2);
    cxListView->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("代码")});
    cxListView->setRootIsDecorated(false);
    cxListView->setUniformRowHeights(true);
    cxListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Names are long and codes short: the name takes what the code leaves.
    cxListView->header()->setStretchLastSection(false);
    cxListView->header()->setSectionResizeMode(ListNameColumn, QHeaderView::Stretch);
    cxListView->header()->setSectionResizeMode(ListCodeColumn, QHeaderView::Fixed);
    cxListView->setColumnWidth(ListNameColumn, 196);

    tvList = new QTreeWidget(this);
    tvList->setObjectName(QStringLiteral("tvList"));
    tvList->setColumnCount(4);
    tvList->setHeaderLabels(
        {QStringLiteral("选择"), QStringLiteral("代码"), QStringLiteral("名称"), QString()});
    tvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvList->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvList->setUniformRowHeights(true);
    tvList->setColumnWidth(CheckColumn, CheckColumnWidth);
    tvList->setColumnWidth(CodeColumn, CodeWidth);
    tvList->setIndentation(14);
    tvList->setColumnWidth(NameColumn, 249);
    tvList->setColumnWidth(ParentColumn, 100);
    tvList->setColumnHidden(ParentColumn, true);
    // The levels indent the code, so that the tick marks stay in one column.
    tvList->setTreePosition(CodeColumn);
    tvList->header()->setStretchLastSection(true);
    tvList->setVisible(false);

    cbClear = new QCheckBox(this);
    cbClear->setObjectName(QStringLiteral("cbClear"));
    lblClearHint = new QLabel(QStringLiteral("需要清除对应单元格数据,请选中此框"), this);
    lblClearHint->setObjectName(QStringLiteral("lblClearHint"));
    lblClearHint->setStyleSheet(blue);
    lblClearHint->setBuddy(cbClear);
    const TOkCancelButtons buttons = OkCancelButtons(this);
    btnOK = buttons.OK;
    btnCancel = buttons.Cancel;

    auto* search = new QHBoxLayout;
    search->addWidget(lblFilter);
    search->addWidget(editFilter);
    search->addStretch();
    auto* clear = new QHBoxLayout;
    clear->addWidget(cbClear);
    clear->addWidget(lblClearHint, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(search);
    layout->addWidget(cxListView, 1);
    layout->addWidget(tvList, 1);
    layout->addLayout(clear);
    layout->addLayout(buttons.Row);
    SetClientSize(318, 410);

    auto handle = [this](void (TToolValueListForm::*Handler)()) {
        return [this, Handler] { RunUIHandler([this, Handler] { (this->*Handler)(); }, this); };
    };
    // Typing, input-method text and pasting all end in an edit of the text.
    connect(editFilter, &QLineEdit::textEdited, this, handle(&TToolValueListForm::editFilterKeyUp));
    connect(editFilterClear, &QAction::triggered, this, handle(&TToolValueListForm::ClearFilter));
    connect(editFilterQuery, &QAction::triggered, this,
            handle(&TToolValueListForm::QueryByDictionary));
    connect(cbClear, &QCheckBox::clicked, this, handle(&TToolValueListForm::cbClearClick));
    connect(btnOK, &QPushButton::clicked, this, handle(&TToolValueListForm::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// isHidden reports the state that ShowTree set; isVisible would also be false while the window
// itself is not shown, and the mode must be known before it opens.
bool TToolValueListForm::TreeMode() const {
    return !tvList->isHidden();
}

void TToolValueListForm::ShowTree(bool Tree) {
    tvList->setVisible(Tree);
    cxListView->setVisible(!Tree);
    // The dictionary query filters the list only.
    editFilterQuery->setVisible(!Tree);
}

// In list mode, Requery filters the map already loaded by CodeQuery and NameQuery; the handlers
// then pass an empty table name, which skips the XML lookup and so stays in list mode. A call with
// a name and no Requery loads the table, as a tree if it has an XML document.
void TToolValueListForm::Init(const std::string& CodeTable, bool MultiSelect, bool Requery,
                              bool SameCell) {
    this->SameCell = SameCell;
    // Reset at each start, since a plain choice in ConfirmTree or ConfirmList does not set it back
    // to false.
    ClearCell = false;
    ShowTree(false);
    CodeTableDom = CodeTable.empty() ? nullptr : VexaMiscHelper->GetCodeTableXmlDom(CodeTable);
    if (CodeTableDom) {
        ShowTree(true);
        InitCtrl(CodeTable, MultiSelect, Requery, SameCell, std::string());
        return;
    }
    listChecks_ = MultiSelect;
    if (!Requery) {
        cbClear->setChecked(false);
        // The loaded map is kept while the same table is asked for. The name is stored after the
        // load, so a load that throws is tried again next time.
        if (CodeTable != CachedCodeTable) {
            CodeMap = VexaMiscHelper->PrepareCodeTable(CodeTable);
            CachedCodeTable = CodeTable;
        }
    }
    FillList(Requery);
}

void TToolValueListForm::FillList(bool Requery) {
    cxListView->setUpdatesEnabled(false);
    cxListView->clear();
    for (const auto& [code, description] : CodeMap) {
        if (Requery && !CodeTableQueryAccepts(CodeQuery, NameQuery, code, description))
            continue;
        auto* item = new QTreeWidgetItem(cxListView, {qtui::QText(description), qtui::QText(code)});
        item->setToolTip(ListNameColumn, qtui::QText(description));
        if (listChecks_) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(ListNameColumn, Qt::Unchecked);
        }
    }
    FitCodeColumn(*cxListView, ListCodeColumn, ListCodeWidth);
    cxListView->setUpdatesEnabled(true);
}

void TToolValueListForm::InitCtrl(const std::string& CodeTable, bool MultiSelect, bool Requery,
                                  bool SameCell, const std::string& Filter) {
    tvList->clear();
    if (!CodeTableDom)
        return;
    ClearCell = false;
    SetMultSel(MultiSelect);
    if (!Requery)
        cbClear->setChecked(false);
    // Has to precede BuildTree, which reads the search text. clear does not emit textEdited, so
    // this triggers no extra rebuild.
    editFilter->clear();
    // Kept in a member so that later rebuilds from typing apply the same filter.
    TreeFilter = Filter;
    BuildTree();
}

void TToolValueListForm::SetMultSel(bool Value) {
    MultiSelect = Value;
    tvList->setColumnHidden(CheckColumn, !Value);
    if (!Value)
        tvList->setColumnWidth(NameColumn, tvList->width() - CheckColumnWidth - 20);
}

// Runs for InitCtrl and after each edit of the search text. The items are made anew, so earlier
// ticks do not carry over.
void TToolValueListForm::BuildTree() {
    const TCodeTableItems items =
        ReadCodeTableItems(CodeTableDom, S(editFilter->text()), TreeFilter);
    const bool anyChild = !items.ChildItems.empty();
    const std::vector<TCodeTableNode> nodes = BuildCodeTableTree(items);
    tvList->setUpdatesEnabled(false);
    tvList->clear();
    AddTreeNodes(nodes, nullptr, *tvList);
    // The first top-level node that the child items built is chosen, never a stand-alone one.
    if (anyChild) {
        for (QTreeWidgetItem* item : TreeItems(*tvList)) {
            // Root items have equal code and parent code, so this comparison passes over them.
            if (!item->parent() && item->text(CodeColumn) != item->text(ParentColumn)) {
                tvList->setCurrentItem(item);
                break;
            }
        }
    }
    // Expanded before the column is fitted, so that the deeper, more indented codes count in its
    // width.
    tvList->expandAll();
    FitCodeColumn(*tvList, CodeColumn, CodeWidth);
    tvList->setUpdatesEnabled(true);
}

// Preselects by name, not by code. With multiple choice the text is split at commas; a name that
// is not in the view is ignored.
void TToolValueListForm::SetSelectItem(const std::string& Text) {
    if (Text.empty())
        return;
    if (TreeMode()) {
        const std::vector<QTreeWidgetItem*> nodes = TreeItems(*tvList);
        if (MultiSelect) {
            for (const std::string& part : rtl::SplitDelimitedText(Text, ',')) {
                const QString wanted = qtui::QText(rtl::Trim(part));
                for (QTreeWidgetItem* node : nodes) {
                    if (node->text(NameColumn).trimmed() != wanted)
                        continue;
                    // No break follows: each node with that name is ticked, in whatever branch it
                    // stands.
                    node->setCheckState(CheckColumn, Qt::Checked);
                    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
                        up->setExpanded(true);
                }
            }
            return;
        }
        const QString wanted = qtui::QText(rtl::Trim(Text));
        for (QTreeWidgetItem* node : nodes) {
            if (node->text(NameColumn).trimmed() == wanted) {
                tvList->setCurrentItem(node);
                tvList->scrollToItem(node);
                return;
            }
        }
        return;
    }
    // With single choice the text is one name, even if it contains a comma.
    const std::vector<std::string> wanted =
        listChecks_ ? rtl::SplitDelimitedText(Text, ',') : std::vector<std::string>{Text};
    for (const std::string& name : wanted) {
        for (int i = 0; i < cxListView->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = cxListView->topLevelItem(i);
            if (item->text(ListNameColumn) != qtui::QText(name))
                continue;
            if (listChecks_)
                item->setCheckState(ListNameColumn, Qt::Checked);
            cxListView->setCurrentItem(item);
            cxListView->scrollToItem(item);
            break;
        }
    }
}

int TToolValueListForm::Message(const std::string& Text, std::uint16_t Flags) {
    return MessageBoxPresenter().Show({ValueListCaption, Text, Flags, this});
}

// A false result means that the user was shown a message or declined to clear, and the window
// stays open.
void TToolValueListForm::btnOKClick() {
    if (TreeMode() ? ConfirmTree() : ConfirmList())
        SetModalResult(mrOk);
}

bool TToolValueListForm::ConfirmTree() {
    const QList<QTreeWidgetItem*> selected = tvList->selectedItems();
    if (!cbClear->isChecked()) {
        if (MultiSelect && selected.isEmpty()) {
            Message("未选择任何项目", MB_OK | MB_ICONINFORMATION);
            return false;
        }
        // With single choice a node that has children is refused; the user has to go down to a
        // leaf.
        if (!MultiSelect && !selected.isEmpty() && selected.front()->childCount() > 0) {
            Message("只允许选择最细一级项目", MB_OK | MB_ICONINFORMATION);
            return false;
        }
    }
    if (cbClear->isChecked()) {
        // The selected names and codes stay as they were, so they are not to be read when
        // ClearCell is set.
        ClearCell = true;
        return true;
    }
    SelectedNames.clear();
    SelectedCodes.clear();
    SelectedParentCodes.clear();
    if (MultiSelect) {
        for (QTreeWidgetItem* node : TreeItems(*tvList)) {
            // A tick on a node with children adds nothing by itself; its ticked leaves are
            // collected on their own.
            if (node->childCount() > 0 || node->checkState(CheckColumn) != Qt::Checked)
                continue;
            Append(SelectedNames, S(node->text(NameColumn)));
            Append(SelectedCodes, S(node->text(CodeColumn)));
            Append(SelectedParentCodes, S(node->text(ParentColumn)));
        }
        // OK with no leaf ticked counts as clearing the cell.
        if (SelectedCodes.empty())
            ClearCell = true;
    } else {
        if (selected.isEmpty()) {
            Message("请先选选择一个项目", MB_OK | MB_ICONINFORMATION);
            return false;
        }
        SelectedNames = S(selected.front()->text(NameColumn));
        SelectedCodes = S(selected.front()->text(CodeColumn));
        SelectedParentCodes = S(selected.front()->text(ParentColumn));
    }
    SelectedNames = rtl::Trim(SelectedNames);
    SelectedCodes = rtl::Trim(SelectedCodes);
    SelectedParentCodes = rtl::Trim(SelectedParentCodes);
    return true;
}

// Unlike the tree, the list asks before clearing; answering No keeps the window open and ClearCell
// false.
bool TToolValueListForm::ConfirmList() {
    if (cbClear->isChecked()) {
        const bool yes = Message("确认要把单元格数据清空吗?", MB_YESNO | MB_ICONWARNING) == IDYES;
        ClearCell = yes;
        return yes;
    }
    SelectedNames.clear();
    SelectedCodes.clear();
    if (listChecks_) {
        for (int i = 0; i < cxListView->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = cxListView->topLevelItem(i);
            if (item->checkState(ListNameColumn) != Qt::Checked)
                continue;
            Append(SelectedNames, S(item->text(ListNameColumn)));
            Append(SelectedCodes, S(item->text(ListCodeColumn)));
        }
        if (SelectedCodes.empty())
            ClearCell = true;
    } else {
        const QList<QTreeWidgetItem*> selected = cxListView->selectedItems();
        if (selected.isEmpty()) {
            Message("请先选选择一个项目", MB_OK | MB_ICONINFORMATION);
            return false;
        }
        SelectedNames = S(selected.front()->text(ListNameColumn));
        SelectedCodes = S(selected.front()->text(ListCodeColumn));
        // One cell takes both parts: code "01" and name "A" give "01 A" in both strings. The names
        // are built first because they need the bare code.
        if (SameCell) {
            SelectedNames = SelectedCodes + " " + SelectedNames;
            SelectedCodes = SelectedNames;
        }
    }
    // Empties the box for the next use; since clear does not emit textEdited, the list is not
    // refilled here.
    editFilter->clear();
    return true;
}

// BuildTree reads the search text itself. The list gets it as both code and name query and is
// refilled from the loaded map by a requery.
void TToolValueListForm::editFilterKeyUp() {
    if (TreeMode()) {
        BuildTree();
        return;
    }
    CodeQuery = S(editFilter->text());
    NameQuery = CodeQuery;
    Init(std::string(), listChecks_, true, false);
}

void TToolValueListForm::ClearFilter() {
    editFilter->clear();
    // Called by hand, because clearing in code does not emit textEdited.
    editFilterKeyUp();
}

void TToolValueListForm::cbClearClick() {
    if (cbClear->isChecked())
        return;
    for (int i = 0; i < cxListView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = cxListView->topLevelItem(i);
        // Setting a state on a row without one would give it a check box, so rows of a
        // single-choice list are passed over.
        if (item->data(ListNameColumn, Qt::CheckStateRole).isValid())
            item->setCheckState(ListNameColumn, Qt::Unchecked);
    }
}

// Asks for a code and a name and refills the list with the rows that match either. A cancelled
// dialog leaves the list as it is; tree mode hides the action that leads here.
void TToolValueListForm::QueryByDictionary() {
    if (!VexaDictionaryQueryDialog) {
        VexaDictionaryQueryDialog = new TVexaDictionaryQueryDialog(this);
        // The dialog goes with the picker that owns it; the next picker makes its own.
        connect(VexaDictionaryQueryDialog, &QObject::destroyed,
                [] { VexaDictionaryQueryDialog = nullptr; });
    }
    if (VexaDictionaryQueryDialog->ShowModal() != mrOk)
        return;
    CodeQuery = S(VexaDictionaryQueryDialog->edtCode->text());
    NameQuery = S(VexaDictionaryQueryDialog->edtLabel->text());
    Init(std::string(), listChecks_, true, false);
}

void TToolValueListForm::FormClose() {
    // The document is borrowed and not deleted here. With a null pointer InitCtrl and BuildTree
    // yield an empty tree until the next Init.
    CodeTableDom = nullptr;
}

// OK, Cancel and the window's close button all end in a hide, so this one place drops the
// document. The chosen strings stay readable.
void TToolValueListForm::hideEvent(QHideEvent* Event) {
    TVexaToolForm::hideEvent(Event);
    FormClose();
}

} // namespace vexa
