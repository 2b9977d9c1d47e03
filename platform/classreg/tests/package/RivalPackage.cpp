// A package for the tests that registers a class of its own and then the class name that
// TestPackage holds, as a second build of one edition would.
#include "platform/classreg/Package.h"
#include "platform/classreg/tests/package/Greeter.h"

namespace {

class TRivalGreeter : public TGreeter {
public:
    std::string Greet() const override { return "hello from the rival"; }
};

void Initialize() {
    vexa::classreg::RegisterClass<TRivalGreeter>("TRivalOnlyGreeter");
    vexa::classreg::RegisterClass<TRivalGreeter>("TPackagedGreeter");
}

} // namespace

VEXA_PACKAGE(Initialize, nullptr);
