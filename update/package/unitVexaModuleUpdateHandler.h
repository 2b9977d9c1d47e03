// The update handler of the main window's categories and modules. Module rows carry URLs that
// are opened and frame classes that are created, so the records are applied only when the
// answer's recordsSignature, made with the update key, covers them.
#pragma once

#include "update/package/unitVexaUpdateHandler.h"

#include <string>

namespace vexa {

class UpdateEntity;

// The text the records signature covers: for each category and then each module of the
// answer, in order, a line "VexaCategory" or "VexaModule" followed by one line per property,
// "<name>=<byte length of the value>:<value>", in wire order (numbers and Booleans as decimal
// text and "true"/"false").
std::string ModuleRecordsText(const UpdateEntity& Answer);

class TVexaModuleUpdateHandler : public TVexaUpdateHandler {
public:
    // Saves the answer's categories, then its modules: a record marked deleted deletes the
    // row of its name, a record whose name has a row rewrites it, any other is appended to the
    // table only. Nothing when the records are not signed by the update key (logged).
    void DoUpdtae(const UpdateEntity& Answer) override;
    const char* ClassName() const override { return "TVexaModuleUpdateHandler"; }
};

} // namespace vexa
