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
    struct Params : ControlParams {
        COLORREF bg_color = 0xFFFFFF;  // kept; light mode shows the system's colours
        COLORREF dark_bg_color = DARK_BG_COLOR;
    };

    explicit Static(const Params& params);

    COLORREF bg_color;
    COLORREF dark_bg_color;

    void set_image(HBITMAP bitmap);
    void set_icon(HICON icon);
    void apply_theme(bool dark) override;
};

}  // namespace winapp
