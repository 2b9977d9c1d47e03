// The class registry: classes registered under a name with a factory, looked up and created by
// name, the created object type-checked against the class the caller expects. Classes that a
// run-time package registers while it initialises belong to that package and leave the
// registry when it is unloaded.
#pragma once

#include "platform/rtl/PlatformError.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vexa::classreg {

// Base of every class that can be registered and created by name.
class TPersistent {
public:
    virtual ~TPersistent();
};

// Makes a new object of one registered class.
using TClassFactory = std::function<std::unique_ptr<TPersistent>()>;

// Every failure of the registry: "Class X not found", "A class named X already exists",
// "X is not a Y" (the created object is not of the expected class).
class EClassError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// Registers a factory under ClassName (compared without regard to case). Raises EClassError
// "A class named X already exists" when the name is taken, or when the name or the factory is
// empty; the registry is then unchanged. While a package initialises, the class belongs to it.
void RegisterClass(std::string_view className, TClassFactory factory);

// Registers the class T, made with its default constructor.
template <typename T> void RegisterClass(std::string_view className) {
    static_assert(std::is_base_of_v<TPersistent, T>, "registered classes derive from TPersistent");
    RegisterClass(className, [] { return std::unique_ptr<TPersistent>(std::make_unique<T>()); });
}

// Removes the class of that name; an unknown name does nothing.
void UnRegisterClass(std::string_view className);

// True when a class of that name is registered.
bool IsClassRegistered(std::string_view className);

// The registered names, in registration order.
std::vector<std::string> RegisteredClassNames();

// A new object of the class of that name. Raises EClassError "Class X not found" when none is
// registered; an exception of the factory passes through.
std::unique_ptr<TPersistent> CreateClass(std::string_view className);

// A new object of the class of that name as a T. Raises EClassError "Class X not found" when
// none is registered and "X is not a <ExpectedName>" when the object it makes is not a T (the
// object is then destroyed).
template <typename T>
std::unique_ptr<T> CreateClassAs(std::string_view className, std::string_view expectedName) {
    std::unique_ptr<TPersistent> object = CreateClass(className);
    T* typed = dynamic_cast<T*>(object.get());
    if (typed == nullptr)
        throw EClassError(std::string(className) + " is not a " + std::string(expectedName));
    object.release();
    return std::unique_ptr<T>(typed);
}

} // namespace vexa::classreg
