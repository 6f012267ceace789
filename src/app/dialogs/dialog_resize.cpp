// The resize dialog: keeps the two size edits in the image's aspect ratio while the user types
// and turns the confirmed entries into a size in pixels.
#include "app/dialogs/dialog_resize.h"

#include <string>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "core/adjust/resize_image.h"
#include "core/dialog_input.h"

namespace dialogs::resize {
namespace {

constexpr int EDIT_CHARS = static_cast<int>(core::RESIZE_EDIT_CHARS);

class ResizeDialog {
  public:
    ResizeDialog(App& main, core::Size image, const Callback& callback)
        : main_(main), image_(image), callback_(callback) {}

    std::optional<INT_PTR> handle(HWND dialog, UINT msg, WPARAM wparam) {
        if (msg == WM_INITDIALOG) {
            init(dialog);
            return TRUE;
        }
        if (msg != WM_COMMAND) return std::nullopt;
        const int id = LOWORD(wparam);
        const int code = HIWORD(wparam);
        if (code == EN_CHANGE && (id == IDC_EDIT_WIDTH || id == IDC_EDIT_HEIGHT)) {
            size_changed(dialog, id == IDC_EDIT_WIDTH);
            return TRUE;
        }
        if (code != BN_CLICKED) return std::nullopt;
        switch (id) {
            case IDC_RADIO_PIXELS:
            case IDC_RADIO_PCT:
                is_pixels_ = IsDlgButtonChecked(dialog, IDC_RADIO_PIXELS) == BST_CHECKED;
                return TRUE;
            case IDC_CHECKBOX_PRESERVE_RATIO:
                preserve_ = IsDlgButtonChecked(dialog, IDC_CHECKBOX_PRESERVE_RATIO) == BST_CHECKED;
                return TRUE;
            case IDOK:
                confirm(dialog);
                return TRUE;
            case IDCANCEL:
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            default:
                return std::nullopt;
        }
    }

  private:
    void init(HWND dialog) {
        SetDlgItemTextW(dialog, IDC_STATIC_CURRENT_SIZE,
                        core::size_label(L"Current size", image_).c_str());
        SetDlgItemTextW(dialog, IDC_STATIC_NEW_SIZE, core::size_label(L"New size", image_).c_str());
        write(dialog, IDC_EDIT_WIDTH, image_.width);
        write(dialog, IDC_EDIT_HEIGHT, image_.height);
        CheckDlgButton(dialog, IDC_RADIO_PIXELS, BST_CHECKED);
        CheckDlgButton(dialog, IDC_CHECKBOX_PRESERVE_RATIO, BST_CHECKED);
        for (std::string_view name : core::RESAMPLE_FILTERS)
            SendDlgItemMessageW(dialog, IDC_COMBO_METHOD, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(to_wide(name).c_str()));
        SendDlgItemMessageW(dialog, IDC_COMBO_METHOD, CB_SETCURSEL, 0, 0);
    }

    // Text the dialog writes itself raises EN_CHANGE too; it must not start another update.
    void write(HWND dialog, int id, long long value) {
        writing_ = true;
        SetDlgItemTextW(dialog, id, std::to_wstring(value).c_str());
        writing_ = false;
    }

    void size_changed(HWND dialog, bool is_width) {
        if (writing_) return;
        const int id = is_width ? IDC_EDIT_WIDTH : IDC_EDIT_HEIGHT;
        const core::SizeEditUpdate update = core::size_edit_changed(
            dialog_item_text(dialog, id, EDIT_CHARS), is_width, is_pixels_, preserve_, image_);
        if (update.same) {
            write(dialog, id, *update.same);
            // The caret after the limit, where the user was typing.
            SendDlgItemMessageW(dialog, id, EM_SETSEL, EDIT_CHARS, EDIT_CHARS);
        }
        if (update.other) write(dialog, is_width ? IDC_EDIT_HEIGHT : IDC_EDIT_WIDTH, *update.other);
    }

    void confirm(HWND dialog) {
        const std::optional<core::ResizeTarget> target = core::resize_target(
            dialog_item_text(dialog, IDC_EDIT_WIDTH, EDIT_CHARS),
            dialog_item_text(dialog, IDC_EDIT_HEIGHT, EDIT_CHARS), is_pixels_, image_);
        if (!target) {
            // No number or a side below one pixel: nothing to resize to; the dialog stays.
            auto side_ok = [&](int id, int image_side) {
                const std::optional<long long> v = dialog_item_number(dialog, id, EDIT_CHARS);
                return v && (is_pixels_ ? *v : core::round_ratio(*v, image_side, 100)) >= 1;
            };
            focus_item(dialog,
                       side_ok(IDC_EDIT_WIDTH, image_.width) ? IDC_EDIT_HEIGHT : IDC_EDIT_WIDTH);
            return;
        }
        if (!core::fits_pixel_budget(target->width, target->height)) {
            show_input_error(main_, dialog,
                             L"The new size of " + std::to_wstring(target->width) + L" x " +
                                 std::to_wstring(target->height) +
                                 L" pixels is larger than an image can be.");
            return;
        }
        const int method =
            static_cast<int>(SendDlgItemMessageW(dialog, IDC_COMBO_METHOD, CB_GETCURSEL, 0, 0));
        const bool sharpen = IsDlgButtonChecked(dialog, IDC_CHECKBOX_SHARPEN) == BST_CHECKED;
        callback_({static_cast<int>(target->width), static_cast<int>(target->height)},
                  method < 0 ? 0 : method, sharpen);
        EndDialog(dialog, IDOK);
    }

    App& main_;
    core::Size image_;
    const Callback& callback_;
    bool preserve_ = true;
    bool is_pixels_ = true;
    bool writing_ = false;
};

}  // namespace

void show(App& main, const Callback& callback) {
    if (!main.doc.img) return;
    ResizeDialog state(main, {main.doc.img->width(), main.doc.img->height()}, callback);
    run_modal_dialog(main, IDD_DLG_RESIZE_IMAGE,
                     [&state](HWND dialog, UINT msg, WPARAM wparam, LPARAM) {
                         return state.handle(dialog, msg, wparam);
                     });
}

}  // namespace dialogs::resize
