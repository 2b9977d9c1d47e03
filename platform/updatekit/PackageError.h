// The one exception of update packages: a package, its signature or its installation was
// refused or failed. The message is the reason, in the words the update log shows.
#pragma once

#include "platform/rtl/PlatformError.h"

#include <stdexcept>

namespace vexa::updatekit {

class EPackageError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

} // namespace vexa::updatekit
