// Who hears of changed proxy settings: the settings object calls the observer on the thread
// that changed them whenever the proxy settings change (a proxy setter stored a new value, or
// LoadGlobalConfig read the stored ones again), so that the web proxy applies them to the next
// call. A plain pointer: it is set while the core loads, in whatever order its parts start.
#pragma once

namespace vexa {

using TProxySettingsObserver = void (*)();
inline TProxySettingsObserver ProxySettingsObserver = nullptr;

} // namespace vexa
