// The Windows SDK structures shared by the control wrappers and the dialogs (NMHDR,
// NMCUSTOMDRAW, TBBUTTON, LVITEMW, ...). The SDK headers already declare them with the right
// layout for the process's bitness; this header brings them in one place and checks the
// layouts the program relies on.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstddef>

namespace winapp {

using LPNMHDR = ::NMHDR*;
using LPNMCUSTOMDRAW = ::NMCUSTOMDRAW*;
using LPNMMOUSE = ::NMMOUSE*;
using LPMEASUREITEMSTRUCT = ::MEASUREITEMSTRUCT*;

// A COMBOBOXINFO / COLORSCHEME with its size field filled in.
inline COMBOBOXINFO make_combobox_info() {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    return info;
}
inline COLORSCHEME make_color_scheme() {
    COLORSCHEME scheme{};
    scheme.dwSize = sizeof scheme;
    return scheme;
}

#ifdef _WIN64
static_assert(sizeof(NMHDR) == 24);
static_assert(sizeof(TBBUTTON) == 32);  // 6 reserved bytes after fsStyle
static_assert(offsetof(TBBUTTON, dwData) == 16);
static_assert(sizeof(NMCUSTOMDRAW) == 80);
#endif

}  // namespace winapp
