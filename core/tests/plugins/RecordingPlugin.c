/* A plug-in for the tests that writes every call it receives, one line each, to the file named
 * by VEXA_PLUGIN_LOG: "<name> <call> <arguments>", and "<name> load" and "<name> unload" when
 * the library is mapped and unmapped. Built three times: with every export (RECORD_FULL),
 * without Inactive (RECORD_NO_INACTIVE), and with an Active that reports no window
 * (RECORD_ACTIVE_ZERO). */
#include "core/plugins/unitPluginAPI.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static TPluginCallback callback = NULL;

static void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));

static void Record(const char* format, ...) {
    const char* path = getenv("VEXA_PLUGIN_LOG");
    if (path == NULL)
        return;
    FILE* log = fopen(path, "a");
    if (log == NULL)
        return;
    va_list args;
    va_start(args, format);
    fprintf(log, "%s ", PLUGIN_NAME);
    vfprintf(log, format, args);
    fputc('\n', log);
    va_end(args);
    fclose(log);
}

__attribute__((constructor)) static void Mapped(void) {
    Record("load");
}

__attribute__((destructor)) static void Unmapped(void) {
    Record("unload");
}

EXPORT int32_t Init(TPluginWindow AppWindow, TPluginWindow MainWindow, TPluginCallback Callback) {
    callback = Callback;
    Record("Init %s %s %s", AppWindow != 0 ? "app" : "0", MainWindow != 0 ? "main" : "0",
           Callback != NULL ? "callback" : "none");
    return 1;
}

EXPORT TPluginWindow Active(TPluginWindow ParentWindow) {
    Record("Active %s", ParentWindow != 0 ? "panel" : "0");
#ifdef RECORD_ACTIVE_ZERO
    return 0;
#else
    return ParentWindow + 1000;
#endif
}

#ifndef RECORD_NO_INACTIVE
EXPORT int32_t Inactive(void) {
    Record("Inactive");
    return 1;
}
#endif

EXPORT int32_t Fini(TPluginWindow Window) {
    Record("Fini %s", Window != 0 ? "panel" : "0");
    return 1;
}

EXPORT int32_t Refresh(void) {
    Record("Refresh");
    return 7;
}

/* Asks the host to expand the text and records what came back (GBK bytes as they are). */
EXPORT int32_t Exec(const char* Text) {
    const char* answer = callback != NULL ? callback(Text) : NULL;
    Record("Exec %s -> %s", Text, answer != NULL ? answer : "NULL");
    return answer != NULL ? (int32_t)strlen(answer) : -2;
}

EXPORT int32_t GetVersion(void) {
    Record("GetVersion");
    return 42;
}

EXPORT intptr_t GetDescription(void) {
    return (intptr_t) "recording plug-in";
}

EXPORT intptr_t GetVendor(void) {
    return (intptr_t) "vexa tests";
}
