/*
 * Opens plug-in libraries with dlopen, forwards calls to their exports and keeps the registry of
 * those that stay loaded. Load turns FileName into a library in bin/ and stores the handle; each
 * call then looks up its export by name through that handle. Load does not run Init or Active,
 * which are left to the caller. Unload goes back through Inactive, Fini and dlclose, and the
 * destructor runs it too, so destroying a plug-in, in the registry or outside it, closes its
 * library.
 */
#include "core/plugins/unitPlugin.h"

#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Log.h"
#include "core/utils/unitVexaException.h"
#include "platform/classreg/Package.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

#include <dlfcn.h>

#include <algorithm>
#include <set>

namespace vexa {

namespace {

const char* const LoadFailed = "加载插件失败： \"";
const char* const UnloadFailed = "卸载插件失败： \"";

std::string LastDlError() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown error";
}

// Calls a plug-in export; a missing export or an exception leaving it gives Failure.
template <class TResult, class TFunction, class... TArgs>
TResult CallExport(TFunction function, TResult failure, TArgs... args) {
    if (function == nullptr)
        return failure;
    try {
        return static_cast<TResult>(function(args...));
    } catch (...) {
        return failure;
    }
}

} // namespace

std::string PluginLibraryFile(const std::string& FileName, const std::string& BinDir) {
    std::string name = FileName;
    // With BinDir "/opt/v/bin/", both "/opt/v/bin/Chat.dll" and "Chat.dll" reach PackageFileName
    // as "Chat.dll". A name equal to BinDir is not stripped to an empty one but passed on whole.
    if (name.size() > BinDir.size() && name.compare(0, BinDir.size(), BinDir) == 0)
        name.erase(0, BinDir.size());
    return classreg::PackageFileName(name, BinDir);
}

// ---- TVexaPlugin ----------------------------------------------------------------------------

TVexaPlugin::TVexaPlugin(std::string PluginName, std::string FileName)
    : PluginName(std::move(PluginName)), FileName(std::move(FileName)) {}

TVexaPlugin::~TVexaPlugin() {
    if (Loaded()) {
        try {
            Unload();
        } catch (...) {
        }
    }
}

void TVexaPlugin::Load() {
    if (Loaded())
        throw TVexaException(LoadFailed +
                             ("插件 \"" + PluginName + "（" + FileName + "）\" 已经调入！") + "\"");
    std::string reason;
    try {
        const std::string library = PluginLibraryFile(FileName, VexaGlobals->RootPath + "bin/");
        ::dlerror();
        // RTLD_NOW makes a library with unresolved functions fail here instead of in a later call.
        // RTLD_LOCAL keeps its symbols out of the lookup for other libraries, which matters
        // because plug-ins share export names such as "Init".
        libHandle_ = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (libHandle_ == nullptr)
            reason = LastDlError();
    } catch (const classreg::EPackageError& refused) {
        // A refused name leaves the handle null, so it takes the same way through log and
        // exception as a failed dlopen.
        reason = refused.what();
    }
    if (libHandle_ == nullptr) {
        LogInfo("插件 " + PluginName + " 未能加载：" + reason);
        throw TVexaException(LoadFailed + (LoadFailed + FileName + "\"") + "\"");
    }
}

void TVexaPlugin::Unload() {
    if (!Loaded())
        return;
    if (activated_)
        Inactive();
    // Must run while the handle is set: without it Export gives nullptr and the plug-in would miss
    // its Fini.
    Fini(ParentWindow);
    void* handle = libHandle_;
    // Cleared before dlclose, so that the plug-in counts as unloaded even when closing fails and
    // the destructor does not try again.
    libHandle_ = nullptr;
    // Still set at this point when Inactive found no export or the export threw.
    activated_ = false;
    ::dlerror();
    if (::dlclose(handle) != 0)
        throw TVexaException(UnloadFailed + LastDlError() + "\"");
}

template <class TFunction> TFunction TVexaPlugin::Export(const char* Name) const {
    if (libHandle_ == nullptr)
        return nullptr;
    return reinterpret_cast<TFunction>(::dlsym(libHandle_, Name));
}

std::int32_t TVexaPlugin::Init(TPluginWindow AppWindow, TPluginWindow MainWindow) {
    return CallExport(Export<TPluginInit>(VEXA_PLUGIN_INIT), std::int32_t{-1}, AppWindow,
                      MainWindow, &VexaPluginCallback);
}

std::int32_t TVexaPlugin::Fini(TPluginWindow Window) {
    return CallExport(Export<TPluginFini>(VEXA_PLUGIN_FINI), std::int32_t{-1}, Window);
}

TPluginWindow TVexaPlugin::Active(TPluginWindow Window) {
    const auto function = Export<TPluginActive>(VEXA_PLUGIN_ACTIVE);
    if (function == nullptr)
        return -1;
    try {
        const TPluginWindow result = function(Window);
        // Reached whenever the export returns, whatever its value: a plug-in answering 0, no
        // window, is activated too. CallExport would hide whether the call went through.
        activated_ = true;
        return result;
    } catch (...) {
        return -1;
    }
}

std::int32_t TVexaPlugin::Inactive() {
    const auto function = Export<TPluginInactive>(VEXA_PLUGIN_INACTIVE);
    if (function == nullptr)
        return -1;
    try {
        const std::int32_t result = function();
        activated_ = false;
        return result;
    } catch (...) {
        return -1;
    }
}

std::int32_t TVexaPlugin::Refresh() {
    return CallExport(Export<TPluginRefresh>(VEXA_PLUGIN_REFRESH), std::int32_t{-1});
}

std::int32_t TVexaPlugin::Exec(const std::string& Text) {
    std::string gbk;
    if (!rtl::TryUtf8ToGbk(Text, gbk))
        throw TVexaException("发给插件 " + PluginName + " 的文本含有无法用GBK编码的字符：" + Text);
    // The pointer is good only during the call, since gbk ends with this method.
    return CallExport(Export<TPluginExec>(VEXA_PLUGIN_EXEC), std::int32_t{0}, gbk.c_str());
}

std::int32_t TVexaPlugin::GetVersion() {
    return CallExport(Export<TPluginGetVersion>(VEXA_PLUGIN_GETVERSION), std::int32_t{-1});
}

std::intptr_t TVexaPlugin::GetDescription() {
    return CallExport(Export<TPluginGetDescription>(VEXA_PLUGIN_GETDESCRIPTION), std::intptr_t{0});
}

std::intptr_t TVexaPlugin::GetVendor() {
    return CallExport(Export<TPluginGetVendor>(VEXA_PLUGIN_GETVENDOR), std::intptr_t{0});
}

// ---- TVexaPluginHelper ----------------------------------------------------------------------

TVexaPluginHelper::~TVexaPluginHelper() {
    // A vector's own destructor does not promise an order; popping from the back does.
    while (!plugins_.empty())
        plugins_.pop_back();
}

std::size_t TVexaPluginHelper::Find(const std::string& Name) const {
    const auto found = std::find_if(plugins_.begin(), plugins_.end(), [&](const auto& plugin) {
        return rtl::SameText(plugin->PluginName, Name);
    });
    return static_cast<std::size_t>(found - plugins_.begin());
}

TVexaPlugin* TVexaPluginHelper::GetPlugin(const std::string& Name) const {
    const std::size_t index = Find(Name);
    return index < plugins_.size() ? plugins_[index].get() : nullptr;
}

TVexaPlugin* TVexaPluginHelper::PutPlugin(std::unique_ptr<TVexaPlugin> Plugin) {
    // Duplicate names are not refused: Find stops at the first match, so a later plug-in of the
    // same name stays hidden until the earlier one is removed.
    plugins_.push_back(std::move(Plugin));
    return plugins_.back().get();
}

std::unique_ptr<TVexaPlugin> TVexaPluginHelper::RemovePlugin(const std::string& Name) {
    const std::size_t index = Find(Name);
    if (index >= plugins_.size())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the plug-in and unload its
    // library.
    std::unique_ptr<TVexaPlugin> plugin = std::move(plugins_[index]);
    plugins_.erase(plugins_.begin() + static_cast<std::ptrdiff_t>(index));
    return plugin;
}

TVexaPluginHelper* VexaPluginHelper = new TVexaPluginHelper;

void FreePluginHelper() {
    delete VexaPluginHelper;
    VexaPluginHelper = nullptr;
}

// ---- the text service -----------------------------------------------------------------------

extern "C" const char* VexaPluginCallback(const char* Text) {
    // A plug-in may keep every answer, so each distinct one is kept once, for good.
    static std::set<std::string> answers;
    if (Text == nullptr)
        return nullptr;
    try {
        std::string text, answer;
        if (!rtl::TryGbkToUtf8(Text, text) ||
            !rtl::TryUtf8ToGbk(VexaSystemConfig->RevertString(text), answer))
            return nullptr;
        // Set nodes stay in place while others are inserted, so pointers handed out earlier remain
        // valid. For an answer already held, insert returns the existing element and thus the same
        // pointer.
        return answers.insert(std::move(answer)).first->c_str();
    } catch (...) {
        return nullptr;
    }
}

} // namespace vexa
