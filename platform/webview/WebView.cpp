#include "platform/webview/WebView.h"

#include "platform/system/SharedLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace vexa::web {

namespace {

// The folder of the library this code is part of, ending with "/".
std::string OwnFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&CreateWebView), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The browser library stays loaded until the process ends: Qt WebEngine cannot be unloaded.
TCreateWebViewFunction LoadBrowserLibrary() {
    static sys::TSharedLibrary* library = nullptr;
    if (library == nullptr)
        library = new sys::TSharedLibrary(OwnFolder() + "libvexa_webengine.so");
    return reinterpret_cast<TCreateWebViewFunction>(library->Symbol(CreateWebViewSymbol));
}

} // namespace

TWebPendingPage::~TWebPendingPage() = default;

std::unique_ptr<TWebView> CreateWebView(QWidget* Parent) {
    const TCreateWebViewFunction create = LoadBrowserLibrary();
    if (create == nullptr)
        throw std::runtime_error("the web browser library libvexa_webengine.so cannot be loaded");
    return std::unique_ptr<TWebView>(create(Parent));
}

} // namespace vexa::web
