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
    struct Params : ControlParams {
        COLORREF dark_bg_color = DARK_CONTROL_BG_COLOR;
        COLORREF dark_text_color = DARK_TEXT_COLOR;
    };

    explicit Edit(const Params& params);

    COLORREF dark_bg_color;
    COLORREF dark_text_color;

    void apply_theme(bool dark) override;
};

}  // namespace winapp
