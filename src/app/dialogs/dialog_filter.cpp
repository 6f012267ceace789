// The parametric filter dialog: the filter runs on a reduced copy at every slider movement;
// the document is touched only through the callback on OK.
#include "app/dialogs/dialog_filter.h"

#include <commctrl.h>

#include <map>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/dialogs/preview_dialog.h"
#include "app/resources.h"
#include "core/adjust/adjust_preview.h"
#include "core/adjust/param_filter.h"
#include "winapp/wait_cursor.h"

namespace dialogs::filter {
namespace {

const std::map<int, core::ParamFilter> FILTERS{
    {IDM_FILTER_PARAM_BRIGHTNESS, core::ParamFilter::Brightness},
    {IDM_FILTER_PARAM_CONTRAST, core::ParamFilter::Contrast},
    {IDM_FILTER_PARAM_GAMMA, core::ParamFilter::GammaCorrection},
    {IDM_FILTER_PARAM_GAUSSIAN_BLUR, core::ParamFilter::GaussianBlur},
    {IDM_FILTER_PARAM_POSTERIZE, core::ParamFilter::Posterize},
    {IDM_FILTER_PARAM_SATURATION, core::ParamFilter::Saturation},
    {IDM_FILTER_PARAM_SOLARIZE, core::ParamFilter::Solarize},
    {IDM_FILTER_PARAM_UNSHARP_MASK, core::ParamFilter::UnsharpMask},
};

class FilterDialog {
  public:
    FilterDialog(App& main, core::ParamFilter filter, core::AdjustPreview preview,
                 const Callback& callback)
        : main_(main),
          filter_(filter),
          info_(core::param_filter_info(filter)),
          preview_(std::move(preview)),
          adjustment_(filter, std::make_shared<const imaging::Image>(preview_.image.copy())),
          callback_(callback) {}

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
                if (reinterpret_cast<HWND>(lparam) != slider_) return std::nullopt;
                if (std::optional<int> pos =
                        slider_notification_pos(slider_, LOWORD(wparam), core::FILTER_SLIDER_MAX))
                    update_preview(dialog, *pos);
                return TRUE;
            case WM_COMMAND:
                if (HIWORD(wparam) != BN_CLICKED) return std::nullopt;
                return command(dialog, LOWORD(wparam));
            default:
                return std::nullopt;
        }
    }

  private:
    void init(HWND dialog) {
        SetWindowTextW(dialog, std::wstring(info_.title).c_str());
        pane_ = std::make_unique<PreviewPane>(main_, dialog);
        slider_ = GetDlgItem(dialog, IDC_FILTER_SLIDER);
        SendMessageW(slider_, TBM_SETRANGE, FALSE, MAKELPARAM(0, core::FILTER_SLIDER_MAX));
        SendMessageW(slider_, TBM_SETPAGESIZE, 0, 50);
        SendMessageW(slider_, TBM_SETPOS, TRUE, info_.default_pos);
        SetDlgItemTextW(dialog, IDC_FILTER_EDIT, std::wstring(info_.default_display).c_str());
        RECT rc{};
        GetClientRect(dialog, &rc);
        layout(dialog, rc.right, rc.bottom);
        pane_->show_first(preview_.with_alpha(preview_.image));
    }

    void layout(HWND dialog, int width, int height) {
        pane_->move(9, 3, width - 18, height - 89);
        move_item(dialog, IDC_FILTER_SLIDER, 9, height - 73, width - 57, 20);
        move_item(dialog, IDC_FILTER_EDIT, width - 47, height - 73);
        move_item(dialog, IDC_BTN_RESET, 9, height - 33);
        move_item(dialog, IDOK, width - 194, height - 33);
        move_item(dialog, IDCANCEL, width - 99, height - 33);
        redraw_dialog(dialog);
    }

    void update_preview(HWND dialog, int pos) {
        core::ParamAdjustment::Result result = adjustment_.enhance(core::filter_factor(pos));
        pane_->show(preview_.with_alpha(result.image));
        SetDlgItemTextW(dialog, IDC_FILTER_EDIT, result.text.c_str());
    }

    INT_PTR command(HWND dialog, int id) {
        switch (id) {
            case IDOK: {
                const int pos = static_cast<int>(SendMessageW(slider_, TBM_GETPOS, 0, 0));
                if (pos != info_.default_pos) callback_(filter_, pos);
                EndDialog(dialog, 1);
                return TRUE;
            }
            case IDCANCEL:
                EndDialog(dialog, 0);
                return TRUE;
            case IDC_BTN_RESET:
                SendMessageW(slider_, TBM_SETPOS, TRUE, info_.default_pos);
                SetDlgItemTextW(dialog, IDC_FILTER_EDIT,
                                std::wstring(info_.default_display).c_str());
                pane_->show(preview_.with_alpha(preview_.image));
                return TRUE;
            default:
                return FALSE;
        }
    }

    App& main_;
    core::ParamFilter filter_;
    const core::ParamFilterInfo& info_;
    core::AdjustPreview preview_;
    core::ParamAdjustment adjustment_;
    const Callback& callback_;
    std::unique_ptr<PreviewPane> pane_;
    HWND slider_ = nullptr;
};

}  // namespace

INT_PTR show(App& main, int filter_idm, const Callback& callback) {
    const auto found = FILTERS.find(filter_idm);
    if (!main.doc.img || found == FILTERS.end()) return 0;
    std::optional<FilterDialog> dialog;
    {
        // Reducing a large document takes a moment, once.
        winapp::WaitCursor wait;
        dialog.emplace(main, found->second,
                       core::make_adjust_preview(core::param_filter_source(*main.doc.img)),
                       callback);
    }
    const INT_PTR result = run_modal_dialog(main, IDD_DLG_FILTER,
                                            [&](HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
                                                return dialog->handle(hwnd, msg, wparam, lparam);
                                            });
    return result == 1 ? 1 : 0;
}

}  // namespace dialogs::filter
