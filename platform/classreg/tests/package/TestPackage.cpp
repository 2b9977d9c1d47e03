// A package for the tests: registers TPackagedGreeter and creates a singleton when loaded,
// frees it when unloaded, and reports both steps in the environment variable
// VEXA_TEST_PACKAGE_STATE.
#include "platform/classreg/Package.h"
#include "platform/classreg/tests/package/Greeter.h"

#include <cstdlib>
#include <memory>

namespace {

class TPackagedGreeter : public TGreeter {
public:
    std::string Greet() const override { return "hello from the package"; }
};

std::unique_ptr<TPackagedGreeter> Singleton;

void Initialize() {
    vexa::classreg::RegisterClass<TPackagedGreeter>("TPackagedGreeter");
    Singleton = std::make_unique<TPackagedGreeter>();
    setenv("VEXA_TEST_PACKAGE_STATE", "initialised", 1);
}

void Finalize() {
    Singleton.reset();
    setenv("VEXA_TEST_PACKAGE_STATE", "finalised", 1);
}

} // namespace

VEXA_PACKAGE(Initialize, Finalize);
