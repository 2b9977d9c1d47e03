/*
 * Defines the virtual destructor through which derived handlers are destroyed.
 */
#include "update/package/unitVexaUpdateHandler.h"

namespace vexa {

TVexaUpdateHandler::~TVexaUpdateHandler() = default;

} // namespace vexa
