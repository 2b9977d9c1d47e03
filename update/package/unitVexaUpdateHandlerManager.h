// The registry of update handlers: every answer of the update service passes through the
// registered handlers in the order they registered.
#pragma once

#include "update/package/unitVexaUpdateHandler.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexa {

class TVexaUpdateHandlerManager : public TVexaUpdateHandler {
public:
    // Appends the handler under its class name; the manager owns it.
    void RegisterHandler(std::unique_ptr<TVexaUpdateHandler> Handler);
    // Removes and frees the first handler registered under the class name of Handler, if any.
    void UnRegisterHandler(const TVexaUpdateHandler& Handler);
    // Passes Answer to every handler in registration order.
    void DoUpdtae(const UpdateEntity& Answer) override;
    // The class names of the registered handlers, in order.
    std::vector<std::string> HandlerNames() const;

private:
    std::vector<std::pair<std::string, std::unique_ptr<TVexaUpdateHandler>>> handlers_;
};

// The registry, created when the update package loads and freed with its handlers when it
// unloads.
extern TVexaUpdateHandlerManager* VexaUpdateHandlerManager;

} // namespace vexa
