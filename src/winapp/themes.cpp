// Dark palette brushes, dark title bars, uxtheme's preferred app mode, registry preference.
#include "winapp/themes.h"

#include <dwmapi.h>

#include <array>

#include "winapp/scoped.h"

namespace winapp {

namespace {

// Supplies the dark palette's brushes and device-context colour answers, sets a window's DWM dark
// title bar, calls two uxtheme functions found only by ordinal, and reads and writes
// AppsUseLightTheme and SystemUsesLightTheme under the Personalize key. Each ordinal function is
// looked up once and may be absent, so callers can ask has_set_preferred_app_mode and
// has_flush_menu_themes first; without them the setters do nothing. In those registry values 0
// means dark, which read_is_dark and write_is_dark invert.
constexpr wchar_t PERSONALIZE_KEY[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// uxtheme stays loaded for the whole run (the program links it anyway).
FARPROC uxtheme_ordinal(WORD ordinal) {
    // GetModuleHandleW first, so an already loaded uxtheme is used without another load; otherwise
    // it is loaded here and never freed.
    HMODULE module = GetModuleHandleW(L"uxtheme.dll");
    if (!module) module = LoadLibraryW(L"uxtheme.dll");
    if (!module) return nullptr;
    // MAKEINTRESOURCEA passes the ordinal in place of a name; the result is null when there is no
    // such export.
    return GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}

using SetPreferredAppModeFn = int(WINAPI*)(int);
using FlushMenuThemesFn = void(WINAPI*)();

SetPreferredAppModeFn set_mode_fn() {
    // Looked up once; a null result is kept as well, so a missing export is not searched for
    // again.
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
    ScopedRegKey key = open_reg_key(HKEY_CURRENT_USER, PERSONALIZE_KEY);
    if (!key) return false;
    // Starting at 1 makes a failed or absent read count as light; only a stored 0 means dark.
    DWORD data = 1;
    DWORD size = sizeof data;
    LONG rc = RegQueryValueExW(key.get(), value_name, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&data), &size);
    return rc == ERROR_SUCCESS && data == 0;
}

void write_is_dark(const wchar_t* value_name, bool dark) {
    ScopedRegKey key = open_reg_key(HKEY_CURRENT_USER, PERSONALIZE_KEY);
    // The key is not created: without Personalize nothing is written.
    if (!key) return;
    DWORD data = dark ? 0 : 1;
    RegSetValueExW(key.get(), value_name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                   sizeof data);
}

}  // namespace

HBRUSH palette_brush(PaletteBrush which) {
    // In the order of PaletteBrush.
    static constexpr COLORREF COLORS[] = {
        DARK_BG_COLOR, DARK_CONTROL_BG_COLOR, DARK_MENU_BG_COLOR_HOT,     DARK_BORDER_COLOR,
        BORDER_COLOR,  DARK_SEPARATOR_COLOR,  DARK_TAB_SELECTED_BG_COLOR, TAB_SELECTED_HILITE_COLOR,
    };
    // This keeps the colour table and the enum the same length, so the cast index below stays in
    // range.
    static_assert(std::size(COLORS) == static_cast<size_t>(PaletteBrush::count));
    // Window classes and colour answers hand these brushes out for the whole run, so they are
    // made once and never deleted.
    static const std::array<HBRUSH, std::size(COLORS)> brushes = [] {
        std::array<HBRUSH, std::size(COLORS)> made{};
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = CreateSolidBrush(COLORS[i]);
        return made;
    }();
    return brushes[static_cast<size_t>(which)];
}

LRESULT dc_brush(HDC dc, COLORREF background) {
    // The stock DC_BRUSH paints with the context's brush colour, so no brush is created that would
    // need deleting.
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

// First the apps value, then the system value.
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
