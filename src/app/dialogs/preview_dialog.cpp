// The preview canvas and slider handling of the adjustment dialogs.
#include "app/dialogs/preview_dialog.h"

#include <commctrl.h>

#include "app/app.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "core/adjust/adjust_preview.h"
#include "core/document/state.h"
#include "winapp/window.h"

namespace dialogs {

PreviewPane::PreviewPane(App& main, HWND dialog) {
    winapp::Window::Params params;
    params.wrap_hwnd = dialog;
    dialog_ = std::make_unique<winapp::Window>(params);
    dialog_->is_dark = main.is_dark;
    canvas_ = std::make_unique<Canvas>(
        dialog_.get(), 0, static_cast<COLORREF>(core::state_int(main.state, core::STATE_BG_COLOR)));
    if (main.is_dark) canvas_->apply_theme(true);
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::move(int x, int y, int width, int height) {
    canvas_->move_window(x, y, std::max(width, 1), std::max(height, 1));
}

void PreviewPane::show_first(const imaging::Image& image) {
    canvas_->load_hbitmap(image_to_hbitmap(image), true);
}

void PreviewPane::show(const imaging::Image& image) {
    canvas_->update_hbitmap(image_to_hbitmap(image));
}

std::optional<int> slider_notification_pos(HWND slider, int code, int max) {
    if (code == TB_ENDTRACK) return std::nullopt;
    // The slider sends the same page request for Page Up and Page Down and for a click in its
    // channel; only the click, made with the left button held, jumps to the pointer. A key
    // has moved the thumb by a page already.
    if ((code == TB_PAGEUP || code == TB_PAGEDOWN) && GetKeyState(VK_LBUTTON) < 0) {
        POINT cursor{};
        GetCursorPos(&cursor);
        RECT rc{};
        GetWindowRect(slider, &rc);
        const int pos = core::page_click_position(cursor.x, rc.left, rc.right - rc.left, max);
        SendMessageW(slider, TBM_SETPOS, TRUE, pos);
        return pos;
    }
    return static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
}

void move_item(HWND dialog, int id, int x, int y, int width, int height) {
    const UINT keep_size = width > 0 && height > 0 ? 0 : SWP_NOSIZE;
    SetWindowPos(GetDlgItem(dialog, id), nullptr, x, y, width, height,
                 keep_size | SWP_NOZORDER | SWP_NOACTIVATE);
}

void redraw_dialog(HWND dialog) {
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

}  // namespace dialogs
