// Dark palette brushes, dark title bars, uxtheme's preferred app mode, registry preference.
#include "winapp/themes.h"

#include <dwmapi.h>

namespace winapp {

namespace {

HBRUSH solid(COLORREF color) {
    return CreateSolidBrush(color);
}

constexpr wchar_t PERSONALIZE_KEY[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// uxtheme stays loaded for the whole run (the program links it anyway).
FARPROC uxtheme_ordinal(WORD ordinal) {
    HMODULE module = GetModuleHandleW(L"uxtheme.dll");
    if (!module) module = LoadLibraryW(L"uxtheme.dll");
    if (!module) return nullptr;
    return GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}

using SetPreferredAppModeFn = int(WINAPI*)(int);
using FlushMenuThemesFn = void(WINAPI*)();

SetPreferredAppModeFn set_mode_fn() {
    static const auto fn =
        reinterpret_cast<SetPreferredAppModeFn>(reinterpret_cast<void*>(uxtheme_ordinal(135)));
    return fn;
}

FlushMenuThemesFn flush_fn() {
    static const auto fn =
        reinterpret_cast<FlushMenuThemesFn>(reinterpret_cast<void*>(uxtheme_ordinal(136)));
    return fn;
}

// A light value is anything but a readable 0.
bool read_is_dark(const wchar_t* value_name) {
    HKEY key = nullptr;
    if (RegOpenKeyW(HKEY_CURRENT_USER, PERSONALIZE_KEY, &key) != ERROR_SUCCESS) return false;
    DWORD data = 1;
    DWORD size = sizeof data;
    LONG rc =
        RegQueryValueExW(key, value_name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && data == 0;
}

void write_is_dark(const wchar_t* value_name, bool dark) {
    HKEY key = nullptr;
    if (RegOpenKeyW(HKEY_CURRENT_USER, PERSONALIZE_KEY, &key) != ERROR_SUCCESS) return;
    DWORD data = dark ? 0 : 1;
    RegSetValueExW(key, value_name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                   sizeof data);
    RegCloseKey(key);
}

}  // namespace

HBRUSH dark_bg_brush() {
    static const HBRUSH b = solid(DARK_BG_COLOR);
    return b;
}
HBRUSH dark_control_bg_brush() {
    static const HBRUSH b = solid(DARK_CONTROL_BG_COLOR);
    return b;
}
HBRUSH dark_menu_bg_brush_hot() {
    static const HBRUSH b = solid(DARK_MENU_BG_COLOR_HOT);
    return b;
}
HBRUSH dark_border_brush() {
    static const HBRUSH b = solid(DARK_BORDER_COLOR);
    return b;
}
HBRUSH border_brush() {
    static const HBRUSH b = solid(BORDER_COLOR);
    return b;
}
HBRUSH dark_separator_brush() {
    static const HBRUSH b = solid(DARK_SEPARATOR_COLOR);
    return b;
}
HBRUSH dark_tab_selected_bg_brush() {
    static const HBRUSH b = solid(DARK_TAB_SELECTED_BG_COLOR);
    return b;
}
HBRUSH tab_selected_hilite_brush() {
    static const HBRUSH b = solid(TAB_SELECTED_HILITE_COLOR);
    return b;
}

LRESULT dc_brush(HDC dc, COLORREF background) {
    SetDCBrushColor(dc, background);
    return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

LRESULT dc_text_brush(HDC dc, COLORREF text, COLORREF background) {
    SetTextColor(dc, text);
    SetBkColor(dc, background);
    return dc_brush(dc, background);
}

void dwm_use_dark_mode(HWND hwnd, bool dark) {
    BOOL value = dark ? 1 : 0;
    DwmSetWindowAttribute(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE, &value, sizeof value);
}

void set_preferred_app_mode(PreferredAppMode mode) {
    if (auto fn = set_mode_fn()) fn(static_cast<int>(mode));
}

void flush_menu_themes() {
    if (auto fn = flush_fn()) fn();
}

bool has_set_preferred_app_mode() {
    return set_mode_fn() != nullptr;
}
bool has_flush_menu_themes() {
    return flush_fn() != nullptr;
}

bool reg_should_use_dark_mode(bool use_system) {
    return read_is_dark(use_system ? L"SystemUsesLightTheme" : L"AppsUseLightTheme");
}

std::pair<bool, bool> reg_get_use_dark_mode() {
    return {read_is_dark(L"AppsUseLightTheme"), read_is_dark(L"SystemUsesLightTheme")};
}

void reg_set_use_dark_mode_apps(bool dark) {
    write_is_dark(L"AppsUseLightTheme", dark);
}
void reg_set_use_dark_mode_system(bool dark) {
    write_is_dark(L"SystemUsesLightTheme", dark);
}

}  // namespace winapp
