// Edit: dark colour answer on the parent and the frame swap between themes.
#include "winapp/controls/edit.h"

#include <commctrl.h>

namespace winapp {

Edit::Edit(const Params& params)
    : Control(params.window(WC_EDITW)),
      dark_bg_color(params.dark_bg_color),
      dark_text_color(params.dark_text_color) {}

void Edit::apply_theme(bool dark) {
    apply_control_theme(dark, WM_CTLCOLOREDIT, [this](HDC dc) {
        return dc_text_brush(dc, dark_text_color, dark_bg_color);
    });
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    LONG_PTR ex_style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    bool changed = false;
    if (dark && (ex_style & WS_EX_CLIENTEDGE)) {
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex_style & ~WS_EX_CLIENTEDGE);
        SetWindowLongPtrW(hwnd, GWL_STYLE, style | WS_BORDER);
        changed = true;
    } else if (!dark && (style & WS_BORDER)) {
        SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~WS_BORDER);
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex_style | WS_EX_CLIENTEDGE);
        changed = true;
    }
    if (changed)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace winapp
