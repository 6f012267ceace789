// The new-image dialog: shows the background colour as a swatch, lets the user choose another,
// and makes the blank image from the confirmed entries.
#include "app/dialogs/dialog_new.h"

#include <memory>
#include <new>
#include <string>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/resources.h"
#include "core/adjust/new_image.h"
#include "core/dialog_input.h"
#include "core/document/state.h"
#include "winapp/scoped.h"

namespace dialogs::new_image {
namespace {

constexpr int EDIT_CHARS = static_cast<int>(core::NEW_IMAGE_EDIT_CHARS);
constexpr wchar_t NO_MEMORY[] = L"There is not enough memory for an image of this size.";

// A 32-bit bitmap of `size` filled with `color`.
winapp::ScopedBitmap make_swatch(SIZE size, COLORREF color) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = size.cx;
    bmi.bmiHeader.biHeight = -size.cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    winapp::ScopedBitmap bitmap(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) return bitmap;
    winapp::ScopedMemoryDC dc(nullptr);
    winapp::ScopedSelect select(dc.get(), bitmap.get());
    winapp::ScopedBrush brush(CreateSolidBrush(color));
    RECT rc{0, 0, size.cx, size.cy};
    FillRect(dc.get(), &rc, brush.get());
    return bitmap;
}

class NewImageDialog {
  public:
    explicit NewImageDialog(App& main) : main_(main) {}

    std::optional<INT_PTR> handle(HWND dialog, UINT msg, WPARAM wparam) {
        switch (msg) {
            case WM_INITDIALOG:
                CheckDlgButton(dialog, IDC_NEW_BTN_COLOR_RGB, BST_CHECKED);
                show_color(dialog);
                return TRUE;
            case WM_DESTROY:
                set_swatch(dialog, winapp::ScopedBitmap());
                return std::nullopt;
            case WM_COMMAND:
                if (HIWORD(wparam) != BN_CLICKED) return std::nullopt;
                switch (LOWORD(wparam)) {
                    case IDC_NEW_BTN_BGCOLOR:
                        choose_color(dialog);
                        return TRUE;
                    case IDOK:
                        confirm(dialog);
                        return TRUE;
                    case IDCANCEL:
                        EndDialog(dialog, 0);
                        return TRUE;
                    default:
                        return std::nullopt;
                }
            default:
                return std::nullopt;
        }
    }

  private:
    COLORREF color() const {
        return static_cast<COLORREF>(core::state_int(main_.state, core::STATE_BGCOLOR_NEW));
    }

    void show_color(HWND dialog) {
        RECT rc{};
        GetClientRect(GetDlgItem(dialog, IDC_NEW_STATIC_BGCOLOR), &rc);
        set_swatch(dialog, make_swatch({rc.right, rc.bottom}, color()));
    }

    // The static keeps the handle it is given but does not own it. For a 32-bit bitmap it may
    // show a copy of its own instead, handed back on the next change: that copy is ours too.
    void set_swatch(HWND dialog, winapp::ScopedBitmap bitmap) {
        auto previous = reinterpret_cast<HBITMAP>(
            SendDlgItemMessageW(dialog, IDC_NEW_STATIC_BGCOLOR, STM_SETIMAGE, IMAGE_BITMAP,
                                reinterpret_cast<LPARAM>(bitmap.get())));
        if (previous && previous != swatch_.get()) winapp::ScopedBitmap{previous};
        swatch_ = std::move(bitmap);
    }

    void choose_color(HWND dialog) {
        const std::optional<COLORREF> chosen = main_.show_color_dialog(color(), {}, dialog);
        if (!chosen || *chosen == color()) return;
        main_.state[core::STATE_BGCOLOR_NEW] = static_cast<int>(*chosen);
        show_color(dialog);
    }

    void confirm(HWND dialog) {
        const std::wstring width = dialog_item_text(dialog, IDC_NEW_EDIT_WIDTH, EDIT_CHARS);
        const std::wstring height = dialog_item_text(dialog, IDC_NEW_EDIT_HEIGHT, EDIT_CHARS);
        const std::wstring dpi_x = dialog_item_text(dialog, IDC_NEW_EDIT_DPI_X, EDIT_CHARS);
        const std::wstring dpi_y = dialog_item_text(dialog, IDC_NEW_EDIT_DPI_Y, EDIT_CHARS);
        const std::optional<core::Size> size = core::new_image_size({width, height, dpi_x, dpi_y});
        if (!size) {
            focus_first_wrong(dialog);
            return;
        }
        if (!core::fits_pixel_budget(size->width, size->height)) {
            show_input_error(main_, dialog,
                             L"An image of " + std::to_wstring(size->width) + L" x " +
                                 std::to_wstring(size->height) +
                                 L" pixels is larger than an image can be.");
            return;
        }
        imaging::ImagePtr img;
        try {
            img = std::make_shared<imaging::Image>(core::new_image(*size, color()));
        } catch (const std::bad_alloc&) {
            show_input_error(main_, dialog, NO_MEMORY);
            return;
        } catch (const imaging::Error&) {
            // Within the budget, so the pixels' memory was refused.
            show_input_error(main_, dialog, NO_MEMORY);
            return;
        }
        main_.load_image(std::move(img), /*ask_save=*/false);
        EndDialog(dialog, 1);
    }

    // The dialog stays open with the first entry that is no number (or no side) selected.
    static void focus_first_wrong(HWND dialog) {
        for (int id :
             {IDC_NEW_EDIT_WIDTH, IDC_NEW_EDIT_HEIGHT, IDC_NEW_EDIT_DPI_X, IDC_NEW_EDIT_DPI_Y}) {
            const std::optional<long long> v = dialog_item_number(dialog, id, EDIT_CHARS);
            const bool side = id == IDC_NEW_EDIT_WIDTH || id == IDC_NEW_EDIT_HEIGHT;
            if (!v || (side && *v < 1)) {
                focus_item(dialog, id);
                return;
            }
        }
    }

    App& main_;
    winapp::ScopedBitmap swatch_;
};

}  // namespace

void show(App& main) {
    NewImageDialog state(main);
    run_modal_dialog(main, IDD_DLG_NEW, [&state](HWND dialog, UINT msg, WPARAM wparam, LPARAM) {
        return state.handle(dialog, msg, wparam);
    });
}

}  // namespace dialogs::new_image
