// A package for the tests built for another version of the package loader.
#include "platform/classreg/Package.h"

extern "C" __attribute__((visibility("default")))
const vexa::classreg::TPackageDescriptor VexaPackageDescriptor = {
    vexa::classreg::PackageMagic, vexa::classreg::PackageAbiVersion + 1, nullptr, nullptr};
