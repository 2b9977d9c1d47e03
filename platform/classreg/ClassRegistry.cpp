// The process's one class registry: names in registration order, each with its factory and the
// package (if any) that registered it.
#include "platform/classreg/ClassRegistry.h"

#include "platform/classreg/ClassConflict.h"

#include "platform/classreg/RegistryOwner.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <mutex>

namespace vexa::classreg {

namespace {

// Owner serves only as an identity to compare and is not dereferenced here; OwnerName is a copy,
// so a name clash can be reported without reaching into the package.
struct TClassEntry {
    std::string Name;
    TClassFactory Factory;
    const void* Owner = nullptr; // the package that registered it, or nullptr
    std::string OwnerName;       // that package's name
};

// Lock guards the other three fields. The registering owner is one value for the whole process,
// stamped on each new entry until it is set again.
struct TRegistry {
    std::mutex Lock;
    std::vector<TClassEntry> Entries;
    const void* RegisteringOwner = nullptr;
    std::string RegisteringOwnerName;
};

// Built on the first call, so a registration made during static initialisation already finds a
// complete registry.
TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// The caller must hold Lock and keep it while using the iterator, which a change to Entries can
// invalidate.
std::vector<TClassEntry>::iterator FindEntry(TRegistry& registry, std::string_view className) {
    return std::find_if(
        registry.Entries.begin(), registry.Entries.end(),
        [&](const TClassEntry& entry) { return rtl::SameText(entry.Name, className); });
}

} // namespace

TPersistent::~TPersistent() = default;

// The base is built before the members, so the message reads both strings before they are moved
// from.
EClassExists::EClassExists(std::string className, std::string ownerPackage)
    : EClassError("A class named " + className + " already exists" +
                  (ownerPackage.empty() ? "" : " in package " + ownerPackage)),
      className_(std::move(className)), ownerPackage_(std::move(ownerPackage)) {}

void RegisterClass(std::string_view className, TClassFactory factory) {
    if (className.empty() || !factory)
        throw EClassError("A class needs a name and a factory to be registered");
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    // Lookup and insertion share one lock, so two threads cannot both take a name. The error
    // carries the caller's spelling: with "TForm" registered, asking for "tform" reports "tform".
    const auto taken = FindEntry(registry, className);
    if (taken != registry.Entries.end())
        throw EClassExists(std::string(className), taken->OwnerName);
    registry.Entries.push_back({std::string(className), std::move(factory),
                                registry.RegisteringOwner, registry.RegisteringOwnerName});
}

void UnRegisterClass(std::string_view className) {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    const auto entry = FindEntry(registry, className);
    if (entry != registry.Entries.end())
        registry.Entries.erase(entry);
}

bool IsClassRegistered(std::string_view className) {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    return FindEntry(registry, className) != registry.Entries.end();
}

// Returns copies, so the caller can walk the list while the registry changes.
std::vector<std::string> RegisteredClassNames() {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    std::vector<std::string> names;
    for (const TClassEntry& entry : registry.Entries)
        names.push_back(entry.Name);
    return names;
}

std::unique_ptr<TPersistent> CreateClass(std::string_view className) {
    // A copy taken under the lock remains callable after the entry is erased. Calling it with the
    // lock held would deadlock a constructor that registers a class, as std::mutex is not
    // recursive.
    TClassFactory factory;
    {
        TRegistry& registry = Registry();
        std::lock_guard guard(registry.Lock);
        const auto entry = FindEntry(registry, className);
        if (entry == registry.Entries.end())
            throw EClassError("Class " + std::string(className) + " not found");
        factory = entry->Factory;
    }
    // The factory runs unlocked: constructors may register or create further classes.
    return factory();
}

namespace detail {

void SetRegisteringOwner(const void* owner, std::string_view ownerName) {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    registry.RegisteringOwner = owner;
    registry.RegisteringOwnerName = std::string(ownerName);
}

// Must run before the package's library is closed, because the factories destroyed here may have
// their code in it. Program classes have a null owner, so passing null would remove those instead.
void UnRegisterClassesOf(const void* owner) {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    std::erase_if(registry.Entries, [&](const TClassEntry& entry) { return entry.Owner == owner; });
}

} // namespace detail

} // namespace vexa::classreg
