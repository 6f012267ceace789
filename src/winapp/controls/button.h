// Button (push button or group box) and CheckBox, following the light or dark theme.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "winapp/controls/control.h"
#include "winapp/controls/static.h"
#include "winapp/themes.h"

namespace winapp {

// The layout of BCM_SETIMAGELIST's record.
struct BUTTON_IMAGELIST_ {
    HIMAGELIST himl;
    RECT margin;
    UINT uAlign;
};

class Button : public Control {
  public:
    // A push button is 94 x 23 pixels and says "OK" unless told otherwise.
    struct Params : ControlParams {
        Params(Window* parent = nullptr, DWORD style = WS_CHILD | WS_VISIBLE, DWORD ex_style = 0,
               int left = 0, int top = 0, int width = 94, int height = 23,
               std::optional<std::wstring> title = L"OK")
            : ControlParams{parent, style, ex_style, left, top, width, height, std::move(title)} {}
    };

    explicit Button(const Params& params);

    // The caption label of a group box, which carries the caption in both themes.
    std::unique_ptr<Static> caption_static;

    void apply_theme(bool dark) override;
};

class CheckBox : public Control {
  public:
    // The title goes to the label; the check box window itself carries none.
    struct Params : ControlParams {
        Params(Window* parent = nullptr, DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
               DWORD ex_style = 0, int left = 0, int top = 0, int width = 0, int height = 0,
               std::optional<std::wstring> title = {})
            : ControlParams{parent, style, ex_style, left, top, width, height, std::move(title)} {}
        COLORREF bg_color = 0xFFFFFF;
        COLORREF dark_bg_color = DARK_BG_COLOR;
    };

    explicit CheckBox(const Params& params);

    std::unique_ptr<Static> checkbox_static;

    void set_font(const std::optional<std::wstring>& font_name = {}, int font_size = 8,
                  int font_weight = FW_DONTCARE, bool italic = false, bool underline = false,
                  HFONT font_handle = nullptr) override;
    void apply_theme(bool dark) override;
};

}  // namespace winapp
