// Run-time packages: shared libraries loaded by name from the installation's bin/ folder only.
// A package exports one descriptor (VEXA_PACKAGE) whose initialisation runs once the library
// is loaded (it registers the package's classes and creates its singletons) and whose
// finalisation runs before it is unloaded. Loading is a state machine; a step that fails keeps
// its reason in the package's error string and undoes what the steps before it did.
#pragma once

#include "platform/rtl/PlatformError.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::classreg {

// What a package library exports under the name VexaPackageDescriptor.
struct TPackageDescriptor {
    std::uint32_t Magic;      // PackageMagic: marks the library as a package
    std::uint32_t AbiVersion; // PackageAbiVersion of the loader it was built for
    void (*Initialize)();     // registers classes and creates singletons; may be null
    void (*Finalize)();       // frees what Initialize made; may be null
};

// The descriptor's marker and the version of the descriptor's layout.
inline constexpr std::uint32_t PackageMagic = 0x56585047; // "VXPG"
inline constexpr std::uint32_t PackageAbiVersion = 1;

// A package failed to load or unload: "Can't load package <name>.\n<reason>".
class EPackageError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// Where a package is on its way in and out.
enum class TPackageState {
    psResolved,    // its name was turned into a library file in bin/
    psOpened,      // the library is open
    psChecked,     // its descriptor was found and fits this loader
    psInitialised, // its initialisation ran: it is in use
    psUnloaded     // its finalisation ran and the library is closed
};

// One package known to the loader, loaded or failed.
class TPackage {
public:
    // The name as the caller first gave it ("X.bpl", "X", "X.dll").
    const std::string& Name() const { return name_; }
    // The library file it maps to, "<bin>/libX.so"; empty when the name is not a bare name.
    const std::string& FileName() const { return fileName_; }
    // The last step it reached.
    TPackageState State() const { return state_; }
    // True when the last load or unload failed; ErrorString tells why.
    bool HasError() const { return !errorString_.empty(); }
    // Why the last load or unload failed; empty when it did not.
    const std::string& ErrorString() const { return errorString_; }
    // How many loads are not yet matched by an unload.
    int LoadCount() const { return loadCount_; }

private:
    friend class TPackageLoader;
    std::string name_;
    std::string fileName_;
    TPackageState state_ = TPackageState::psResolved;
    std::string errorString_;
    int loadCount_ = 0;
    void* handle_ = nullptr;
    const TPackageDescriptor* descriptor_ = nullptr;
};

// The library file of a package name in BinDir (which ends with "/"): a name ending in ".bpl"
// or ".dll" (any letter case) loses that ending, and "lib" + name + ".so" follows BinDir.
// Raises EPackageError when the name is not a bare file name (empty, "." or "..", holding "/"
// or a NUL character), so that no name can point outside BinDir.
std::string PackageFileName(std::string_view name, std::string_view binDir);

// The process's packages; used on the main thread.
class TPackageLoader {
public:
    // The one loader of the process.
    static TPackageLoader& Instance();

    // Loads the package Name from BinDir and runs its initialisation; a package already in
    // use (the same library file, whatever ending its name had) only counts one more load. Raises
    // EPackageError "Can't load package <Name>.\n<why>" when the name is not a bare name, the
    // library cannot be opened, it has no fitting descriptor or its initialisation raises; the
    // library is then closed again, the classes it registered are gone and the package keeps the
    // reason in ErrorString.
    const TPackage& LoadPackage(std::string_view name, std::string_view binDir);
    // Undoes one load of the package Name ("X.bpl", "X" and "X.dll" are one package); the last one
    // runs its finalisation, removes the classes it registered and closes the library. A package
    // not in use does nothing. An exception of the finalisation is kept in ErrorString and raised
    // as EPackageError after the package has been unloaded all the same.
    void UnloadPackage(std::string_view name);
    // Unloads every package in use, the last loaded first; errors are kept, not raised.
    void UnloadAllPackages();
    // The package of that name ("X.bpl", "X" and "X.dll" are one package), loaded or failed;
    // nullptr when it was never asked for.
    const TPackage* FindPackage(std::string_view name) const;
    // Every package asked for, in the order of the first request.
    std::vector<const TPackage*> Packages() const;

private:
    TPackageLoader() = default;
    TPackage& Record(std::string_view name, const std::string& fileName);
    void Open(TPackage& package);
    void Check(TPackage& package);
    void Initialise(TPackage& package);
    void Unload(TPackage& package);
    [[noreturn]] void Fail(TPackage& package, const std::string& reason);

    std::vector<std::unique_ptr<TPackage>> packages_;
    std::vector<TPackage*> loadOrder_;
};

} // namespace vexa::classreg

// Declares the current library a package with the given initialisation and finalisation
// (functions without arguments, or nullptr). Use once per package library.
#define VEXA_PACKAGE(initialize, finalize)                                                         \
    extern "C" __attribute__((visibility("default")))                                              \
    const vexa::classreg::TPackageDescriptor VexaPackageDescriptor = {                             \
        vexa::classreg::PackageMagic, vexa::classreg::PackageAbiVersion, (initialize), (finalize)}
