// The plug-in host: one loaded plug-in library with its calls (TVexaPlugin), and the registry
// of plug-ins that stay loaded between visits of their page (TVexaPluginHelper).
#pragma once

#include "core/plugins/unitPluginAPI.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

// The library file that a plug-in's FileName stands for, in BinDir (which ends with "/"). The
// name may be a bare name ("Chat.dll" is "<BinDir>libChat.so", as package names map) or a path
// whose folder is BinDir itself, as a module address with "<EV:ROOTPATH>bin/" expands to.
// Raises classreg::EPackageError for anything else ("../x", other folders, empty names): a
// module address, which update replies may rewrite, never loads code from elsewhere.
std::string PluginLibraryFile(const std::string& FileName, const std::string& BinDir);

// One plug-in library. Main thread only.
class TVexaPlugin {
public:
    TVexaPlugin() = default;
    TVexaPlugin(std::string PluginName, std::string FileName);
    // Unloads the library when it is loaded, ignoring any error.
    ~TVexaPlugin();
    TVexaPlugin(const TVexaPlugin&) = delete;
    TVexaPlugin& operator=(const TVexaPlugin&) = delete;

    // Opens the library of FileName from the installation's bin/ folder. Raises TVexaException
    // "加载插件失败： "<why>"", where why is "插件 "<PluginName>（<FileName>）" 已经调入！" for a
    // plug-in that is loaded already and "加载插件失败： "<FileName>"" for a library that cannot
    // be opened (the reason goes to VexaLog.txt).
    void Load();
    // Nothing when no library is open. Otherwise runs Inactive when activated and Fini with
    // ParentWindow, ignoring their failures, and closes the library; a failure to close raises
    // TVexaException "卸载插件失败： "<why>"". The plug-in is neither loaded nor activated after.
    void Unload();

    // The calls into the library. A missing export or an exception of the call gives the
    // failure result: -1 for Init, Fini, Active, Inactive, Refresh and GetVersion, 0 for Exec,
    // GetDescription and GetVendor. Active sets and Inactive clears Activated, only on success.
    std::int32_t Init(TPluginWindow AppWindow, TPluginWindow MainWindow);
    std::int32_t Fini(TPluginWindow Window);
    TPluginWindow Active(TPluginWindow Window);
    std::int32_t Inactive();
    std::int32_t Refresh();
    // Text goes to the plug-in in GBK; a text that GBK cannot hold raises TVexaException and
    // the plug-in is not called.
    std::int32_t Exec(const std::string& Text);
    std::int32_t GetVersion();
    std::intptr_t GetDescription();
    std::intptr_t GetVendor();

    bool Loaded() const { return libHandle_ != nullptr; }
    bool Activated() const { return activated_; }
    void* LibHandle() const { return libHandle_; }

    std::string PluginName;
    std::string FileName;
    TPluginWindow PluginWindow = 0; // what Active returned: the plug-in's window when positive
    TPluginWindow ParentWindow = 0; // the panel the plug-in draws in

private:
    template <class TFunction> TFunction Export(const char* Name) const;

    void* libHandle_ = nullptr;
    bool activated_ = false;
};

// The plug-ins that stay loaded while the application runs, by name (any letter case); it owns
// them. Main thread only.
class TVexaPluginHelper {
public:
    TVexaPluginHelper() = default;
    // Frees every registered plug-in, the last registered first.
    ~TVexaPluginHelper();
    TVexaPluginHelper(const TVexaPluginHelper&) = delete;
    TVexaPluginHelper& operator=(const TVexaPluginHelper&) = delete;

    // The registered plug-in of that name; nullptr when none.
    TVexaPlugin* GetPlugin(const std::string& Name) const;
    // Registers the plug-in under its PluginName and returns it.
    TVexaPlugin* PutPlugin(std::unique_ptr<TVexaPlugin> Plugin);
    // Takes the plug-in of that name out of the registry and hands it over; nullptr when none.
    std::unique_ptr<TVexaPlugin> RemovePlugin(const std::string& Name);

private:
    // The position of the plug-in of that name; the number of plug-ins when none.
    std::size_t Find(const std::string& Name) const;

    std::vector<std::unique_ptr<TVexaPlugin>> plugins_;
};

// The registry, created when the core loads. The application's exit frees it (FreePluginHelper),
// which unloads the plug-ins in it; afterwards it is nullptr.
extern TVexaPluginHelper* VexaPluginHelper;
void FreePluginHelper();

// The text service that every plug-in receives with Init (TPluginCallback): the path macros of
// the GBK text expanded with VexaSystemConfig->RevertString. One copy of each distinct result
// is kept for the rest of the process. NULL for NULL, for bytes that are not GBK and for a
// result that GBK cannot hold.
extern "C" const char* VexaPluginCallback(const char* Text);

} // namespace vexa
