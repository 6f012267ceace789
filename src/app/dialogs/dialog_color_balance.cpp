// The colour balance dialog: a moved slider remaps its channel of the reduced copy; the
// document is touched only through the callback on OK.
#include "app/dialogs/dialog_color_balance.h"

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/dialogs/preview_dialog.h"
#include "app/resources.h"
#include "winapp/wait_cursor.h"

namespace dialogs::color_balance {
namespace {

struct ChannelControls {
    int label, slider, edit;
};
constexpr std::array<ChannelControls, 3> CHANNELS{{
    {IDC_STATIC_R, IDC_SLIDER_R, IDC_EDIT_R},
    {IDC_STATIC_G, IDC_SLIDER_G, IDC_EDIT_G},
    {IDC_STATIC_B, IDC_SLIDER_B, IDC_EDIT_B},
}};

class BalanceDialog {
  public:
    BalanceDialog(App& main, core::AdjustPreview preview, const Callback& callback)
        : main_(main), preview_(std::move(preview)), callback_(callback) {}

    std::optional<INT_PTR> handle(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
        if (std::optional<INT_PTR> sized = handle_preview_sizing(msg, lparam, [&](int w, int h) {
                if (pane_) layout(dialog, w, h);
            }))
            return sized;
        switch (msg) {
            case WM_INITDIALOG:
                init(dialog);
                return TRUE;
            case WM_HSCROLL:
                return scrolled(dialog, reinterpret_cast<HWND>(lparam), LOWORD(wparam));
            case WM_COMMAND:
                if (HIWORD(wparam) != BN_CLICKED) return std::nullopt;
                return command(dialog, LOWORD(wparam));
            default:
                return std::nullopt;
        }
    }

  private:
    void init(HWND dialog) {
        pane_ = std::make_unique<PreviewPane>(main_, dialog);
        RECT rc{};
        GetClientRect(dialog, &rc);
        layout(dialog, rc.right, rc.bottom);
        pane_->show_first(preview_.image());
        for (const ChannelControls& c : CHANNELS) {
            HWND slider = GetDlgItem(dialog, c.slider);
            SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, core::BALANCE_SLIDER_MAX));
            SendMessageW(slider, TBM_SETPAGESIZE, 0, 10);
            SendMessageW(slider, TBM_SETPOS, TRUE, core::BALANCE_SLIDER_MIDDLE);
        }
    }

    void layout(HWND dialog, int width, int height) {
        pane_->move(9, 3, width - 18, height - 149);
        int y = height - 128;
        for (const ChannelControls& c : CHANNELS) {
            move_item(dialog, c.label, 14, y + 3);
            move_item(dialog, c.slider, 29, y, width - 77, 20);
            move_item(dialog, c.edit, width - 39, y);
            y += 30;
        }
        move_item(dialog, IDC_BTN_RESET, 9, height - 33);
        move_item(dialog, IDOK, width - 194, height - 33);
        move_item(dialog, IDCANCEL, width - 99, height - 33);
        redraw_dialog(dialog);
    }

    INT_PTR scrolled(HWND dialog, HWND slider, int code) {
        for (size_t i = 0; i < CHANNELS.size(); ++i) {
            if (slider != GetDlgItem(dialog, CHANNELS[i].slider)) continue;
            const std::optional<int> pos =
                slider_notification_pos(slider, code, core::BALANCE_SLIDER_MAX);
            if (!pos) return 0;
            SetDlgItemTextW(dialog, CHANNELS[i].edit, core::balance_text(*pos).c_str());
            preview_.set(static_cast<int>(i), *pos);
            pane_->show(preview_.image());
            return TRUE;
        }
        return FALSE;
    }

    INT_PTR command(HWND dialog, int id) {
        switch (id) {
            case IDOK: {
                core::BalancePositions positions{};
                for (size_t i = 0; i < CHANNELS.size(); ++i)
                    positions[i] = static_cast<int>(
                        SendDlgItemMessageW(dialog, CHANNELS[i].slider, TBM_GETPOS, 0, 0));
                callback_(positions);
                EndDialog(dialog, 1);
                return TRUE;
            }
            case IDCANCEL:
                EndDialog(dialog, 0);
                return TRUE;
            case IDC_BTN_RESET:
                for (const ChannelControls& c : CHANNELS) {
                    SendDlgItemMessageW(dialog, c.slider, TBM_SETPOS, TRUE,
                                        core::BALANCE_SLIDER_MIDDLE);
                    SetDlgItemTextW(dialog, c.edit, L"0");
                }
                preview_.reset();
                pane_->show(preview_.image());
                return TRUE;
            default:
                return FALSE;
        }
    }

    App& main_;
    core::BalancePreview preview_;
    const Callback& callback_;
    std::unique_ptr<PreviewPane> pane_;
};

}  // namespace

void show(App& main, const Callback& callback) {
    if (!main.doc.img) return;
    std::optional<BalanceDialog> dialog;
    {
        // Reducing a large document takes a moment, once.
        winapp::WaitCursor wait;
        dialog.emplace(main, core::make_adjust_preview(core::color_balance_source(*main.doc.img)),
                       callback);
    }
    run_modal_dialog(main, IDD_DLG_COLOR_BALANCE,
                     [&](HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
                         return dialog->handle(hwnd, msg, wparam, lparam);
                     });
}

}  // namespace dialogs::color_balance
