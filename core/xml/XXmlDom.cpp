// The system's own XML document model.
#include "core/xml/XXmlDom.h"

#include "core/xml/XXml.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include <emmintrin.h>

namespace vexa {

namespace {

// Nesting deeper than this is refused on loading, so that hostile input cannot exhaust the
// stack of the recursive tree operations.
constexpr std::size_t MaxLoadDepth = 1000;

constexpr std::string_view SavedDeclaration = "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n";

[[noreturn]] void Fail(const std::string& text) {
    throw EXmlError("XML: " + text);
}

std::string Quoted(std::string_view s) {
    std::string out = "\"";
    out.append(s);
    out += '"';
    return out;
}

const char* TypeText(TXmlDNodeType type) {
    static const char* const texts[] = {"element",
                                        "attribute",
                                        "text",
                                        "cdatasection",
                                        "entityreference",
                                        "entity",
                                        "processinginstruction",
                                        "comment",
                                        "document",
                                        "documenttype",
                                        "documentfragment",
                                        "notation"};
    return texts[type];
}

enum class TChildRule { Accepted, Refused, NoChildren };

// Whether a parent of one type may hold a child of another.
TChildRule CheckChildType(TXmlDNodeType parent, TXmlDNodeType child) {
    switch (parent) {
    case XMLDNODE_ELEMENT:
    case XMLDNODE_DOCUMENT_FRAGMENT:
        return child == XMLDNODE_ATTRIBUTE || child == XMLDNODE_ENTITY ||
                       child == XMLDNODE_DOCUMENT || child == XMLDNODE_DOCUMENT_TYPE ||
                       child == XMLDNODE_NOTATION
                   ? TChildRule::Refused
                   : TChildRule::Accepted;
    case XMLDNODE_DOCUMENT:
        return child == XMLDNODE_ELEMENT || child == XMLDNODE_PROCESSING_INSTRUCTION ||
                       child == XMLDNODE_COMMENT || child == XMLDNODE_DOCUMENT_TYPE ||
                       child == XMLDNODE_DOCUMENT_FRAGMENT
                   ? TChildRule::Accepted
                   : TChildRule::Refused;
    case XMLDNODE_ENTITY_REFERENCE:
    case XMLDNODE_ENTITY:
    case XMLDNODE_DOCUMENT_TYPE:
        return TChildRule::Accepted;
    default:
        return TChildRule::NoChildren;
    }
}

std::size_t ClampOffset(int32_t offset, std::size_t size) {
    return offset < 0 ? 0 : std::min(static_cast<std::size_t>(offset), size);
}

constexpr TXmlDNameEntry FixedName(std::string_view name) {
    return {name.data(), static_cast<uint32_t>(name.size()), 0, &XmlDEmptyName, nullptr};
}

// Large blocks of memory that released stores gave back (node pages and loaded texts), kept for
// the next documents to load: memory the process touched before costs no page faults, while
// every fresh page of a large document faults on its first write, and faults are dear on the
// machines this runs on. Up to Limit bytes are kept: about what the nodes and the text of a
// 40 MiB document take.
class TBlockPool {
public:
    // A block of at least size bytes; size becomes the block's own size. A kept block serves
    // when it is not much larger than asked for.
    void* Take(std::size_t& size) {
        {
            std::lock_guard lock(mutex_);
            auto best = kept_.end();
            for (auto at = kept_.begin(); at != kept_.end(); ++at)
                if (at->Size >= size && at->Size - size <= size / 4 &&
                    (best == kept_.end() || at->Size < best->Size))
                    best = at;
            if (best != kept_.end()) {
                void* block = best->Block;
                size = best->Size;
                keptBytes_ -= size;
                *best = kept_.back();
                kept_.pop_back();
                return block;
            }
        }
        return std::malloc(size);
    }
    // Keeps block, giving back the longest kept blocks first when the bound is reached: the
    // last documents' memory is what the next ones most likely need.
    void Give(void* block, std::size_t size) {
        std::vector<void*> released;
        {
            std::lock_guard lock(mutex_);
            if (size <= Limit) {
                std::size_t drop = 0;
                while (keptBytes_ + size > Limit) {
                    keptBytes_ -= kept_[drop].Size;
                    released.push_back(kept_[drop++].Block);
                }
                kept_.erase(kept_.begin(), kept_.begin() + drop);
                kept_.push_back({block, size});
                keptBytes_ += size;
            } else {
                released.push_back(block);
            }
        }
        for (void* unused : released)
            std::free(unused);
    }

private:
    struct TKept {
        void* Block;
        std::size_t Size;
    };
    static constexpr std::size_t Limit = std::size_t{192} << 20;
    std::mutex mutex_;
    std::vector<TKept> kept_;
    std::size_t keptBytes_ = 0;
};

} // namespace

const TXmlDNameEntry XmlDEmptyName = {"", 0, 0, &XmlDEmptyName, &XmlDEmptyName};

// The children and attribute lists of a node.
struct TXmlDNodeLists {
    explicit TXmlDNodeLists(TXmlDNode* owner) : Children(owner, true), Attributes(owner) {
        // The node holds its lists for its whole life.
        Children.RefCount = 1;
        Attributes.RefCount = 1;
    }
    TXmlDNodeList Children;
    TXmlDNamedNodeMap Attributes;
};

// ---- the store -----------------------------------------------------------------------------

// The memory of one document (or of one node made on its own): the nodes, the names, the loaded
// text and the values set since, released together when the last count of the store goes. A
// store counts the document that owns it, each count on one of its nodes taken from outside its
// own lists, and each node of another store that its own nodes hold in their lists.
class TXmlDStorage {
    struct TPage;

public:
    TXmlDStorage() = default;
    TXmlDStorage(const TXmlDStorage&) = delete;
    TXmlDStorage& operator=(const TXmlDStorage&) = delete;
    ~TXmlDStorage() { Clear(); }

    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    // True when nothing but its owner counts the store.
    bool Unshared() const { return refs_.load(std::memory_order_acquire) == 1; }

    // Drops everything the store holds; its owner goes on with an empty store.
    void Reset() {
        Clear();
        names_.clear();
        nameCount_ = 0;
    }

    // The text that loaded values point into.
    std::string_view Source() const { return {source_, sourceSize_}; }
    // A copy of text that a store may take as its source, made before any store is touched:
    // bytes that turn out not to be UTF-8 leave the document as it was.
    class TSourceCopy {
    public:
        TSourceCopy(const TSourceCopy&) = delete;
        TSourceCopy& operator=(const TSourceCopy&) = delete;
        ~TSourceCopy() {
            if (page_ != nullptr)
                FreePage(page_);
        }
        // Copies text, followed by SourcePadding zero bytes (so that sixteen bytes may be read
        // at any byte of the text). With checkUtf8 the bytes are checked as they are copied, a
        // block at a time while it is in the cache, and a copy of bytes that are no UTF-8 is empty.
        TSourceCopy(std::string_view text, bool checkUtf8);
        explicit operator bool() const { return page_ != nullptr; }

    private:
        friend class TXmlDStorage;
        TPage* page_ = nullptr;
        std::size_t size_ = 0;
    };

    // Takes copy as the store's source; returns its bytes, which the loader may change in place.
    char* AdoptSource(TSourceCopy& copy) {
        TPage* page = std::exchange(copy.page_, nullptr);
        page->Next = pages_;
        pages_ = page;
        source_ = reinterpret_cast<char*>(page) + PageHeader;
        sourceSize_ = copy.size_;
        return reinterpret_cast<char*>(page) + PageHeader;
    }
    static constexpr std::size_t SourcePadding = xmlscan::Padding;

    // Grows the memory that ends at `at` by size bytes when nothing was taken after it and
    // its page has room; false otherwise.
    bool Extend(void* at, std::size_t size) {
        if (at != next_ || static_cast<std::size_t>(end_ - next_) < size)
            return false;
        next_ += size;
        return true;
    }

    // Memory for size bytes, aligned for any node.
    void* Allocate(std::size_t size) {
        size = (size + Align - 1) & ~(Align - 1);
        if (static_cast<std::size_t>(end_ - next_) < size)
            NewPage(size);
        void* at = next_;
        next_ += size;
        return at;
    }

    template <class T, class... Args> T* New(Args&&... args) {
        return new (Allocate(sizeof(T))) T(this, std::forward<Args>(args)...);
    }

    // A copy of bytes that lives as long as the store.
    TXmlDString Keep(std::string_view bytes) {
        if (bytes.empty())
            return {};
        char* at = static_cast<char*>(AllocateBytes(bytes.size()));
        std::memcpy(at, bytes.data(), bytes.size());
        return TXmlDString(std::string_view(at, bytes.size()));
    }

    // The entry of name, made on first use. The bytes of name must live as long as the store
    // (they are copied unless fromSource).
    const TXmlDNameEntry* Intern(std::string_view name, bool fromSource) {
        if (name.empty())
            return &XmlDEmptyName;
        uint32_t hash = Hash(name);
        if (nameCount_ * 2 >= names_.size())
            GrowNames();
        std::size_t mask = names_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const TXmlDNameEntry* entry = names_[i];
            if (entry == nullptr) {
                TXmlDNameEntry* made = MakeName(name, hash, fromSource);
                names_[i] = made;
                ++nameCount_;
                SplitName(made);
                return made;
            }
            if (entry->Hash == hash && std::string_view(entry->Data, entry->Size) == name)
                return entry;
        }
    }

    // Keeps a node of another store that a node of this store counts in its lists, so that the
    // count is given back when this store goes.
    void Adopt(TXmlDNode* node) {
        node->AddRef();
        adopted_.push_back(node);
    }

    // The lists of a node of the store (or of its owner), made when first asked for; most
    // nodes never need them, so they are kept here rather than in every node.
    TXmlDNodeLists& ListsOf(TXmlDNode* node);
    // The node's lists, if it has any.
    TXmlDNodeLists* FindLists(const TXmlDNode* node) const {
        auto at = lists_.find(node);
        return at == lists_.end() ? nullptr : at->second.get();
    }
    // Takes the node's lists out of the store, for its owner to keep or free.
    std::unique_ptr<TXmlDNodeLists> TakeLists(const TXmlDNode* node) {
        auto at = lists_.find(node);
        if (at == lists_.end())
            return nullptr;
        std::unique_ptr<TXmlDNodeLists> lists = std::move(at->second);
        lists_.erase(at);
        return lists;
    }
    void PutLists(const TXmlDNode* node, std::unique_ptr<TXmlDNodeLists> lists) {
        if (lists)
            lists_.emplace(node, std::move(lists));
    }

private:
    struct TPage {
        TPage* Next;
        std::size_t Size;
    };
    static constexpr std::size_t Align = alignof(void*);
    static constexpr std::size_t PageHeader = alignof(std::max_align_t);
    static constexpr std::size_t FirstPageSize = 4096;
    static constexpr std::size_t LargestPageSize = 1 << 20;

    void* AllocateBytes(std::size_t size) {
        if (static_cast<std::size_t>(end_ - next_) < size)
            NewPage(size);
        void* at = next_;
        next_ += size;
        // Keep the next node aligned.
        std::size_t misalign = reinterpret_cast<uintptr_t>(next_) % Align;
        if (misalign != 0)
            next_ += std::min<std::size_t>(Align - misalign, end_ - next_);
        return at;
    }

    // Lives as long as the process: documents held by other static objects may go after it.
    static TBlockPool& Pool() {
        static TBlockPool* const pool = new TBlockPool;
        return *pool;
    }

    // A page of at least size bytes, whose memory follows its header.
    static TPage* MakePage(std::size_t size) {
        auto* page =
            static_cast<TPage*>(size >= LargestPageSize ? Pool().Take(size) : std::malloc(size));
        if (page == nullptr)
            throw std::bad_alloc();
        page->Size = size;
        page->Next = nullptr;
        return page;
    }

    static void FreePage(TPage* page) {
        if (page->Size >= LargestPageSize)
            Pool().Give(page, page->Size);
        else
            std::free(page);
    }

    // A page of at least size bytes in the store's list.
    TPage* TakePage(std::size_t size) {
        TPage* page = MakePage(size);
        page->Next = pages_;
        pages_ = page;
        return page;
    }

    // Out of the way of Allocate, which is inlined where nodes are made.
    void NewPage(std::size_t need);

    static uint32_t Hash(std::string_view name) {
        uint32_t hash = 2166136261u;
        for (char c : name)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        return hash;
    }

    void GrowNames() {
        std::vector<const TXmlDNameEntry*> old(std::max<std::size_t>(64, names_.size() * 2));
        old.swap(names_);
        std::size_t mask = names_.size() - 1;
        for (const TXmlDNameEntry* entry : old) {
            if (entry == nullptr)
                continue;
            std::size_t i = entry->Hash & mask;
            while (names_[i] != nullptr)
                i = (i + 1) & mask;
            names_[i] = entry;
        }
    }

    TXmlDNameEntry* MakeName(std::string_view name, uint32_t hash, bool fromSource) {
        auto* entry = static_cast<TXmlDNameEntry*>(Allocate(sizeof(TXmlDNameEntry)));
        const char* bytes = fromSource ? name.data() : Keep(name).data();
        *entry = {bytes, static_cast<uint32_t>(name.size()), hash, &XmlDEmptyName, entry};
        return entry;
    }

    // The parts before and after the first ":", kept as names of their own.
    void SplitName(TXmlDNameEntry* entry) {
        std::string_view name(entry->Data, entry->Size);
        std::size_t colon = name.find(':');
        if (colon == std::string_view::npos)
            return;
        entry->Prefix = Intern(name.substr(0, colon), true);
        entry->Local = Intern(name.substr(colon + 1), true);
    }

    void Clear();

    std::atomic<int32_t> refs_ = 1;
    const char* source_ = "";
    std::size_t sourceSize_ = 0;
    TPage* pages_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t pageSize_ = FirstPageSize;
    std::vector<const TXmlDNameEntry*> names_;
    std::size_t nameCount_ = 0;
    std::vector<TXmlDNode*> adopted_;
    std::unordered_map<const TXmlDNode*, std::unique_ptr<TXmlDNodeLists>> lists_;
};

TXmlDStorage::TSourceCopy::TSourceCopy(std::string_view text, bool checkUtf8) {
    TPage* page = MakePage(PageHeader + text.size() + SourcePadding);
    char* copy = reinterpret_cast<char*>(page) + PageHeader;
    constexpr std::size_t block = std::size_t{1} << 16;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.size(), at + block);
        // A block ends before a byte that starts a sequence; four continuation bytes in a row
        // are no UTF-8, which the next block's check finds.
        for (int back = 0; back < 3 && end < text.size() && (text[end] & 0xC0) == 0x80; ++back)
            --end;
        if (checkUtf8 && !IsUtf8Text(text.substr(at, end - at))) {
            FreePage(page);
            return;
        }
        std::memcpy(copy + at, text.data() + at, end - at);
        at = end;
    }
    std::memset(copy + text.size(), 0, SourcePadding);
    page_ = page;
    size_ = text.size();
}

void TXmlDStorage::NewPage(std::size_t need) {
    std::size_t size = std::max(pageSize_, need + PageHeader);
    if (pageSize_ < LargestPageSize)
        pageSize_ *= 2;
    TPage* page = TakePage(size);
    next_ = reinterpret_cast<char*>(page) + PageHeader;
    end_ = reinterpret_cast<char*>(page) + page->Size;
}

TXmlDNodeLists& TXmlDStorage::ListsOf(TXmlDNode* node) {
    std::unique_ptr<TXmlDNodeLists>& lists = lists_[node];
    if (!lists)
        lists = std::make_unique<TXmlDNodeLists>(node);
    return *lists;
}

void TXmlDStorage::Clear() {
    // Counts this store's nodes hold on nodes elsewhere are given back first, while the nodes
    // that hold them are still there.
    std::vector<TXmlDNode*> adopted;
    adopted.swap(adopted_);
    for (TXmlDNode* node : adopted) {
        TXmlDNode* parent = node->ParentNode;
        if (parent != nullptr && parent->Has(TXmlDNode::InStore) && parent->storage_ == this) {
            node->ParentNode = node->PreviousSibling = node->NextSibling = nullptr;
            TRefObject::Release(node);
        }
        TRefObject::Release(node);
    }
    lists_.clear();
    while (pages_ != nullptr)
        FreePage(std::exchange(pages_, pages_->Next));
    next_ = end_ = nullptr;
    pageSize_ = FirstPageSize;
    source_ = "";
    sourceSize_ = 0;
}

// ---- TXmlDNode ----

TXmlDNode::TXmlDNode(TXmlDNodeType nodeType)
    : NodeType(nodeType), storage_(new TXmlDStorage), attrFirst_(nullptr), attrLast_(nullptr) {}

inline TXmlDNode::TXmlDNode(TXmlDNodeType nodeType, TXmlDStorage* storage)
    : NodeType(nodeType), flags_(InStore), storage_(storage), attrFirst_(nullptr),
      attrLast_(nullptr) {}

TXmlDNode::~TXmlDNode() {
    // Only nodes made on their own are destroyed; those of a store go with it.
    UnlinkAll(false);
    if (Has(AttributeNodes))
        UnlinkAll(true);
    if (Has(HasLists))
        storage_->TakeLists(this);
    storage_->Release();
}

void TXmlDNode::Retained() {
    if (Has(InStore))
        storage_->AddRef();
}

void TXmlDNode::Dropped(bool last) {
    if (Has(InStore))
        storage_->Release();
    else
        TRefObject::Dropped(last);
}

inline void TXmlDNode::SetNameFields(const TXmlDNameEntry* entry) {
    NodeName = TXmlDName(entry);
}

const TXmlDNameEntry* TXmlDNode::Intern(std::string_view name) const {
    return storage_->Intern(name, false);
}

TXmlDString TXmlDNode::Keep(std::string_view bytes) const {
    return storage_->Keep(bytes);
}

std::string TXmlDNode::NodeTypeString() const {
    return TypeText(NodeType);
}

void TXmlDNode::NodeNameChanged() {
    SetNameFields(Intern(InternalGetNodeName()));
}

TXmlDNode* TXmlDNode::CheckParentNode() {
    if (!ParentNode)
        Fail("у узла не установлен родительский узел");
    return this;
}

int32_t TXmlDNode::IndexOfChild(const TXmlDNode* node) const {
    if (node == nullptr || node->ParentNode != this || node->Has(AttributeMember))
        return -1;
    int32_t index = 0;
    for (const TXmlDNode* child = firstChild_; child != node; child = child->NextSibling)
        ++index;
    return index;
}

TXmlDNodeLists& TXmlDNode::Lists() const {
    auto* self = const_cast<TXmlDNode*>(this);
    self->flags_ |= HasLists;
    return storage_->ListsOf(self);
}

TXmlDNodeLists* TXmlDNode::ExistingLists() const {
    return Has(HasLists) ? storage_->FindLists(this) : nullptr;
}

void TXmlDNode::MakeAttributeNodes() const {
    if (Has(AttributeNodes))
        return;
    auto* self = const_cast<TXmlDNode*>(this);
    TXmlDAttributeRecord* records = attrRecords_;
    uint32_t count = attrCount_;
    self->attrFirst_ = self->attrLast_ = nullptr;
    self->flags_ |= AttributeNodes;
    for (uint32_t i = 0; i < count; ++i)
        self->Link(true, storage_->New<TXmlDAttribute>(records[i].Name, records[i].Value), nullptr);
}

void TXmlDNode::Link(bool attributes, TXmlDNode* node, TXmlDNode* before) {
    TXmlDNode*& first = First(attributes);
    TXmlDNode*& last = Last(attributes);
    TXmlDNode* previous = before ? before->PreviousSibling : last;
    node->ParentNode = this;
    node->PreviousSibling = previous;
    node->NextSibling = before;
    (previous ? previous->NextSibling : first) = node;
    (before ? before->PreviousSibling : last) = node;
    if (attributes)
        node->flags_ |= AttributeMember;
    else
        node->flags_ &= ~AttributeMember;
    if (CountsInStore(node)) {
        node->RefCount.fetch_add(1, std::memory_order_relaxed);
    } else {
        node->AddRef();
        if (Has(InStore))
            storage_->Adopt(node);
    }
    if (TXmlDNodeLists* lists = ExistingLists()) {
        TXmlDNodeList& list = attributes ? lists->Attributes : lists->Children;
        if (before == nullptr)
            list.Appended(node);
        else
            list.Changed();
    }
}

void TXmlDNode::Unlink(bool attributes, TXmlDNode* node) {
    (node->PreviousSibling ? node->PreviousSibling->NextSibling : First(attributes)) =
        node->NextSibling;
    (node->NextSibling ? node->NextSibling->PreviousSibling : Last(attributes)) =
        node->PreviousSibling;
    node->ParentNode = node->PreviousSibling = node->NextSibling = nullptr;
    node->flags_ &= ~AttributeMember;
    if (TXmlDNodeLists* lists = ExistingLists())
        (attributes ? static_cast<TXmlDNodeList&>(lists->Attributes) : lists->Children).Changed();
    if (CountsInStore(node))
        node->RefCount.fetch_sub(1, std::memory_order_relaxed);
    else
        TRefObject::Release(node);
}

void TXmlDNode::UnlinkAll(bool attributes) {
    while (TXmlDNode* last = Last(attributes))
        Unlink(attributes, last);
}

int32_t TXmlDNode::InsertChild(TXmlDNode* node, int32_t index) {
    switch (CheckChildType(NodeType, node->NodeType)) {
    case TChildRule::Refused:
        Fail("узел " + Quoted(NodeTypeString()) + " не может содержать подузел " +
             Quoted(node->NodeTypeString()));
    case TChildRule::NoChildren:
        Fail("узел " + Quoted(NodeTypeString()) + " не может содержать подузлы");
    case TChildRule::Accepted:
        break;
    }
    TRef<TXmlDNode> hold(node);
    if (node->ParentNode)
        node->ParentNode->RemoveChild(node);
    if (node->NodeType == XMLDNODE_DOCUMENT_FRAGMENT) {
        if (index < 0)
            index = ChildNodes->Count();
        int32_t at = index;
        while (node->HasChildNodes())
            InsertChild(node->FirstChild(), at++);
        return index;
    }
    return ChildNodes->Insert(node, index);
}

int32_t TXmlDNode::AppendChild(TXmlDNode* node) {
    return InsertChild(node, -1);
}

int32_t TXmlDNode::ReplaceChild(TXmlDNode* newChild, TXmlDNode* oldChild) {
    const int32_t index = IndexOfChild(oldChild);
    if (index < 0)
        Fail("Не найден подузел для замены");
    TRef<TXmlDNode> hold(oldChild);
    if (newChild && newChild != oldChild) {
        // The new child leaves its old place first, so that it lands where oldChild stands.
        TRef<TXmlDNode> holdNew(newChild);
        if (newChild->ParentNode == this && !newChild->Has(AttributeMember))
            RemoveChild(newChild);
        InsertChild(newChild, IndexOfChild(oldChild));
    }
    if (newChild != oldChild)
        RemoveChild(oldChild);
    return index;
}

int32_t TXmlDNode::RemoveChild(TXmlDNode* node) {
    int32_t index = IndexOfChild(node);
    if (index < 0)
        Fail("Не найден подузел для удаления");
    Unlink(false, node);
    return index;
}

void TXmlDNode::RemoveAllChildren() {
    UnlinkAll(false);
}

void TXmlDNode::RemoveAllAttributes() {
    if (Has(AttributeNodes)) {
        UnlinkAll(true);
    } else {
        attrRecords_ = nullptr;
        attrCount_ = attrCapacity_ = 0;
    }
}

TRef<TXmlDNode> TXmlDNode::CloneNode(bool deep) const {
    TRef<TXmlDNode> copy = Clone();
    if (Has(AttributeNodes)) {
        for (const TXmlDNode* a = attrFirst_; a != nullptr; a = a->NextSibling)
            copy->Link(true, a->CloneNode(deep).get(), nullptr);
    } else {
        // Only elements keep attribute records.
        for (uint32_t i = 0; i < attrCount_; ++i)
            static_cast<TXmlDElement&>(*copy).SetAttributeValue(
                std::string_view(attrRecords_[i].Name->Data, attrRecords_[i].Name->Size),
                attrRecords_[i].Value.View());
    }
    if (deep)
        for (const TXmlDNode* child = firstChild_; child != nullptr; child = child->NextSibling)
            copy->Link(false, child->CloneNode(true).get(), nullptr);
    return copy;
}

std::unique_ptr<TXmlDNodeList> TXmlDNode::SelectNodes(std::string_view name) {
    auto list = std::make_unique<TXmlDNodeList>(this, false);
    for (TXmlDNode* child = firstChild_; child != nullptr; child = child->NextSibling)
        if (child->NodeName == name)
            list->Insert(child, -1);
    return list;
}

TXmlDNode* TXmlDNode::SelectSingleNode(std::string_view name) const {
    for (TXmlDNode* child = firstChild_; child != nullptr; child = child->NextSibling)
        if (child->NodeName == name)
            return child;
    return nullptr;
}

void TXmlDNode::RefuseNodeValue() const {
    Fail("Нельзя изменять значение узла " + Quoted(NodeTypeString()));
}

void TXmlDNode::RefuseText() const {
    Fail("Нельзя изменять текст узла " + Quoted(NodeTypeString()));
}

// ---- the list fields ----

// The node whose field this is: the fields sit at a fixed place in every node.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
TXmlDNodeList* TXmlDChildNodes::List() const {
    auto* node = reinterpret_cast<const TXmlDNode*>(reinterpret_cast<const char*>(this) -
                                                    offsetof(TXmlDNode, ChildNodes));
    return &node->Lists().Children;
}

template <> std::string_view TXmlDNamePart<true>::View() const {
    auto* node = reinterpret_cast<const TXmlDNode*>(reinterpret_cast<const char*>(this) -
                                                    offsetof(TXmlDNode, Prefix));
    return TXmlDName(node->NodeName.Entry()->Prefix).View();
}

template <> std::string_view TXmlDNamePart<false>::View() const {
    auto* node = reinterpret_cast<const TXmlDNode*>(reinterpret_cast<const char*>(this) -
                                                    offsetof(TXmlDNode, LocalName));
    const TXmlDNameEntry* entry = node->NodeName.Entry();
    return TXmlDName(entry->Local ? entry->Local : entry).View();
}

TXmlDNamedNodeMap* TXmlDAttributes::List() const {
    auto* node = reinterpret_cast<const TXmlDNode*>(reinterpret_cast<const char*>(this) -
                                                    offsetof(TXmlDNode, Attributes));
    node->MakeAttributeNodes();
    return &node->Lists().Attributes;
}
#pragma GCC diagnostic pop

// ---- TXmlDNodeList ----

TXmlDNodeList::TXmlDNodeList(TXmlDNode* ownerNode, bool linkNodes)
    : TXmlDNodeList(ownerNode, linkNodes, false) {}

TXmlDNodeList::TXmlDNodeList(TXmlDNode* ownerNode, bool linkNodes, bool attributes)
    : OwnerNode(ownerNode), LinkNodes(linkNodes), attributes_(attributes), indexed_(!linkNodes) {}

TXmlDNodeList::~TXmlDNodeList() {
    if (!LinkNodes)
        Clear();
}

const std::vector<TXmlDNode*>& TXmlDNodeList::Members() const {
    if (!indexed_) {
        members_.clear();
        TXmlDNode* owner = OwnerNode;
        for (TXmlDNode* node = owner->First(attributes_); node != nullptr; node = node->NextSibling)
            members_.push_back(node);
        indexed_ = true;
    }
    return members_;
}

void TXmlDNodeList::Appended(TXmlDNode* node) {
    if (indexed_)
        members_.push_back(node);
}

int32_t TXmlDNodeList::Count() const {
    return static_cast<int32_t>(Members().size());
}

TXmlDNode* TXmlDNodeList::Item(int32_t index) const {
    const std::vector<TXmlDNode*>& members = Members();
    if (index < 0 || static_cast<std::size_t>(index) >= members.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return members[index];
}

int32_t TXmlDNodeList::IndexOf(const TXmlDNode* node) const {
    const std::vector<TXmlDNode*>& members = Members();
    auto at = std::find(members.begin(), members.end(), node);
    return at == members.end() ? -1 : static_cast<int32_t>(at - members.begin());
}

int32_t TXmlDNodeList::Insert(TXmlDNode* node, int32_t index) {
    if (LinkNodes && node->ParentNode)
        Fail("Нельзя добавлять узел в два списка");
    if (index < 0)
        index = Count();
    if (index > Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    if (LinkNodes) {
        TXmlDNode* before = index < Count() ? Item(index) : nullptr;
        OwnerNode->Link(attributes_, node, before);
    } else {
        members_.insert(members_.begin() + index, node);
        node->AddRef();
    }
    return index;
}

void TXmlDNodeList::Delete(int32_t index) {
    TXmlDNode* node = Item(index);
    if (LinkNodes) {
        OwnerNode->Unlink(attributes_, node);
    } else {
        members_.erase(members_.begin() + index);
        TRefObject::Release(node);
    }
}

int32_t TXmlDNodeList::Remove(TXmlDNode* node) {
    int32_t index = IndexOf(node);
    if (index >= 0)
        Delete(index);
    return index;
}

void TXmlDNodeList::Replace(TXmlDNode* node, int32_t index) {
    if (LinkNodes && node->ParentNode)
        Fail("Нельзя добавлять подузел в два списка");
    Delete(index);
    Insert(node, index);
}

void TXmlDNodeList::Clear() {
    while (Count() > 0)
        Delete(Count() - 1);
}

// ---- TXmlDNamedNodeMap ----

TXmlDNode* TXmlDNamedNodeMap::FindNamedItem(std::string_view name, int32_t& index) const {
    const std::vector<TXmlDNode*>& members = Members();
    for (index = 0; index < static_cast<int32_t>(members.size()); ++index)
        if (members[index]->NodeName == name)
            return members[index];
    index = -1;
    return nullptr;
}

TXmlDNode* TXmlDNamedNodeMap::GetNamedItem(std::string_view name) const {
    int32_t index;
    return FindNamedItem(name, index);
}

TXmlDNode* TXmlDNamedNodeMap::GetValidNamedItem(std::string_view name) const {
    TXmlDNode* node = GetNamedItem(name);
    if (!node)
        Fail("в списке не найден узел с именем " + Quoted(name));
    return node;
}

int32_t TXmlDNamedNodeMap::SetNamedItem(TXmlDNode* node) {
    int32_t index;
    if (FindNamedItem(node->NodeName, index)) {
        Replace(node, index);
        return index;
    }
    return Insert(node, -1);
}

int32_t TXmlDNamedNodeMap::RemoveNamedItem(std::string_view name) {
    int32_t index;
    if (FindNamedItem(name, index))
        Delete(index);
    return index;
}

// ---- character data ----

TXmlDCharacterData::TXmlDCharacterData(TXmlDNodeType nodeType, std::string_view data)
    : TXmlDNode(nodeType), Data(Keep(data)) {}

inline TXmlDCharacterData::TXmlDCharacterData(TXmlDNodeType nodeType, TXmlDStorage* storage,
                                              TXmlDString data)
    : TXmlDNode(nodeType, storage), Data(data) {}

std::string TXmlDCharacterData::SubstringData(int32_t offset, int32_t count) const {
    return std::string(Data.View().substr(ClampOffset(offset, Data.size()), count < 0 ? 0 : count));
}

void TXmlDCharacterData::AppendData(const std::string& s) {
    Data = Keep(Data + s);
}

void TXmlDCharacterData::InsertData(int32_t offset, const std::string& s) {
    std::string data = Data;
    data.insert(ClampOffset(offset, data.size()), s);
    Data = Keep(data);
}

void TXmlDCharacterData::DeleteData(int32_t offset, int32_t count) {
    std::string data = Data;
    data.erase(ClampOffset(offset, data.size()), count < 0 ? 0 : count);
    Data = Keep(data);
}

void TXmlDCharacterData::ReplaceData(int32_t offset, int32_t count, const std::string& s) {
    DeleteData(offset, count);
    InsertData(offset, s);
}

namespace {

const TXmlDNameEntry CommentName = FixedName("#comment");
const TXmlDNameEntry TextName = FixedName("#text");
const TXmlDNameEntry CDataName = FixedName("#cdata-section");
const TXmlDNameEntry DocumentName = FixedName("#document");
const TXmlDNameEntry FragmentName = FixedName("#document-fragment");

} // namespace

TXmlDComment::TXmlDComment(std::string_view data) : TXmlDCharacterData(XMLDNODE_COMMENT, data) {
    SetNameFields(&CommentName);
}

inline TXmlDComment::TXmlDComment(TXmlDStorage* storage, TXmlDString data)
    : TXmlDCharacterData(XMLDNODE_COMMENT, storage, data) {
    SetNameFields(&CommentName);
}

TRef<TXmlDNode> TXmlDComment::Clone() const {
    return TRef<TXmlDNode>(Storage()->New<TXmlDComment>(Data));
}

TXmlDText::TXmlDText(std::string_view data) : TXmlDText(XMLDNODE_TEXT, data) {}

TXmlDText::TXmlDText(TXmlDNodeType nodeType, std::string_view data)
    : TXmlDCharacterData(nodeType, data) {
    SetNameFields(nodeType == XMLDNODE_TEXT ? &TextName : &CDataName);
}

inline TXmlDText::TXmlDText(TXmlDNodeType nodeType, TXmlDStorage* storage, TXmlDString data)
    : TXmlDCharacterData(nodeType, storage, data) {
    SetNameFields(nodeType == XMLDNODE_TEXT ? &TextName : &CDataName);
}

inline TXmlDText::TXmlDText(TXmlDStorage* storage, TXmlDString data)
    : TXmlDText(XMLDNODE_TEXT, storage, data) {}

TXmlDText* TXmlDText::SplitText(int32_t offset) {
    CheckParentNode();
    std::size_t at = ClampOffset(offset, Data.size());
    TRef<TXmlDText> rest(Storage()->New<TXmlDText>(TXmlDString(Data.View().substr(at))));
    Data = TXmlDString(Data.View().substr(0, at));
    ParentNode->InsertChild(rest.get(), ParentNode->IndexOfChild(this) + 1);
    return rest.get();
}

TRef<TXmlDNode> TXmlDText::Clone() const {
    return TRef<TXmlDNode>(Storage()->New<TXmlDText>(Data));
}

TXmlDCDATASection::TXmlDCDATASection(std::string_view data)
    : TXmlDText(XMLDNODE_CDATA_SECTION, data) {}

inline TXmlDCDATASection::TXmlDCDATASection(TXmlDStorage* storage, TXmlDString data)
    : TXmlDText(XMLDNODE_CDATA_SECTION, storage, data) {}

TRef<TXmlDNode> TXmlDCDATASection::Clone() const {
    return TRef<TXmlDNode>(Storage()->New<TXmlDCDATASection>(Data));
}

// ---- the other node classes ----

TXmlDDocumentType::TXmlDDocumentType(std::string_view name) : TXmlDNode(XMLDNODE_DOCUMENT_TYPE) {
    Name = TXmlDName(Intern(name));
    SetNameFields(Name.Entry());
}

inline TXmlDDocumentType::TXmlDDocumentType(TXmlDStorage* storage, const TXmlDNameEntry* name)
    : TXmlDNode(XMLDNODE_DOCUMENT_TYPE, storage), Name(name) {
    SetNameFields(name);
}

void TXmlDDocumentType::SetName(const std::string& name) {
    Name = TXmlDName(Intern(name));
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDDocumentType::Clone() const {
    return TRef<TXmlDNode>(Storage()->New<TXmlDDocumentType>(Name.Entry()));
}

TXmlDElement::TXmlDElement(std::string_view tagName) : TXmlDNode(XMLDNODE_ELEMENT) {
    TagName = TXmlDName(Intern(tagName));
    SetNameFields(TagName.Entry());
}

inline TXmlDElement::TXmlDElement(TXmlDStorage* storage, const TXmlDNameEntry* name)
    : TXmlDNode(XMLDNODE_ELEMENT, storage), TagName(name) {
    SetNameFields(name);
}

void TXmlDElement::SetTagName(const std::string& name) {
    TagName = TXmlDName(Intern(name));
    NodeNameChanged();
}

const TXmlDString* TXmlDElement::FindAttributeValue(std::string_view name) const {
    if (Has(AttributeNodes)) {
        for (TXmlDNode* a = attrFirst_; a != nullptr; a = a->NextSibling)
            if (a->NodeName == name)
                return &static_cast<TXmlDAttribute*>(a)->Value;
        return nullptr;
    }
    for (uint32_t i = 0; i < attrCount_; ++i)
        if (std::string_view(attrRecords_[i].Name->Data, attrRecords_[i].Name->Size) == name)
            return &attrRecords_[i].Value;
    return nullptr;
}

TXmlDAttribute* TXmlDElement::GetAttributeNode(std::string_view name) const {
    return static_cast<TXmlDAttribute*>(Attributes->GetNamedItem(name));
}

std::string TXmlDElement::GetAttributeValue(std::string_view name) const {
    const TXmlDString* value = FindAttributeValue(name);
    return value ? std::string(*value) : std::string();
}

std::string TXmlDElement::GetAttr(std::string_view name, const std::string& defaultValue) const {
    const TXmlDString* value = FindAttributeValue(name);
    return value ? std::string(*value) : defaultValue;
}

std::string TXmlDElement::NeedAttr(std::string_view name) const {
    const TXmlDString* value = FindAttributeValue(name);
    if (!value)
        throw EXmlError("Не задан атрибут " + Quoted(name) + " у элемента " +
                        Quoted(NodeName.View()) + ".");
    return *value;
}

void TXmlDElement::SetAttributeValue(std::string_view name, std::string_view value) {
    if (const TXmlDString* found = FindAttributeValue(name)) {
        *const_cast<TXmlDString*>(found) = Keep(value);
        return;
    }
    if (Has(AttributeNodes)) {
        Link(true, Storage()->New<TXmlDAttribute>(Intern(name), Keep(value)), nullptr);
        return;
    }
    if (attrCount_ == attrCapacity_) {
        uint32_t capacity = std::max<uint32_t>(4, attrCapacity_ * 2);
        auto* records = static_cast<TXmlDAttributeRecord*>(
            Storage()->Allocate(capacity * sizeof(TXmlDAttributeRecord)));
        std::copy_n(attrRecords_, attrCount_, records);
        attrRecords_ = records;
        attrCapacity_ = capacity;
    }
    attrRecords_[attrCount_++] = {Intern(name), Keep(value)};
}

int32_t TXmlDElement::SetAttributeNode(TXmlDAttribute* attribute) {
    return Attributes->SetNamedItem(attribute);
}

int32_t TXmlDElement::RemoveAttribute(std::string_view name) {
    return Attributes->RemoveNamedItem(name);
}

int32_t TXmlDElement::RemoveAttributeNode(TXmlDAttribute* attribute) {
    return Attributes->Remove(attribute);
}

void TXmlDElement::SetText(const std::string& text) {
    RemoveAllChildren();
    Link(false, Storage()->New<TXmlDText>(Keep(text)), nullptr);
}

TRef<TXmlDNode> TXmlDElement::Clone() const {
    return TRef<TXmlDNode>(Storage()->New<TXmlDElement>(TagName.Entry()));
}

TXmlDAttribute::TXmlDAttribute(std::string_view name, std::string_view value)
    : TXmlDNode(XMLDNODE_ATTRIBUTE), Value(Keep(value)) {
    Name = TXmlDName(Intern(name));
    SetNameFields(Name.Entry());
}

inline TXmlDAttribute::TXmlDAttribute(TXmlDStorage* storage, const TXmlDNameEntry* name,
                                      TXmlDString value)
    : TXmlDNode(XMLDNODE_ATTRIBUTE, storage), Name(name), Value(value) {
    SetNameFields(name);
}

void TXmlDAttribute::SetName(const std::string& name) {
    Name = TXmlDName(Intern(name));
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDAttribute::Clone() const {
    return TRef<TXmlDNode>(Storage()->New<TXmlDAttribute>(Name.Entry(), Value));
}

TXmlDDocumentFragment::TXmlDDocumentFragment() : TXmlDNode(XMLDNODE_DOCUMENT_FRAGMENT) {
    SetNameFields(&FragmentName);
}

inline TXmlDDocumentFragment::TXmlDDocumentFragment(TXmlDStorage* storage)
    : TXmlDNode(XMLDNODE_DOCUMENT_FRAGMENT, storage) {
    SetNameFields(&FragmentName);
}

TRef<TXmlDNode> TXmlDDocumentFragment::Clone() const {
    return TRef<TXmlDNode>(Storage()->New<TXmlDDocumentFragment>());
}

TXmlDProcessingInstruction::TXmlDProcessingInstruction(std::string_view target,
                                                       std::string_view data)
    : TXmlDNode(XMLDNODE_PROCESSING_INSTRUCTION), Data(Keep(data)) {
    Target = TXmlDName(Intern(target));
    SetNameFields(Target.Entry());
}

inline TXmlDProcessingInstruction::TXmlDProcessingInstruction(TXmlDStorage* storage,
                                                              const TXmlDNameEntry* target,
                                                              TXmlDString data)
    : TXmlDNode(XMLDNODE_PROCESSING_INSTRUCTION, storage), Target(target), Data(data) {
    SetNameFields(target);
}

void TXmlDProcessingInstruction::SetTarget(const std::string& target) {
    Target = TXmlDName(Intern(target));
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDProcessingInstruction::Clone() const {
    return TRef<TXmlDNode>(Storage()->New<TXmlDProcessingInstruction>(Target.Entry(), Data));
}

TXmlDEntityReference::TXmlDEntityReference(std::string_view name)
    : TXmlDDeclarationNode(XMLDNODE_ENTITY_REFERENCE) {
    Name = TXmlDName(Intern(name));
    SetNameFields(Name.Entry());
}

void TXmlDEntityReference::SetName(const std::string& name) {
    Name = TXmlDName(Intern(name));
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDEntityReference::Clone() const {
    return MakeRef<TXmlDEntityReference>(Name.View());
}

TXmlDEntity::TXmlDEntity() : TXmlDDeclarationNode(XMLDNODE_ENTITY) {
    SetNameFields(&XmlDEmptyName);
}

void TXmlDEntity::SetNotationName(const std::string& name) {
    NotationName = TXmlDName(Intern(name));
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDEntity::Clone() const {
    TRef<TXmlDEntity> copy = MakeRef<TXmlDEntity>();
    copy->PublicId = PublicId;
    copy->SystemId = SystemId;
    copy->SetNotationName(NotationName);
    return TRef<TXmlDNode>(copy.get());
}

TXmlDNotation::TXmlDNotation() : TXmlDDeclarationNode(XMLDNODE_NOTATION) {
    SetNameFields(&XmlDEmptyName);
}

TRef<TXmlDNode> TXmlDNotation::Clone() const {
    TRef<TXmlDNotation> copy = MakeRef<TXmlDNotation>();
    copy->PublicId = PublicId;
    copy->SystemId = SystemId;
    return TRef<TXmlDNode>(copy.get());
}

// ---- text and XML ----

// Writes nodes as XML text into one buffer, as UTF-8 or converted to GBK on the way. In GBK,
// a character GBK cannot hold is a character reference in text and attribute values, where a
// reader turns it back into the character; anywhere else it would change what is read back, so
// the save is refused there.
//
// A loader that drops layout (texts of blanks with a line break) would drop such a text that a
// reference or an edit put into the tree: a document saved for that loader writes those texts'
// line breaks as references, which keeps them.
class TXmlDWriter {
public:
    TXmlDWriter(std::string& out, bool gbk, bool layoutAsReferences = false)
        : out_(out), gbk_(gbk), layoutAsReferences_(layoutAsReferences) {}

    // The node and everything below it.
    void Write(const TXmlDNode* top, bool skipDeclaration) {
        const TXmlDNode* node = top;
        for (;;) {
            bool descend = Open(node, skipDeclaration && node->ParentNode == top);
            if (descend && node->firstChild_ != nullptr) {
                node = node->firstChild_;
                continue;
            }
            if (descend)
                Close(node);
            while (node != top && node->NextSibling == nullptr) {
                node = node->ParentNode;
                Close(node);
            }
            if (node == top)
                return;
            node = node->NextSibling;
        }
    }

private:
    // Writes what comes before the children; true when the children and a closing follow.
    bool Open(const TXmlDNode* node, bool skipDeclaration) {
        switch (node->NodeType) {
        case XMLDNODE_ELEMENT:
            Raw("<");
            Name(node->NodeName, node);
            WriteAttributes(node);
            if (node->firstChild_ == nullptr) {
                Raw("/>");
                return false;
            }
            Raw(">");
            return true;
        case XMLDNODE_ATTRIBUTE:
            WriteAttribute(node->NodeName.Entry(), static_cast<const TXmlDAttribute*>(node)->Value);
            return false;
        case XMLDNODE_TEXT:
            WriteText(static_cast<const TXmlDText*>(node)->Data.View());
            return false;
        case XMLDNODE_CDATA_SECTION:
            Raw("<![CDATA[");
            Strict(static_cast<const TXmlDText*>(node)->Data.View(), node);
            Raw("]]>");
            return false;
        case XMLDNODE_COMMENT:
            Raw("<!--");
            Strict(static_cast<const TXmlDComment*>(node)->Data.View(), node);
            Raw("-->");
            return false;
        case XMLDNODE_PROCESSING_INSTRUCTION:
            if (skipDeclaration && node->NodeName == "xml")
                return false;
            Raw("<?");
            Name(node->NodeName, node);
            Raw(" ");
            Strict(static_cast<const TXmlDProcessingInstruction*>(node)->Data.View(), node);
            Raw("?>");
            return false;
        case XMLDNODE_DOCUMENT_TYPE:
            Raw("<!DOCTYPE ");
            Name(node->NodeName, node);
            Raw(" [");
            return true;
        case XMLDNODE_DOCUMENT:
        case XMLDNODE_DOCUMENT_FRAGMENT:
            return true;
        default:
            return false; // declarations write nothing
        }
    }

    void Close(const TXmlDNode* node) {
        if (node->NodeType == XMLDNODE_ELEMENT) {
            Raw("</");
            Name(node->NodeName, node);
            Raw(">");
        } else if (node->NodeType == XMLDNODE_DOCUMENT_TYPE) {
            Raw("]>");
        }
    }

    void WriteAttributes(const TXmlDNode* element) {
        if (element->Has(TXmlDNode::AttributeNodes)) {
            for (const TXmlDNode* a = element->attrFirst_; a != nullptr; a = a->NextSibling) {
                Raw(" ");
                Open(a, false);
            }
            return;
        }
        for (uint32_t i = 0; i < element->attrCount_; ++i) {
            Raw(" ");
            WriteAttribute(element->attrRecords_[i].Name, element->attrRecords_[i].Value);
        }
    }

    void WriteAttribute(const TXmlDNameEntry* name, const TXmlDString& value) {
        Name(TXmlDName(name), nullptr);
        Raw("=\"");
        Escaped(value.View(), true);
        Raw("\"");
    }

    void Raw(std::string_view s) { out_.append(s); }

    void WriteText(std::string_view text) {
        if (!layoutAsReferences_ || !ReadsAsLayout(text)) {
            Escaped(text);
            return;
        }
        for (char c : text)
            if (c == '\r')
                Raw("&#13;");
            else if (c == '\n')
                Raw("&#10;");
            else
                out_ += c;
    }

    // What the loader takes for layout: blanks and control bytes only, with a line break.
    static bool ReadsAsLayout(std::string_view text) {
        return std::ranges::all_of(text,
                                   [](char c) { return static_cast<unsigned char>(c) <= 0x20; }) &&
               text.find_first_of("\r\n") != std::string_view::npos;
    }

    void Name(const TXmlDName& name, const TXmlDNode*) { Strict(name.View(), name); }

    // Text and attribute values: the five predefined entities escaped. In an attribute value a
    // tab or line break is a reference too: every other reader turns one written as it is into
    // a blank.
    void Escaped(std::string_view s, bool attribute = false) {
        const char* p = s.data();
        const char* end = p + s.size();
        while (p < end) {
            const char* run = p;
            while (p < end && !Special(*p) && !(attribute && IsAttributeBlank(*p)))
                ++p;
            out_.append(run, p - run);
            if (p == end)
                return;
            switch (*p) {
            case '&':
                out_ += "&amp;";
                break;
            case '<':
                out_ += "&lt;";
                break;
            case '>':
                out_ += "&gt;";
                break;
            case '"':
                out_ += "&quot;";
                break;
            case '\'':
                out_ += "&apos;";
                break;
            case '\t':
                out_ += "&#9;";
                break;
            case '\n':
                out_ += "&#10;";
                break;
            case '\r':
                out_ += "&#13;";
                break;
            default:
                p += Convert(std::string_view(p, end - p), nullptr);
                continue;
            }
            ++p;
        }
    }

    // Markup content that no entity may stand in: written as it is (converted in GBK).
    void Strict(std::string_view s, const TXmlDNode* node) { StrictIn(s, Label(node)); }
    void Strict(std::string_view s, const TXmlDName& name) { StrictIn(s, name.View()); }

    void StrictIn(std::string_view s, std::string_view label) {
        if (!gbk_) {
            out_.append(s);
            return;
        }
        const char* p = s.data();
        const char* end = p + s.size();
        while (p < end) {
            const char* run = p;
            while (p < end && static_cast<unsigned char>(*p) < 0x80)
                ++p;
            out_.append(run, p - run);
            if (p < end)
                p += ConvertStrict(std::string_view(p, end - p), label);
        }
    }

    static std::string_view Label(const TXmlDNode* node) { return node->NodeName.View(); }

    static bool IsAttributeBlank(char c) { return c == '\t' || c == '\n' || c == '\r'; }

    bool Special(char c) const {
        return c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' ||
               (gbk_ && static_cast<unsigned char>(c) >= 0x80);
    }

    // One character of a value in GBK; a reference for what GBK cannot hold.
    std::size_t Convert(std::string_view rest, const TXmlDNode*) {
        uint32_t cp;
        std::size_t n = DecodeUtf8Char(rest, cp);
        if (n != 0 && AppendGbkChar(out_, cp))
            return n;
        out_ += "&#" + std::to_string(n != 0 ? cp : 0xFFFD) + ";";
        return n != 0 ? n : 1;
    }

    // One character of markup in GBK; refused when GBK cannot hold it.
    std::size_t ConvertStrict(std::string_view rest, std::string_view label) {
        uint32_t cp;
        std::size_t n = DecodeUtf8Char(rest, cp);
        if (n != 0 && AppendGbkChar(out_, cp))
            return n;
        char code[16];
        if (n != 0)
            std::snprintf(code, sizeof code, "U+%04X", cp);
        else
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(rest[0]));
        Fail("в узле " + Quoted(label) + " есть символ " + code + ", которого нет в кодировке GBK");
    }

    std::string& out_;
    const bool gbk_;
    const bool layoutAsReferences_;
};

std::string TXmlDNode::GetXml() const {
    std::string out;
    TXmlDWriter(out, false).Write(this, false);
    return out;
}

std::string TXmlDNode::GetText() const {
    switch (NodeType) {
    case XMLDNODE_ATTRIBUTE:
    case XMLDNODE_TEXT:
    case XMLDNODE_CDATA_SECTION:
    case XMLDNODE_COMMENT:
    case XMLDNODE_PROCESSING_INSTRUCTION:
        return GetNodeValue();
    case XMLDNODE_ELEMENT:
    case XMLDNODE_DOCUMENT:
    case XMLDNODE_DOCUMENT_FRAGMENT:
        break;
    default:
        return "";
    }
    // The texts of the element, text and CDATA descendants reached through elements.
    std::string out;
    const TXmlDNode* node = firstChild_;
    while (node != nullptr) {
        bool element = node->NodeType == XMLDNODE_ELEMENT;
        if (node->NodeType == XMLDNODE_TEXT || node->NodeType == XMLDNODE_CDATA_SECTION)
            out.append(static_cast<const TXmlDText*>(node)->Data.View());
        if (element && node->firstChild_ != nullptr) {
            node = node->firstChild_;
            continue;
        }
        while (node->NextSibling == nullptr && node->ParentNode != this)
            node = node->ParentNode;
        node = node->NextSibling;
    }
    return out;
}

// ---- TXmlDDocument ----

namespace {

// The system's code page: the bytes of a document that declares no encoding and has no UTF-8
// byte-order mark are GBK, even where they would also pass for UTF-8.
constexpr std::string_view UndeclaredCharset = "GBK";

// What the loader looks for in the values of a loaded text, sixteen bytes at a time, reading
// on into the padding after the text. Values are short: this costs less than a call to the C
// library's search.
namespace valuebytes {

// The bits of the bytes of the block at `at` that belong to value.
inline unsigned InValue(std::string_view value, std::size_t at) {
    const std::size_t left = value.size() - at;
    return left >= 16 ? 0xFFFFu : (1u << left) - 1;
}

inline __m128i Block(std::string_view value, std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + at));
}

inline unsigned Hits(__m128i matches) {
    return static_cast<unsigned>(_mm_movemask_epi8(matches));
}

// Whitespace-only text with a line break: layout, dropped unless whitespace is preserved. Most
// texts show a visible byte in their first block.
inline bool IsLayout(std::string_view value) {
    unsigned breaks = 0;
    for (std::size_t at = 0; at < value.size(); at += 16) {
        const __m128i bytes = Block(value, at);
        const unsigned inValue = InValue(value, at);
        const __m128i blank =
            _mm_cmpeq_epi8(_mm_subs_epu8(bytes, _mm_set1_epi8(0x20)), _mm_setzero_si128());
        if ((~Hits(blank) & inValue) != 0)
            return false;
        breaks |= Hits(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))) &
                  inValue;
    }
    return breaks != 0;
}

// A reference may need decoding.
inline bool HasReference(std::string_view value) {
    for (std::size_t at = 0; at < value.size(); at += 16)
        if ((Hits(_mm_cmpeq_epi8(Block(value, at), _mm_set1_epi8('&'))) & InValue(value, at)) != 0)
            return true;
    return false;
}

} // namespace valuebytes

} // namespace

// Builds a document's tree from its text in one pass of the tokenizer, the nodes made in the
// document's store, values left in the text; a value with a reference is decoded where it
// stands (the text is the store's own copy).
class TXmlDLoader {
public:
    // Replaces the document's content by the tree of UTF-8 text, which its store copies. With
    // checkUtf8, text that is no UTF-8 leaves the document as it was, and false is returned.
    static bool Load(TXmlDDocument& document, std::string_view text, bool checkUtf8) {
        TXmlDStorage::TSourceCopy source(text, checkUtf8);
        if (!source)
            return false;
        TXmlDNode& node = document;
        node.RemoveAllChildren();
        node.RemoveAllAttributes();
        // The old content goes with its store unless someone still holds part of it; the
        // document's own lists stay.
        std::unique_ptr<TXmlDNodeLists> lists = node.Storage()->TakeLists(&node);
        if (node.Storage()->Unshared()) {
            node.Storage()->Reset();
        } else {
            node.Storage()->Release();
            node.storage_ = new TXmlDStorage;
        }
        node.Storage()->PutLists(&node, std::move(lists));
        TXmlDLoader(document, *node.Storage())
            .Run(node.Storage()->AdoptSource(source), text.size());
        return true;
    }

private:
    TXmlDLoader(TXmlDDocument& document, TXmlDStorage& storage)
        : document_(document), storage_(storage) {}

    // text is followed by TXmlDStorage::SourcePadding bytes that may be read.
    void Run(char* text, std::size_t size) {
        text_ = text;
        scanner_.Reset({text, size});
        try {
            scanner_.ReadAll(*this);
        } catch (...) {
            // The attributes of a start tag belong to its element once the token after them
            // was read whole; a failure before that leaves the element without them.
            if (scanner_.Position() == attributesEnd_)
                parent_->RemoveAllAttributes();
            throw;
        }
        // A document cut off inside an element is damaged, not complete.
        if (depth_ != 0)
            throw EXmlError("Ошибка в XML-документе: неожидаемое завершение текста");
    }

    // What each token stands for, built as the tokenizer reads it.
    friend class TXmlScanner;
    void ProcessingInstruction(std::string_view name, std::string_view value) {
        Append(storage_.New<TXmlDProcessingInstruction>(Name(name), TXmlDString(value)));
    }
    void DocumentType(std::string_view name, std::string_view) {
        // The insertion rules decide where a document type may stand.
        parent_->AppendChild(storage_.New<TXmlDDocumentType>(Name(name)));
    }
    void Comment(std::string_view value) { Append(storage_.New<TXmlDComment>(TXmlDString(value))); }
    void CData(std::string_view value) {
        // The tokenizer itself refuses text and end tags outside the elements.
        if (depth_ == 0)
            Fail("неправильная конструкция в XML-документе");
        Append(storage_.New<TXmlDCDATASection>(TXmlDString(value)));
    }
    void ElementBegin(std::string_view name) {
        if (depth_ >= MaxLoadDepth)
            Fail("слишком глубокая вложенность элементов");
        TXmlDElement* element = storage_.New<TXmlDElement>(Name(name));
        Append(element);
        parent_ = element;
        ++depth_;
    }
    // An attribute goes straight to the element of its start tag, its record right after the
    // element's others in the store; a repeated attribute sets the value again.
    void Attribute(std::string_view nameBytes, std::string_view valueBytes) {
        const TXmlDNameEntry* name = Name(nameBytes);
        const TXmlDString value = Decoded(valueBytes);
        TXmlDNode* element = parent_;
        TXmlDAttributeRecord* records = element->attrRecords_;
        const uint32_t count = element->attrCount_;
        attributesEnd_ = scanner_.Position();
        for (uint32_t i = 0; i < count; ++i)
            if (records[i].Name == name) {
                records[i].Value = value;
                return;
            }
        constexpr std::size_t recordSize = sizeof(TXmlDAttributeRecord);
        if (count == 0 || !storage_.Extend(records + count, recordSize)) {
            // A name kept since the element's last record, or a full page, came between.
            auto* moved =
                static_cast<TXmlDAttributeRecord*>(storage_.Allocate((count + 1) * recordSize));
            std::copy_n(records, count, moved);
            records = element->attrRecords_ = moved;
        }
        records[count].Name = name;
        records[count].Value = value;
        element->attrCount_ = element->attrCapacity_ = count + 1;
    }
    void ElementEnd(std::string_view) {
        // The tokenizer matched the end tag with the open element's name.
        parent_ = parent_->ParentNode;
        --depth_;
    }
    [[gnu::always_inline]] void Text(std::string_view value) {
        if (document_.PreserveWhiteSpace || !valuebytes::IsLayout(value))
            Append(storage_.New<TXmlDText>(Decoded(value)));
    }

private:
    // Names of up to eight bytes are remembered by their bytes: a document uses a few names
    // over and over, and a name seen before then costs one look-up instead of hashing and
    // comparing. A name holds no zero byte, so its bytes and zeros after them tell it apart.
    const TXmlDNameEntry* Name(std::string_view name) {
        if constexpr (std::endian::native == std::endian::little) {
            if (name.size() - 1 < sizeof(uint64_t)) {
                uint64_t word;
                std::memcpy(&word, name.data(), sizeof word); // the padding covers the end
                word &= ~uint64_t{0} >> (64 - 8 * name.size());
                TRecentName& recent =
                    recentNames_[(word * 0x9E3779B97F4A7C15ULL) >> (64 - RecentNameBits)];
                if (recent.Word != word || recent.Entry == nullptr)
                    recent = {word, storage_.Intern(name, true)};
                return recent.Entry;
            }
        }
        return storage_.Intern(name, true);
    }

    // A node made here goes at the end of its parent's children with the count of that link.
    // An element made here has no lists to keep in step and counts its children in the store.
    void Append(TXmlDNode* node) {
        TXmlDNode* parent = parent_;
        if (depth_ == 0) {
            parent->Link(false, node, nullptr);
            return;
        }
        node->ParentNode = parent;
        node->PreviousSibling = parent->lastChild_;
        (parent->lastChild_ ? parent->lastChild_->NextSibling : parent->firstChild_) = node;
        parent->lastChild_ = node;
        node->RefCount.store(1, std::memory_order_relaxed);
    }

    // Values keep their bytes in the text; a value with a reference is decoded over its own
    // bytes (it is never longer decoded).
    TXmlDString Decoded(std::string_view value) {
        if (!valuebytes::HasReference(value))
            return TXmlDString(value);
        char* at = text_ + (value.data() - text_);
        return TXmlDString(std::string_view(at, DecodeXmlCharactersInPlace(at, value.size())));
    }

    struct TRecentName {
        uint64_t Word = 0;
        const TXmlDNameEntry* Entry = nullptr;
    };
    static constexpr int RecentNameBits = 6;

    TXmlDDocument& document_;
    TXmlDStorage& storage_;
    char* text_ = nullptr;
    TXmlScanner scanner_;
    // The innermost open element (the document outside them) and the number of open elements.
    TXmlDNode* parent_ = &document_;
    std::size_t depth_ = 0;
    // Where the tokenizer stood after the last attribute it gave.
    const char* attributesEnd_ = nullptr;
    TRecentName recentNames_[1 << RecentNameBits];
};

TXmlDDocument::TXmlDDocument() : TXmlDNode(XMLDNODE_DOCUMENT) {
    SetNameFields(&DocumentName);
}

TXmlDDocumentType* TXmlDDocument::Doctype() const {
    for (TXmlDNode* child = FirstChild(); child != nullptr; child = child->NextSibling)
        if (child->NodeType == XMLDNODE_DOCUMENT_TYPE)
            return static_cast<TXmlDDocumentType*>(child);
    return nullptr;
}

TXmlDElement* TXmlDDocument::DocumentElement() const {
    for (TXmlDNode* child = FirstChild(); child != nullptr; child = child->NextSibling)
        if (child->NodeType == XMLDNODE_ELEMENT)
            return static_cast<TXmlDElement*>(child);
    return nullptr;
}

void TXmlDDocument::Load(std::istream& stream) {
    // One read of everything from the current position, in large blocks.
    std::streambuf* buffer = stream.rdbuf();
    std::string bytes;
    if (std::streamsize available = buffer->in_avail(); available > 0) {
        bytes.resize(static_cast<std::size_t>(available));
        bytes.resize(static_cast<std::size_t>(buffer->sgetn(bytes.data(), available)));
    }
    char block[1 << 16];
    while (std::streamsize got = buffer->sgetn(block, sizeof block))
        bytes.append(block, static_cast<std::size_t>(got));
    LoadDecoded(DecodeXmlDocument(std::move(bytes), UndeclaredCharset));
}

void TXmlDDocument::Load(const std::string& fileName) {
    std::string bytes;
    try {
        bytes = rtl::ReadFileBytes(fileName);
    } catch (const rtl::EInOutError& error) {
        throw EXmlError(error.what());
    }
    LoadDecoded(DecodeXmlDocument(std::move(bytes), UndeclaredCharset));
}

void TXmlDDocument::LoadXML(const std::string& text) {
    // Program text is UTF-8 whatever it declares; other bytes are decoded as a file would be.
    std::string_view utf8 = text;
    if (utf8.starts_with(rtl::Utf8ByteOrderMark))
        utf8.remove_prefix(rtl::Utf8ByteOrderMark.size());
    if (!TXmlDLoader::Load(*this, utf8, true))
        LoadDecoded(DecodeXmlDocument(text, UndeclaredCharset));
}

void TXmlDDocument::LoadDecoded(std::string text) {
    TXmlDLoader::Load(*this, text, false);
}

std::string TXmlDDocument::SaveToBytes() const {
    std::string out;
    out.reserve(Storage()->Source().size() + 64);
    out.append(SavedDeclaration);
    // The fixed declaration line replaces a declaration kept from loading.
    TXmlDWriter(out, true, !PreserveWhiteSpace).Write(this, true);
    return out;
}

void TXmlDDocument::Save(std::ostream& stream) const {
    std::string bytes = SaveToBytes();
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TXmlDDocument::Save(const std::string& fileName) const {
    std::string bytes = SaveToBytes();
    try {
        rtl::WriteFileAtomically(fileName, bytes);
    } catch (const rtl::EInOutError& error) {
        throw EXmlError(error.what());
    }
}

TRef<TXmlDNode> TXmlDDocument::Clone() const {
    TRef<TXmlDDocument> copy = MakeRef<TXmlDDocument>();
    copy->PreserveWhiteSpace = PreserveWhiteSpace;
    return TRef<TXmlDNode>(copy.get());
}

} // namespace vexa
