// Edit: an edit control that follows the theme: dark colours answered on its parent, and a
// flat one-pixel border instead of the sunken edge while dark.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "winapp/controls/control.h"
#include "winapp/themes.h"

namespace winapp {

class Edit : public Control {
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
        COLORREF dark_bg_color = DARK_CONTROL_BG_COLOR;
        COLORREF dark_text_color = DARK_TEXT_COLOR;
        HWND wrap_hwnd = nullptr;
        HMENU id = nullptr;
    };

    explicit Edit(const Params& params);

    COLORREF dark_bg_color;
    COLORREF dark_text_color;

    void apply_theme(bool dark) override;
};

}  // namespace winapp
