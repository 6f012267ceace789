// Menus built from plain descriptions (with accelerator entries read from the shortcut
// texts of the captions), and the drawing of a dark menu bar through Windows' undocumented
// menu-bar messages, whose records we declare here from their known 64-bit layout.
#pragma once

#include <windows.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace winapp {

struct MenuRow;
// A menu's rows in order; an empty optional is a separator.
using MenuItems = std::vector<std::optional<MenuRow>>;

struct MenuRow {
    std::wstring caption;            // "-" is a separator; a tab starts the shortcut text
    std::optional<MenuItems> items;  // present: the row is a submenu
    UINT id = 0;
    std::wstring flags;  // may contain "CHECKED" and/or "GRAYED"
    HBITMAP hbitmap = nullptr;
};

struct MenuDescription {
    MenuItems items;
};

// Display names for "ALT", "CTRL", "SHIFT" and upper-cased key names in shortcut texts.
using MenuTranslationTable = std::map<std::wstring, std::wstring>;

// Key names that are not a virtual-key constant's suffix.
const std::map<std::wstring, WORD>& vkey_name_map();
// The virtual-key code of a key name of a shortcut text ("Del", "F5", "HOME", "O", ...);
// nothing for a name we do not know.
std::optional<WORD> key_code_from_name(const std::wstring& name);

// Appends the rows to `menu`. With `accelerators`, an entry (flags, key, id) is added for
// each shortcut text; the displayed caption (translated) is written back into the rows.
void handle_menu_items(HMENU menu, MenuItems& rows, std::vector<ACCEL>* accelerators = nullptr,
                       const MenuTranslationTable* translation = nullptr);

// Undocumented menu-bar drawing messages.
inline constexpr UINT WM_UAHDESTROYWINDOW = 0x90;
inline constexpr UINT WM_UAHDRAWMENU = 0x91;
inline constexpr UINT WM_UAHDRAWMENUITEM = 0x92;
inline constexpr UINT WM_UAHINITMENU = 0x93;
inline constexpr UINT WM_UAHMEASUREMENUITEM = 0x94;
inline constexpr UINT WM_UAHNCPAINTMENUPOPUP = 0x95;

struct UAHMENU {
    HMENU hmenu;
    HDC hdc;
    DWORD dwFlags;
};

struct UAHMENUITEMMETRICS {
    DWORD rgsizeBar[2][2];
    DWORD rgsizePopup[4][2];
};

struct UAHMENUPOPUPMETRICS {
    DWORD rgcx[4];
    DWORD fUpdateMaxWidths;
};

struct UAHMENUITEM {
    int iPosition;
    UAHMENUITEMMETRICS umim;
    UAHMENUPOPUPMETRICS umpm;
};

struct UAHDRAWMENUITEM {
    DRAWITEMSTRUCT dis;
    UAHMENU um;
    UAHMENUITEM umi;
};

struct UAHMEASUREMENUITEM {
    MEASUREITEMSTRUCT mis;
    UAHMENU um;
    UAHMENUITEM umi;
};

#ifdef _WIN64
static_assert(sizeof(UAHMENU) == 24);
static_assert(sizeof(UAHMENUITEM) == 72);
static_assert(sizeof(UAHDRAWMENUITEM) == 160);
static_assert(offsetof(UAHDRAWMENUITEM, um) == 64);
static_assert(offsetof(UAHDRAWMENUITEM, umi) == 88);
static_assert(offsetof(DRAWITEMSTRUCT, itemState) == 16);
static_assert(offsetof(DRAWITEMSTRUCT, rcItem) == 40);
static_assert(offsetof(UAHMENUITEM, umpm) == 52);
#endif

// The dark menu bar's painting, one function per message. Each returns TRUE.
LRESULT draw_dark_menu_bar(HWND hwnd, const UAHMENU& menu);
LRESULT draw_dark_menu_bar_item(HWND hwnd, const UAHDRAWMENUITEM& item);
// Paints over the light line Windows draws between the menu bar and the client area.
void paint_dark_menu_bar_line(HWND hwnd);

}  // namespace winapp
