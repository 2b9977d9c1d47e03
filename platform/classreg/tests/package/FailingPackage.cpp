// A package for the tests whose initialisation registers a class and then fails.
#include "platform/classreg/Package.h"
#include "platform/classreg/tests/package/Greeter.h"

#include <stdexcept>

namespace {

class TFailingGreeter : public TGreeter {
public:
    std::string Greet() const override { return "never"; }
};

void Initialize() {
    vexa::classreg::RegisterClass<TFailingGreeter>("TFailingGreeter");
    throw std::runtime_error("no licence for this package");
}

} // namespace

VEXA_PACKAGE(Initialize, nullptr);
