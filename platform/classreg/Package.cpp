// Loading and unloading of run-time packages with dlopen, one state step at a time.
#include "platform/classreg/Package.h"
#include "platform/classreg/ClassConflict.h"
#include "platform/classreg/RegistryOwner.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <dlfcn.h>
#include <optional>

namespace vexa::classreg {

namespace {

// The length test comes first: for a text shorter than the ending the subtraction would wrap
// around and substr would throw.
bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() &&
           rtl::SameText(text.substr(text.size() - ending.size()), ending);
}

// Classes registered while it lives belong to one package.
class TRegisteringAs {
public:
    TRegisteringAs(const void* owner, std::string_view ownerName) {
        detail::SetRegisteringOwner(owner, ownerName);
    }
    // Runs however the scope is left, so classes the program registers later are not credited to
    // the package and removed along with it.
    ~TRegisteringAs() { detail::SetRegisteringOwner(nullptr); }
    TRegisteringAs(const TRegisteringAs&) = delete;
    TRegisteringAs& operator=(const TRegisteringAs&) = delete;
};

// dlerror clears the error as it returns it, so it is called once and the text is copied before
// another dl call can overwrite it.
std::string CurrentDlError() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown error";
}

} // namespace

// The name without a ".bpl" or ".dll" ending: what tells packages apart inside one folder.
std::string_view PackageBaseName(std::string_view name) {
    // One ending at most is removed, so "X.bpl.dll" becomes "X.bpl". The result is a view into the
    // caller's characters and lives no longer than they do.
    if (EndsWithNoCase(name, ".bpl") || EndsWithNoCase(name, ".dll"))
        name.remove_suffix(4);
    return name;
}

std::string PackageFileName(std::string_view name, std::string_view binDir) {
    const std::string_view base = PackageBaseName(name);
    // Tested after the ending is gone: ".bpl" leaves an empty base and "...bpl" leaves "..", and
    // both are refused. A NUL would cut the path short when dlopen reads it as a C string.
    const bool bare = !base.empty() && base != "." && base != ".." &&
                      base.find('/') == std::string_view::npos &&
                      base.find('\0') == std::string_view::npos;
    if (!bare)
        throw EPackageError("\"" + std::string(name) + "\" is not the name of a package in " +
                            std::string(binDir));
    return std::string(binDir) + "lib" + std::string(base) + ".so";
}

// Destroying the loader at exit frees the records but closes no library; that takes a call to
// UnloadAllPackages.
TPackageLoader& TPackageLoader::Instance() {
    static TPackageLoader loader;
    return loader;
}

const TPackage& TPackageLoader::LoadPackage(std::string_view name, std::string_view binDir) {
    // The name error is held back until a record exists, so that a refused name can also be looked
    // up later with its reason.
    std::string fileName, nameError;
    try {
        fileName = PackageFileName(name, binDir);
    } catch (const EPackageError& error) {
        nameError = error.what();
    }
    TPackage& package = Record(name, fileName);
    // Only a package in use stops here; one that failed or was unloaded goes through every step
    // again.
    if (package.state_ == TPackageState::psInitialised) {
        ++package.loadCount_;
        return package;
    }
    package.errorString_.clear();
    package.state_ = TPackageState::psResolved;
    if (!nameError.empty())
        Fail(package, nameError);
    // Each step raises through Fail and relies on the one before: Check needs the open handle,
    // Initialise the descriptor.
    Open(package);
    Check(package);
    Initialise(package);
    package.loadCount_ = 1;
    // Appended only after initialisation. If A's initialisation loads B, the order is B, A, and
    // UnloadAllPackages takes A down before the B it uses.
    loadOrder_.push_back(&package);
    return package;
}

void TPackageLoader::UnloadPackage(std::string_view name) {
    TPackage* package = const_cast<TPackage*>(FindPackage(name));
    if (package == nullptr || package->state_ != TPackageState::psInitialised)
        return;
    if (--package->loadCount_ > 0)
        return;
    Unload(*package);
    // Unload only records a finalisation error; it is raised here, once the package is fully
    // closed.
    if (package->HasError())
        throw EPackageError("Can't unload package " + package->name_ + ".\n" +
                            package->errorString_);
}

void TPackageLoader::UnloadAllPackages() {
    // Unload erases the package from loadOrder_, which ends the loop. The last element is read
    // afresh each round, since a finalisation may itself unload packages.
    while (!loadOrder_.empty()) {
        TPackage& package = *loadOrder_.back();
        package.loadCount_ = 0;
        Unload(package);
    }
}

const TPackage* TPackageLoader::FindPackage(std::string_view name) const {
    const std::string_view base = PackageBaseName(name);
    for (const auto& package : packages_)
        if (PackageBaseName(package->name_) == base)
            return package.get();
    return nullptr;
}

std::vector<const TPackage*> TPackageLoader::Packages() const {
    std::vector<const TPackage*> result;
    for (const auto& package : packages_)
        result.push_back(package.get());
    return result;
}

// Matches by library file, so "X.bpl" and "X.DLL" in one folder share a record that keeps the
// first name given. A refused name has no file and is matched by its literal text.
TPackage& TPackageLoader::Record(std::string_view name, const std::string& fileName) {
    for (const auto& package : packages_)
        if (fileName.empty() ? package->name_ == name : package->fileName_ == fileName)
            return *package;
    // Held by pointer so that a record keeps its address as the vector grows; loadOrder_, the
    // registry's owner marks and references returned to callers depend on it.
    packages_.push_back(std::make_unique<TPackage>());
    packages_.back()->name_ = std::string(name);
    packages_.back()->fileName_ = fileName;
    return *packages_.back();
}

void TPackageLoader::Open(TPackage& package) {
    ::dlerror();
    package.handle_ = ::dlopen(package.fileName_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (package.handle_ == nullptr)
        Fail(package, CurrentDlError());
    package.state_ = TPackageState::psOpened;
}

void TPackageLoader::Check(TPackage& package) {
    // The descriptor lies inside the library, so the pointer is valid only until dlclose; Unload
    // and Fail both reset it.
    const auto* descriptor =
        static_cast<const TPackageDescriptor*>(::dlsym(package.handle_, "VexaPackageDescriptor"));
    if (descriptor == nullptr)
        Fail(package, package.fileName_ + " is not a package: it has no VexaPackageDescriptor");
    if (descriptor->Magic != PackageMagic || descriptor->AbiVersion != PackageAbiVersion)
        Fail(package, package.fileName_ + " was built for another package loader (version " +
                          std::to_string(descriptor->AbiVersion) + ", this loader " +
                          std::to_string(PackageAbiVersion) + ")");
    package.descriptor_ = descriptor;
    package.state_ = TPackageState::psChecked;
}

void TPackageLoader::Initialise(TPackage& package) {
    // Failures are copied to locals and acted on after the inner block, when the owner mark is
    // cleared and the exception object is gone. Fail closes the library, which may hold that
    // exception's code.
    if (package.descriptor_->Initialize != nullptr) {
        std::string failure;
        std::optional<EClassExists> taken;
        {
            TRegisteringAs owner(&package, PackageBaseName(package.name_));
            try {
                package.descriptor_->Initialize();
            } catch (const EClassExists& error) {
                taken = error;
                failure = error.what();
            } catch (const std::exception& error) {
                failure = error.what();
            } catch (...) {
                failure = "unknown exception";
            }
        }
        if (taken) {
            // Undone like any failed load; the error names the package that holds the name.
            try {
                Fail(package, "its initialisation failed: " + failure);
            } catch (const EPackageError& error) {
                // Uses the name without its ending, the same form under which the registry stores
                // a package as owner.
                throw EPackageConflict(error.what(), std::string(PackageBaseName(package.name_)),
                                       taken->ClassName(), taken->OwnerPackage());
            }
        }
        if (!failure.empty())
            Fail(package, "its initialisation failed: " + failure);
    }
    package.state_ = TPackageState::psInitialised;
}

void TPackageLoader::Unload(TPackage& package) {
    package.errorString_.clear();
    if (package.descriptor_->Finalize != nullptr) {
        try {
            package.descriptor_->Finalize();
        } catch (const std::exception& error) {
            package.errorString_ = std::string("its finalisation failed: ") + error.what();
        } catch (...) {
            package.errorString_ = "its finalisation failed: unknown exception";
        }
    }
    // Comes after the finalisation, which may still use its classes, and before dlclose, as the
    // factories may have their code in the library.
    detail::UnRegisterClassesOf(&package);
    ::dlclose(package.handle_);
    package.handle_ = nullptr;
    package.descriptor_ = nullptr;
    package.state_ = TPackageState::psUnloaded;
    std::erase(loadOrder_, &package);
}

// Usable after any step: the handle is null when the name was refused or dlopen failed. The state
// is left as it was, so a library without a descriptor stays at psOpened and shows how far the
// load got.
void TPackageLoader::Fail(TPackage& package, const std::string& reason) {
    detail::UnRegisterClassesOf(&package);
    if (package.handle_ != nullptr)
        ::dlclose(package.handle_);
    package.handle_ = nullptr;
    package.descriptor_ = nullptr;
    package.loadCount_ = 0;
    package.errorString_ = reason;
    throw EPackageError("Can't load package " + package.name_ + ".\n" + reason);
}

} // namespace vexa::classreg
