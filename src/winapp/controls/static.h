// Static: a static control that answers its parent's colour request for itself in dark mode.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "winapp/controls/control.h"
#include "winapp/themes.h"

namespace winapp {

class Static : public Control {
  public:
    struct Params {
        Window* parent_window = nullptr;
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD ex_style = 0;
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        std::optional<std::wstring> window_title;
        COLORREF bg_color = 0xFFFFFF;  // kept; light mode shows the system's colours
        COLORREF dark_bg_color = DARK_BG_COLOR;
        HWND wrap_hwnd = nullptr;
        HMENU id = nullptr;
    };

    explicit Static(const Params& params);

    COLORREF bg_color;
    COLORREF dark_bg_color;

    void set_image(HBITMAP bitmap);
    void set_icon(HICON icon);
    void apply_theme(bool dark) override;
};

}  // namespace winapp
