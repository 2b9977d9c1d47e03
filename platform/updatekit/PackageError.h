// The one exception of update packages: a package, its signature or its installation was
// refused or failed. The message is the reason, in the words the update log shows.
#pragma once

#include <stdexcept>

namespace vexa::updatekit {

class EPackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vexa::updatekit
