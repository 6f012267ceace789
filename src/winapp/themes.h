// The dark palette shared by every window, dark title bars, the process-wide dark mode of
// Windows' own menus and controls, and the user's light/dark preference in the registry.
#pragma once

#include <windows.h>

#include <utility>

namespace winapp {

inline constexpr COLORREF DARK_BG_COLOR = 0x202020;
inline constexpr COLORREF DARK_TEXT_COLOR = 0xE0E0E0;
// Captions of disabled check boxes and radio buttons: they must read as unavailable.
inline constexpr COLORREF DARK_DISABLED_TEXT_COLOR = 0x6D6D6D;
inline constexpr COLORREF DARK_CONTROL_BG_COLOR = 0x2B2B2B;
inline constexpr COLORREF DARK_EDIT_BG_COLOR = 0x383838;
inline constexpr COLORREF DARK_MENU_BG_COLOR_HOT = 0x3E3E3E;
inline constexpr COLORREF DARK_BORDER_COLOR = 0x646464;
inline constexpr COLORREF BORDER_COLOR = 0xA0A0A0;
inline constexpr COLORREF DARK_SEPARATOR_COLOR = 0x424242;
inline constexpr COLORREF DARK_TAB_SELECTED_BG_COLOR = 0x333333;
inline constexpr COLORREF TAB_SELECTED_HILITE_COLOR = 0xD77800;
inline constexpr COLORREF DARK_HEADER_BG_COLOR = 0x171717;

// Solid brushes of the palette: made on first use, kept for the whole run, never deleted.
enum class PaletteBrush {
    dark_bg,
    dark_control_bg,
    dark_menu_bg_hot,
    dark_border,
    border,
    dark_separator,
    dark_tab_selected_bg,
    tab_selected_hilite,
    count
};
HBRUSH palette_brush(PaletteBrush which);

#define DARK_BG_BRUSH (::winapp::palette_brush(::winapp::PaletteBrush::dark_bg))
#define DARK_CONTROL_BG_BRUSH (::winapp::palette_brush(::winapp::PaletteBrush::dark_control_bg))
#define DARK_MENU_BG_BRUSH_HOT (::winapp::palette_brush(::winapp::PaletteBrush::dark_menu_bg_hot))
#define DARK_BORDER_BRUSH (::winapp::palette_brush(::winapp::PaletteBrush::dark_border))
#define BORDER_BRUSH (::winapp::palette_brush(::winapp::PaletteBrush::border))
#define DARK_SEPARATOR_BRUSH (::winapp::palette_brush(::winapp::PaletteBrush::dark_separator))
#define DARK_TAB_SELECTED_BG_BRUSH \
    (::winapp::palette_brush(::winapp::PaletteBrush::dark_tab_selected_bg))
#define DARK_TAB_BORDER_BRUSH DARK_TAB_SELECTED_BG_BRUSH
#define TAB_SELECTED_HILITE_BRUSH \
    (::winapp::palette_brush(::winapp::PaletteBrush::tab_selected_hilite))

// A colour answer (WM_CTLCOLOR*) through the stock DC brush, whose colour is set on the
// request's device context so that no brush is made per control: the brush alone, or with
// the text colour and the text background.
LRESULT dc_brush(HDC dc, COLORREF background);
LRESULT dc_text_brush(HDC dc, COLORREF text, COLORREF background);

enum class PreferredAppMode : int {
    Default = 0,
    AllowDark = 1,
    ForceDark = 2,
    ForceLight = 3,
    Max = 4
};

inline constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;

// Turns the window's title bar dark or light; the result is ignored.
void dwm_use_dark_mode(HWND hwnd, bool dark);

// uxtheme ordinals 135 (SetPreferredAppMode) and 136 (FlushMenuThemes). They have no exported
// names and are missing on some systems; the calls then do nothing. The two `has_` functions
// say whether the ordinal was found.
void set_preferred_app_mode(PreferredAppMode mode);
void flush_menu_themes();
bool has_set_preferred_app_mode();
bool has_flush_menu_themes();

// The user's preference under HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize:
// a value of 0 means dark; a missing key or value means light.
bool reg_should_use_dark_mode(bool use_system = false);
std::pair<bool, bool> reg_get_use_dark_mode();
void reg_set_use_dark_mode_apps(bool dark);
void reg_set_use_dark_mode_system(bool dark);

}  // namespace winapp
