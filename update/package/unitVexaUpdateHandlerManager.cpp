/*
 * Keeps the update handlers as pairs of name and owned object, and passes each answer to them one
 * after another.
 */
#include "update/package/unitVexaUpdateHandlerManager.h"

#include <algorithm>

namespace vexa {

namespace {

TVexaUpdateHandlerManager managerInstance;

} // namespace

TVexaUpdateHandlerManager* VexaUpdateHandlerManager = &managerInstance;

void TVexaUpdateHandlerManager::RegisterHandler(std::unique_ptr<TVexaUpdateHandler> Handler) {
    // Read the name before Handler is moved from; Handler must not be null.
    std::string name = Handler->ClassName();
    handlers_.emplace_back(std::move(name), std::move(Handler));
}

void TVexaUpdateHandlerManager::UnRegisterHandler(const TVexaUpdateHandler& Handler) {
    const std::string name = Handler.ClassName();
    const auto found = std::find_if(handlers_.begin(), handlers_.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (found != handlers_.end())
        handlers_.erase(found);
}

void TVexaUpdateHandlerManager::DoUpdtae(const UpdateEntity& Answer) {
    // A handler must not register or unregister handlers from here, as that would invalidate the
    // loop's iterators. An exception skips the remaining handlers.
    for (const auto& entry : handlers_)
        entry.second->DoUpdtae(Answer);
}

std::vector<std::string> TVexaUpdateHandlerManager::HandlerNames() const {
    std::vector<std::string> names;
    for (const auto& entry : handlers_)
        names.push_back(entry.first);
    return names;
}

} // namespace vexa
