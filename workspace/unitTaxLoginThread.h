// The taxpayer login off the user-interface thread: the action runs on a worker of its own and
// reads no window; its result and message reach the user-interface thread through the
// dispatcher. The thread ends itself.
#pragma once

#include <functional>
#include <string>

namespace vexa {

using TLoginThreadAction = std::function<bool(std::string& ServiceMessage)>;
using TOnLoginThreadCompleted =
    std::function<void(bool IsLogined, const std::string& ServiceMessage)>;

class TTaxLoginThread {
public:
    // Runs Action on a new thread (an exception counts as a failure with its text) and then
    // OnCompleted on the user-interface thread.
    static void Start(TLoginThreadAction Action, TOnLoginThreadCompleted OnCompleted);
};

} // namespace vexa
