// A shared library opened at run time by its absolute path and closed with its owner.
#pragma once

#include <string>

namespace vexa::sys {

class TSharedLibrary {
public:
    // Opens the library at Path; only an absolute path is ever opened, so that no search path
    // can substitute another library. IsLoaded tells whether it worked.
    explicit TSharedLibrary(const std::string& path);
    ~TSharedLibrary();
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // True when the library is open.
    bool IsLoaded() const { return handle_ != nullptr; }

    // The address of the exported symbol Name; null when it is missing or nothing is loaded.
    void* Symbol(const std::string& name) const;

private:
    void* handle_ = nullptr;
};

} // namespace vexa::sys
