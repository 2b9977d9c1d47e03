// A package for the tests built for another version of the package loader.
#include "platform/classreg/Package.h"

extern "C" __attribute__((visibility("default")))
const vexa::classreg::TPackageDescriptor VexaPackageDescriptor = {
    vexa::classreg::kPackageMagic, vexa::classreg::kPackageAbiVersion + 1, nullptr, nullptr};
