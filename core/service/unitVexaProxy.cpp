/*
 * Holds the process's proxy settings and transport limits and copies them onto SOAP transports.
 * GetProxySetting gathers values from VexaSystemConfig into locals, then publishes them under the
 * lock; readers take copies under the same lock. A saved change reaches this code through
 * ProxySettingsObserver, which either reads at once or clears settingsRead_ so that
 * EnsureProxySetting reads later.
 */
#include "core/service/unitVexaProxy.h"

#include "core/database/dmCustomMain.h"
#include "core/globals/unitProxySettingsObserver.h"
#include "core/globals/unitVexaSystem.h"
#include "platform/dataset/Database.h"
#include "platform/dispatch/MainThread.h"
#include "platform/rtl/SysUtils.h"

#include <optional>

namespace vexa {

namespace {

TVexaProxy proxyInstance;

const std::string DirectProxyType = "0";

// The settings as stored, for the shared proxy rules.
sys::TProxySettings StoredOf(const TVexaProxySettings& settings) {
    // The values fill the aggregate by position, so their order must match the fields of
    // sys::TProxySettings.
    return {settings.ProxyType,     settings.ProxyHost,     settings.ProxyPort,
            settings.ProxyUserName, settings.ProxyPassword, settings.NeedProxyAuthentication};
}

// The proxy of the settings, whether or not they enable it.
sys::TCurlProxy ProxyOf(const TVexaProxySettings& settings) {
    return sys::CurlProxyAt(StoredOf(settings), {settings.ProxyHost, settings.ProxyPort});
}

// An unknown database counts as closed, so the pointer is tested before Connected().
bool DatabaseOpen() {
    const dataset::TDatabase* database =
        dataset::TSession::Default().FindDatabase(VexaDatabaseName);
    return database != nullptr && database->Connected();
}

// A positive whole number of a setting, scaled; Default when the setting holds none.
template <class T> T PositiveSetting(const char* key, T scale, T Default) {
    int value = 0;
    // Text that is no number, zero and negative values all take the default, so a bad setting
    // cannot produce a zero or negative limit.
    if (!rtl::TryDecimalToInt(VexaSystemConfig->GetGlobalValue(key), value) || value <= 0)
        return Default;
    // The product is computed in T: a stored "30" with scale 1000 gives 30000 milliseconds, and
    // "64" with scale 1 << 20 gives 67108864 bytes.
    return static_cast<T>(value) * scale;
}

// Saved proxy settings apply to the next call, whoever saved them: on the main thread they
// are read at once, otherwise at the main thread's next call.
void ProxySettingsChanged() {
    if (dispatch::MainThreadDispatcher().InMainThread())
        proxyInstance.GetProxySetting();
    else
        proxyInstance.ForgetProxySetting();
}

// The comma expression registers the callback while the statics are initialized; the bool exists
// only to carry it. It stands after proxyInstance, so the object is constructed before the
// callback can reach it.
[[maybe_unused]] const bool observing = (ProxySettingsObserver = &ProxySettingsChanged, true);

} // namespace

TVexaProxy* VexaProxy = &proxyInstance;

TVexaProxySettings TVexaProxy::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// Counts as a read: EnsureProxySetting leaves these values alone until ForgetProxySetting is
// called.
void TVexaProxy::SetSettings(const TVexaProxySettings& Value) {
    std::lock_guard lock(mutex_);
    settings_ = Value;
    settingsRead_ = true;
}

// Changes the type alone. ProxyEnabled, host and port keep their values, and settingsRead_ is
// untouched, so a later read replaces this type.
void TVexaProxy::SetProxyType(const std::string& Value) {
    std::lock_guard lock(mutex_);
    settings_.ProxyType = Value;
}

bool TVexaProxy::PrepareTransport() const {
    std::lock_guard lock(mutex_);
    return prepareTransport_;
}

void TVexaProxy::SetPrepareTransport(bool Value) {
    std::lock_guard lock(mutex_);
    prepareTransport_ = Value;
}

TVexaTransportLimits TVexaProxy::TransportLimits() const {
    std::lock_guard lock(mutex_);
    return limits_;
}

void TVexaProxy::SetTransportLimits(const TVexaTransportLimits& Value) {
    std::lock_guard lock(mutex_);
    limits_ = Value;
}

void TVexaProxy::GetProxySetting() {
    TVexaProxySettings settings;
    const std::string& stored = VexaSystemConfig->ProxyType();
    settings.ProxyType = stored.empty() ? DirectProxyType : stored;
    settings.ProxyHost = VexaSystemConfig->ProxyHost();
    settings.ProxyPort = VexaSystemConfig->ProxyPort();
    settings.ProxyUserName = VexaSystemConfig->ProxyUserName();
    settings.ProxyPassword = VexaSystemConfig->ProxyPassword();
    settings.NeedProxyAuthentication = VexaSystemConfig->NeedProxyAuthentiation();
    // Whether an address results decides ProxyEnabled; for type "5" the same address also supplies
    // host and port.
    const std::optional<sys::TProxyAddress> address = sys::ProxyAddressOf(StoredOf(settings));
    settings.ProxyEnabled = address.has_value();
    if (settings.ProxyType == "5") {
        // The system's proxy takes the place of the stored address.
        settings.ProxyHost = address ? address->Host : std::string();
        settings.ProxyPort = address ? address->Port : std::string();
    }

    // Starts from the built-in defaults, so with the database closed a read puts limits set
    // earlier back to those defaults.
    TVexaTransportLimits limits;
    if (DatabaseOpen()) {
        limits.ConnectTimeoutMs =
            PositiveSetting<long>(ServiceConnectTimeoutKey, 1000, limits.ConnectTimeoutMs);
        limits.TimeoutMs = PositiveSetting<long>(ServiceTimeoutKey, 1000, limits.TimeoutMs);
        limits.MaxReplyBytes = PositiveSetting<std::size_t>(
            ServiceMaxReplySizeKey, std::size_t{1} << 20, limits.MaxReplyBytes);
    }
    // The lock is taken only after all reading is done. Settings, limits and the flag change
    // together, so settingsRead_ is not seen true beside the old settings.
    std::lock_guard lock(mutex_);
    settings_ = settings;
    limits_ = limits;
    settingsRead_ = true;
}

void TVexaProxy::ForgetProxySetting() {
    std::lock_guard lock(mutex_);
    settingsRead_ = false;
}

void TVexaProxy::EnsureProxySetting() {
    {
        // The inner block releases the lock before GetProxySetting takes it again; std::mutex is
        // not recursive, so holding it would deadlock.
        std::lock_guard lock(mutex_);
        if (settingsRead_)
            return;
    }
    // Off the main thread nothing is read, and the caller goes on with the settings as they are.
    if (dispatch::MainThreadDispatcher().InMainThread())
        GetProxySetting();
}

sys::TCurlProxy TVexaProxy::TransferProxy() const {
    const TVexaProxySettings settings = Settings();
    return settings.ProxyEnabled ? ProxyOf(settings) : sys::TCurlProxy{};
}

void TVexaProxy::SetWebServiceProxy(soap::THTTPRIO& HTTPRIO) {
    // Settings() locks and unlocks by itself, so it must run before the lock below is taken.
    // ProxyEnabled is not consulted here; TransferProxy does consult it.
    const sys::TCurlProxy proxy = ProxyOf(Settings());
    soap::THTTPWebNode& node = HTTPRIO.HTTPWebNode;
    node.Proxy = proxy.Url;
    node.NoProxy = proxy.NoProxy;
    node.UserName = proxy.UserName;
    node.Password = proxy.Password;
    std::lock_guard lock(mutex_);
    // Test and clear share one lock, so two threads cannot both use up the same flag.
    if (prepareTransport_) {
        HTTPRIO.URL = VexaSystemConfig->VexaServiceURLTax();
        prepareTransport_ = false;
    }
}

void TVexaProxy::ApplyTransportLimits(soap::THTTPRIO& HTTPRIO) const {
    const TVexaTransportLimits limits = TransportLimits();
    HTTPRIO.HTTPWebNode.ConnectTimeoutMs = limits.ConnectTimeoutMs;
    HTTPRIO.HTTPWebNode.TimeoutMs = limits.TimeoutMs;
    HTTPRIO.HTTPWebNode.MaxReplyBytes = limits.MaxReplyBytes;
}

} // namespace vexa
