/* Plug-ins for the host's tests, one source built four ways (TEST_PLUGIN_KIND):
 *   1 well-behaved: adds an Image menu item captioned with its folder's name;
 *   2 crashes in its factory; 3 needs a newer interface; 4 refuses to start with a reason. */
#include <windows.h>

#include <wchar.h>

#include "velumo/plugin.h"

static int start(const VelumoHost* host, wchar_t* error, size_t capacity) {
#if TEST_PLUGIN_KIND == 4
    (void)host;
    wcsncpy(error, L"The test plug-in does not want to start.", capacity);
    return VELUMO_FAILED;
#else
    (void)error;
    (void)capacity;
    /* The caption is the plug-in's folder name, so a test sees which copies started. */
    static wchar_t path[MAX_PATH];
    HMODULE self = NULL;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        (LPCWSTR)(void*)start, &self);
    GetModuleFileNameW(self, path, MAX_PATH);
    wchar_t* slash = wcsrchr(path, L'\\');
    if (slash) *slash = L'\0';
    slash = wcsrchr(path, L'\\');
    const int command = host->new_command(host->context);
    return host->add_menu_item(host->context, VELUMO_MENU_IMAGE, command, slash ? slash + 1 : path);
#endif
}

static const VelumoPlugin PLUGIN = {
#if TEST_PLUGIN_KIND == 3
    VELUMO_PLUGIN_API_VERSION + 1,
#else
    VELUMO_PLUGIN_API_VERSION,
#endif
    start};

VELUMO_PLUGIN_EXPORT const VelumoPlugin* Plugin(void) {
#if TEST_PLUGIN_KIND == 2
    volatile int* volatile nowhere = NULL;
    *nowhere = 1;
#endif
    return &PLUGIN;
}
