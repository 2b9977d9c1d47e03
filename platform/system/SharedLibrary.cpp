// dlopen-based loading of optional libraries.
#include "platform/system/SharedLibrary.h"

#include <dlfcn.h>

namespace vexa::sys {

// Any other path leaves handle_ null. Symbol then returns null and the destructor has nothing to
// close, so a failed load needs no exception.
TSharedLibrary::TSharedLibrary(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

TSharedLibrary::~TSharedLibrary() {
    if (handle_ != nullptr)
        ::dlclose(handle_);
}

void* TSharedLibrary::Symbol(const std::string& name) const {
    return handle_ == nullptr ? nullptr : ::dlsym(handle_, name.c_str());
}

} // namespace vexa::sys
