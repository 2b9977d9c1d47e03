// A library opened when one of its functions is first called rather than with the program.
// Libraries that the first window does not need but that drag in many others (TLS, Kerberos,
// archive formats) cost every start otherwise. Each such library has a file of ours that
// defines the entry points the client calls under their own names and forwards them; callers
// keep the library's plain interface.
#pragma once

#include <dlfcn.h>

namespace vexa::sys {

// The library's handle, nullptr when it cannot be opened. Never closed: its global state lives
// until the process ends. Call it from a function-local static so that it is opened once.
inline void* OpenLazyLibrary(const char* SoName) {
    return ::dlopen(SoName, RTLD_NOW | RTLD_LOCAL);
}

// The library's own definition of Name, nullptr when there is none.
template <typename TFunction> TFunction LazyEntry(void* Library, const char* Name) {
    return Library != nullptr ? reinterpret_cast<TFunction>(::dlsym(Library, Name)) : nullptr;
}

} // namespace vexa::sys

// Inside a forwarding definition of Name: `real` is the library's own Name, or nullptr.
#define VEXA_LAZY_ENTRY(library, name)                                                             \
    static const auto real = ::vexa::sys::LazyEntry<decltype(&name)>(library(), #name)
