/* The interface between the client and its plug-ins: shared libraries that draw their own
 * window inside a module page of the main window. A plug-in exports these nine functions by
 * name with C linkage; the client looks each one up when it calls it, so a plug-in may leave
 * any of them out (the call then counts as failed). Plain C, so that plug-ins need no C++.
 *
 * Window handles are the platform's native window ids (an X11 window id under X), passed as
 * 64-bit integers. Texts are zero-terminated GBK byte strings.
 *
 * The client calls Init once after loading the library, Active each time the plug-in's page
 * becomes active, Inactive when the page is left while the library stays loaded (and before
 * Fini while active), and Fini before it unloads the library. Refresh, Exec, GetVersion,
 * GetDescription and GetVendor are called only on request. Everything runs on the client's
 * main thread. */
#ifndef VEXA_PLUGIN_API_H
#define VEXA_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A native window id; 0 means none. */
typedef int64_t TPluginWindow;

/* The client's text service: takes a GBK text and returns it with the client's path macros
 * ("<EV:ROOTPATH>", "<GC:Category.Name>", ...) expanded, again in GBK. The result stays valid
 * until the process ends and must not be freed; asking twice for one text gives the same
 * pointer. NULL when the argument is NULL or not GBK, or when the expansion holds a character
 * that GBK cannot encode. */
typedef const char* (*TPluginCallback)(const char* Text);

/* Once, right after loading. The result is not used. */
typedef int32_t (*TPluginInit)(TPluginWindow AppWindow, TPluginWindow MainWindow,
                               TPluginCallback Callback);
/* The page became active; ParentWindow is the panel to draw in. Returns the plug-in's own
 * window (positive; the client keeps it sized to the panel), or 0 when it has none. */
typedef TPluginWindow (*TPluginActive)(TPluginWindow ParentWindow);
/* The page was left while the library stays loaded. The result is not used. */
typedef int32_t (*TPluginInactive)(void);
/* Before unloading; Window is the panel last passed to Active. The result is not used. */
typedef int32_t (*TPluginFini)(TPluginWindow Window);
typedef int32_t (*TPluginRefresh)(void);
typedef int32_t (*TPluginExec)(const char* Text);
typedef int32_t (*TPluginGetVersion)(void);
/* Pointer-sized values that the client passes on without looking at them. */
typedef intptr_t (*TPluginGetDescription)(void);
typedef intptr_t (*TPluginGetVendor)(void);

/* The export names. */
#define VEXA_PLUGIN_INIT "Init"
#define VEXA_PLUGIN_ACTIVE "Active"
#define VEXA_PLUGIN_INACTIVE "Inactive"
#define VEXA_PLUGIN_FINI "Fini"
#define VEXA_PLUGIN_REFRESH "Refresh"
#define VEXA_PLUGIN_EXEC "Exec"
#define VEXA_PLUGIN_GETVERSION "GetVersion"
#define VEXA_PLUGIN_GETDESCRIPTION "GetDescription"
#define VEXA_PLUGIN_GETVENDOR "GetVendor"

#ifdef __cplusplus
}
#endif

#endif
