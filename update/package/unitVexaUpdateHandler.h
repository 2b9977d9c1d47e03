// The base of the update handlers: each applies its part of an answer of the update service
// (the module handler its categories and modules).
#pragma once

namespace vexa {

class UpdateEntity;

class TVexaUpdateHandler {
public:
    virtual ~TVexaUpdateHandler();
    // Applies the handler's part of Answer; the base applies nothing.
    virtual void DoUpdtae(const UpdateEntity& Answer) {}
    // The class name under which the registry keeps the handler.
    virtual const char* ClassName() const { return "TVexaUpdateHandler"; }
};

} // namespace vexa
