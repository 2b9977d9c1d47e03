/*
 * Keeps one hook table for the program and counts a missing UpdateOver as over.
 */
#include "shell/unitUpdateSeam.h"

namespace vexa {

TUpdateHooks& UpdateHooks() {
    static TUpdateHooks hooks;
    return hooks;
}

bool UpdateIsOver() {
    const TUpdateHooks& hooks = UpdateHooks();
    return !hooks.UpdateOver || hooks.UpdateOver();
}

} // namespace vexa
