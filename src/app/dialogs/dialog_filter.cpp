// The parametric filter dialog: the filter runs on a reduced copy at every slider movement;
// the document is touched only through the callback on OK.
#include "app/dialogs/dialog_filter.h"

#include <commctrl.h>

#include <algorithm>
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
    FilterDialog(App& main, core::ParamFilter filter, core::AdjustSource source,
                 const Callback& callback)
        : main_(main),
          filter_(filter),
          info_(core::param_filter_info(filter)),
          source_(std::move(source)),
          callback_(callback) {}

    std::optional<INT_PTR> handle(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
        if (std::optional<INT_PTR> sized = handle_preview_sizing(msg, lparam, [&](int w, int h) {
                if (!pane_) return;
                layout(dialog, w, h);
                // While the frame is dragged the preview keeps its copy; it is made again
                // once, when the size is settled.
                if (!sizing_) refit_preview();
            }))
            return sized;
        switch (msg) {
            case WM_INITDIALOG:
                init(dialog);
                return TRUE;
            case WM_ENTERSIZEMOVE:
                sizing_ = true;
                return std::nullopt;
            case WM_EXITSIZEMOVE:
                sizing_ = false;
                if (pane_) refit_preview();
                return std::nullopt;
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
        refit_preview();
    }

    void layout(HWND dialog, int width, int height) {
        view_ = {std::max(width - 18, 1), std::max(height - 89, 1)};
        pane_->move(9, 3, view_.width, view_.height);
        move_item(dialog, IDC_FILTER_SLIDER, 9, height - 73, width - 57, 20);
        move_item(dialog, IDC_FILTER_EDIT, width - 47, height - 73);
        move_item(dialog, IDC_BTN_RESET, 9, height - 33);
        move_item(dialog, IDOK, width - 194, height - 33);
        move_item(dialog, IDCANCEL, width - 99, height - 33);
        redraw_dialog(dialog);
    }

    // The reduced copy made as large as the view now wants (it only grows: a smaller view
    // shows the copy it has, zoomed to fit), then shown for the slider's position.
    void refit_preview() {
        const core::Size wanted =
            core::adjust_preview_size({source_.image.width(), source_.image.height()}, view_);
        if (!preview_ || wanted.width > preview_->image.width() ||
            wanted.height > preview_->image.height()) {
            // Reducing a large document takes a moment.
            winapp::WaitCursor wait;
            preview_ = core::make_adjust_preview(source_, wanted);
            adjustment_.emplace(filter_,
                                std::make_shared<const imaging::Image>(preview_->image.copy()),
                                preview_->scale);
        }
        const int pos = static_cast<int>(SendMessageW(slider_, TBM_GETPOS, 0, 0));
        pane_->show_first(
            pos == info_.default_pos
                ? preview_->with_alpha(preview_->image)
                : preview_->with_alpha(adjustment_->enhance(core::filter_factor(pos)).image));
    }

    void update_preview(HWND dialog, int pos) {
        core::ParamAdjustment::Result result = adjustment_->enhance(core::filter_factor(pos));
        pane_->show(preview_->with_alpha(result.image));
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
                pane_->show(preview_->with_alpha(preview_->image));
                return TRUE;
            default:
                return FALSE;
        }
    }

    App& main_;
    core::ParamFilter filter_;
    const core::ParamFilterInfo& info_;
    // The document as the filter sees it, whole, from which the preview is reduced.
    core::AdjustSource source_;
    std::optional<core::AdjustPreview> preview_;
    std::optional<core::ParamAdjustment> adjustment_;
    const Callback& callback_;
    std::unique_ptr<PreviewPane> pane_;
    HWND slider_ = nullptr;
    core::Size view_;
    bool sizing_ = false;
};

}  // namespace

INT_PTR show(App& main, int filter_idm, const Callback& callback) {
    const auto found = FILTERS.find(filter_idm);
    if (!main.doc.img || found == FILTERS.end()) return 0;
    std::optional<FilterDialog> dialog;
    {
        // Taking a large document apart takes a moment, once.
        winapp::WaitCursor wait;
        dialog.emplace(main, found->second, core::param_filter_source(*main.doc.img), callback);
    }
    const INT_PTR result = run_modal_dialog(main, IDD_DLG_FILTER,
                                            [&](HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
                                                return dialog->handle(hwnd, msg, wparam, lparam);
                                            });
    return result == 1 ? 1 : 0;
}

}  // namespace dialogs::filter
