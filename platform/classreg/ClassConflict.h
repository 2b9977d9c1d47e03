// A class name taken twice: the registry's error for the second registration and the loader's
// error for a package whose initialisation made it. Two builds of one edition register the same
// class names, so an installation that names both packages gets the loader's error naming both.
#pragma once

#include "platform/classreg/ClassRegistry.h"
#include "platform/classreg/Package.h"

#include <string>

namespace vexa::classreg {

// What RegisterClass raises for a name that is taken: "A class named X already exists", followed
// by " in package P" when a package registered it.
class EClassExists : public EClassError {
public:
    EClassExists(std::string className, std::string ownerPackage);
    const std::string& ClassName() const { return className_; }
    // The package that holds the name; empty when the program itself registered it.
    const std::string& OwnerPackage() const { return ownerPackage_; }

private:
    std::string className_;
    std::string ownerPackage_;
};

// What TPackageLoader::LoadPackage raises when the package's initialisation registered a class
// name that is taken (by a package loaded before it, or by the program); the package is then
// unloaded again like any package that failed to load.
class EPackageConflict : public EPackageError {
public:
    EPackageConflict(const std::string& message, std::string package, std::string className,
                     std::string ownerPackage)
        : EPackageError(message), package_(std::move(package)), className_(std::move(className)),
          ownerPackage_(std::move(ownerPackage)) {}
    // The package that was refused.
    const std::string& Package() const { return package_; }
    const std::string& ClassName() const { return className_; }
    // The package that holds the name; empty when the program itself registered it.
    const std::string& OwnerPackage() const { return ownerPackage_; }

private:
    std::string package_;
    std::string className_;
    std::string ownerPackage_;
};

} // namespace vexa::classreg
