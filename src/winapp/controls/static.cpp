// Static: dark colour answer registered on the parent for the control's whole life.
#include "winapp/controls/static.h"

#include <commctrl.h>

namespace winapp {

Static::Static(const Params& params)
    : Control(params.window(WC_STATICW)),
      bg_color(params.bg_color),
      dark_bg_color(params.dark_bg_color) {
    // Light mode gives no answer, so the control keeps the system's colours.
    answer_color_request(WM_CTLCOLORSTATIC, [this](HDC dc) -> std::optional<LRESULT> {
        if (!is_dark) return std::nullopt;
        return dc_text_brush(dc, DARK_TEXT_COLOR, dark_bg_color);
    });
}

void Static::set_image(HBITMAP bitmap) {
    send_message(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

void Static::set_icon(HICON icon) {
    send_message(STM_SETICON, reinterpret_cast<WPARAM>(icon));
}

void Static::apply_theme(bool dark) {
    Window::apply_theme(dark);
    force_redraw_window();
}

}  // namespace winapp
