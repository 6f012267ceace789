// App: the Edit menu and the one-click Image and Filter commands: clipboard, crop, select
// all, rotation and flips, mode conversions, alpha, invert, auto contrast, fixed filters.
#include <cstdio>
#include <new>

#include "app/app.h"
#include "app/platform/clipboard.h"
#include "app/platform/utils.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "app/view/selection.h"
#include "core/adjust/edit_recipes.h"
#include "core/formats/clipboard_image.h"
#include "core/view/selection_geometry.h"
#include "imaging/codecs/registry.h"
#include "imaging/error.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/crop.h"
#include "imaging/ops/transpose.h"
#include "winapp/wait_cursor.h"

namespace {

// Accelerators reach the main window whatever has the focus: when that is an edit field (of
// a dialog), Copy, Paste and Select all belong to its text. The class name is read into five
// characters, so "Edit" matches the edit controls and nothing longer is asked for.
bool pass_to_edit_field(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    HWND focus = GetFocus();
    if (!focus) return false;
    wchar_t name[5] = {};
    GetClassNameW(focus, name, 5);
    if (std::wstring_view(name) != L"Edit") return false;
    SendMessageW(focus, message, wparam, lparam);
    return true;
}

// The text of CF_UNICODETEXT up to its terminating NUL (or the end of the memory block).
std::optional<std::wstring> clipboard_text() {
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data) return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
    if (!text) return std::nullopt;
    const size_t limit = GlobalSize(data) / sizeof(wchar_t);
    size_t length = 0;
    while (length < limit && text[length] != L'\0')
        ++length;
    std::wstring copy(text, length);
    GlobalUnlock(data);
    return copy;
}

}  // namespace

void App::apply_edit(imaging::Image result, EditView view) {
    auto img = std::make_shared<imaging::Image>(std::move(result));
    // The bitmap first: when it cannot be made, the document has not changed yet.
    DisplayBitmap bitmap = image_to_hbitmap(*img);
    const bool same_size =
        doc.img && doc.img->width() == img->width() && doc.img->height() == img->height();
    doc.edit(img);
    // The edited frame alone is the document now: a tick would seek frames it does not have.
    if (doc.is_playing) animation_stop();
    if (view == EditView::keep && !same_size) view = EditView::zoom_1;
    switch (view) {
        case EditView::keep:
            canvas->update_hbitmap(std::move(bitmap));
            break;
        case EditView::zoom_1:
            canvas->load_hbitmap(std::move(bitmap), false, true, 1.0);
            break;
        case EditView::fit:
            show_document(true, std::move(bitmap));
            break;
    }
    update_status_infos();
    update_menus();
}

// ---------------------------------------------------------------------------------------
// Clipboard

void App::action_copy() {
    if (pass_to_edit_field(WM_COPY)) return;
    if (!doc.img || !canvas->static_->h_bitmap()) return;
    const core::Rect region =
        selection->visible
            ? core::copy_region(selection->get_rect(), canvas->zoom())
            : core::Rect{0, 0, canvas->static_->img_width(), canvas->static_->img_height()};
    // A selection thinner than one pixel of the picture copies nothing. CreateBitmap would give
    // the system's shared 1 x 1 bitmap for it, and the clipboard deletes what it is given once
    // it is emptied: under Wine that frees the shared bitmap itself, and every memory DC made
    // afterwards takes whatever object reuses its handle.
    if (region.width <= 0 || region.height <= 0) return;
    // The display bitmap already shows transparency over the window colour: the bitmap is the
    // picture as seen. 32 bits per pixel, which every reader of the clipboard converts from.
    winapp::ScopedBitmap copy(CreateBitmap(region.width, region.height, 1, 32, nullptr));
    if (!copy) return;
    {
        winapp::ScopedMemoryDC source_dc(nullptr);
        winapp::ScopedMemoryDC copy_dc(nullptr);
        winapp::ScopedSelect source(source_dc.get(), canvas->static_->h_bitmap());
        winapp::ScopedSelect target(copy_dc.get(), copy.get());
        BitBlt(copy_dc.get(), 0, 0, region.width, region.height, source_dc.get(), region.x,
               region.y, SRCCOPY);
    }
    // Beside it, the picture's own pixels with their transparency, for the programs that read
    // it: a PNG file and a DIBV5 with alpha. Made before the clipboard is opened (on the worker
    // for a large region); a picture that cannot be encoded goes as the bitmap alone.
    struct Encoded {
        imaging::Bytes png, dibv5;
    };
    auto encode = [region](const imaging::Image& img) {
        Encoded out;
        try {
            const imaging::Image part = imaging::crop(
                img, {static_cast<double>(region.x), static_cast<double>(region.y),
                      static_cast<double>(region.right()), static_cast<double>(region.bottom())});
            const bool alpha = imaging::mode_info(part.mode()).has_alpha ||
                               part.info_get("transparency") != nullptr;
            out.dibv5 = core::dibv5_from_image(part);
            out.png = imaging::save_memory(alpha ? imaging::convert(part, imaging::Mode::RGBA)
                                                 : imaging::convert(part, imaging::Mode::RGB),
                                           "PNG");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velumo: %s\n", e.what());
            out = {};
        }
        return out;
    };
    auto put = [window = hwnd](winapp::ScopedBitmap& bitmap, const Encoded& encoded) {
        if (!OpenClipboard(window)) return;
        EmptyClipboard();
        // From here on the clipboard owns the bitmap.
        if (SetClipboardData(CF_BITMAP, bitmap.get())) (void)bitmap.release();
        if (!encoded.dibv5.empty()) set_clipboard_bytes(CF_DIBV5, encoded.dibv5);
        if (!encoded.png.empty()) set_clipboard_bytes(png_clipboard_format(), encoded.png);
        CloseClipboard();
    };
    if (!core::edit_in_background(region.width, region.height)) {
        put(copy, encode(*doc.img));
        return;
    }
    auto bitmap = std::make_shared<winapp::ScopedBitmap>(std::move(copy));
    start_job(L"Copying to the clipboard\u2026", [input = doc.img, encode, put, bitmap] {
        auto encoded = std::make_shared<const Encoded>(encode(*input));
        return std::function<void()>([put, bitmap, encoded] { put(*bitmap, *encoded); });
    });
}

void App::action_paste() {
    if (pass_to_edit_field(WM_PASTE)) return;
    if (!OpenClipboard(hwnd)) return;
    std::optional<imaging::Image> picture;
    std::optional<imaging::Bytes> encoded;
    std::optional<std::wstring> text;
    std::optional<std::wstring> file;
    core::ClipboardOffer offer;
    offer.png = IsClipboardFormatAvailable(png_clipboard_format()) != FALSE;
    offer.dibv5 = IsClipboardFormatAvailable(CF_DIBV5) != FALSE;
    offer.bitmap = IsClipboardFormatAvailable(CF_BITMAP) != FALSE;
    offer.files = IsClipboardFormatAvailable(CF_HDROP) != FALSE;
    offer.text = IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
    core::PasteFormat format = core::choose_paste_format(offer);
    try {
        if (format == core::PasteFormat::png) {
            encoded = clipboard_bytes(png_clipboard_format());
        } else if (format == core::PasteFormat::dibv5) {
            if (std::optional<imaging::Bytes> dib = clipboard_bytes(CF_DIBV5)) {
                try {
                    picture = core::image_from_dib(*dib);
                } catch (const imaging::Error&) {
                    // A depth or compression of its own: the system converts it to a bitmap.
                }
            }
            if (!picture) format = core::PasteFormat::bitmap;
        }
        if (format == core::PasteFormat::bitmap && offer.bitmap) {
            if (auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)))
                picture = hbitmap_to_image(bitmap);
        } else if (format == core::PasteFormat::files) {
            file = clipboard_first_file();
        } else if (format == core::PasteFormat::text) {
            text = clipboard_text();
        }
    } catch (...) {
        CloseClipboard();
        throw;
    }
    CloseClipboard();
    // A file copied in Explorer opens as a dropped one does.
    if (file) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::path(*file), ec))
            load_file(std::filesystem::path(*file));
        return;
    }
    // Decoded and rendered after the clipboard is closed: other programs need not wait.
    if (encoded) {
        try {
            picture = imaging::open_memory(std::span<const uint8_t>(*encoded));
            picture->set_format("");
        } catch (const imaging::Error& e) {
            set_status_text(0, to_wide(e.what()));
            return;
        }
    }
    try {
        if (text) picture = text_to_image(to_utf8(*text));
    } catch (const imaging::Error& e) {
        std::fprintf(stderr, "velumo: %s\n", e.what());
        return;
    }
    if (picture && !picture->empty())
        load_image(std::make_shared<imaging::Image>(std::move(*picture)));
}

// ---------------------------------------------------------------------------------------
// Selection, rotation and flips

void App::action_crop() {
    if (!doc.img) return;
    const core::CropBox box = core::crop_box(selection->get_rect(), canvas->zoom());
    selection->show(SW_HIDE);
    run_edit(
        [=](const imaging::Image& img) {
            return imaging::crop(img, {box.left, box.top, box.right, box.bottom});
        },
        EditView::fit);
}

void App::action_select_all() {
    if (pass_to_edit_field(EM_SETSEL, 0, static_cast<LPARAM>(-1))) return;
    if (!doc.img) return;
    selection->select_all();
}

void App::action_rotate_right() {
    run_edit(
        [=](const imaging::Image& img) {
            return imaging::transpose(img, imaging::Transpose::ROTATE_270);
        },
        EditView::zoom_1);
}

void App::action_rotate_left() {
    run_edit(
        [=](const imaging::Image& img) {
            return imaging::transpose(img, imaging::Transpose::ROTATE_90);
        },
        EditView::zoom_1);
}

void App::action_rotate_180() {
    run_edit(
        [=](const imaging::Image& img) {
            return imaging::transpose(img, imaging::Transpose::ROTATE_180);
        },
        EditView::zoom_1);
}

void App::action_flip_vertical() {
    run_edit([=](const imaging::Image& img) {
        return imaging::transpose(img, imaging::Transpose::FLIP_TOP_BOTTOM);
    });
}

void App::action_flip_horizontal() {
    run_edit([=](const imaging::Image& img) {
        return imaging::transpose(img, imaging::Transpose::FLIP_LEFT_RIGHT);
    });
}

// ---------------------------------------------------------------------------------------
// Modes and alpha

void App::action_convert_rgb() {
    run_edit([=](const imaging::Image& img) { return core::convert_to_rgb(img); });
}

void App::action_convert_grayscale() {
    run_edit([=](const imaging::Image& img) { return core::convert_to_grey(img); });
}

void App::action_extract_alpha() {
    run_edit([=](const imaging::Image& img) { return core::extract_alpha(img); });
}

void App::action_remove_alpha() {
    run_edit([=](const imaging::Image& img) { return core::remove_alpha(img); });
}

// ---------------------------------------------------------------------------------------
// Tones and fixed filters

void App::run_edit_recipe(core::EditRecipe recipe) {
    run_edit([=](const imaging::Image& img) { return core::apply_edit_recipe(img, recipe); });
}

void App::action_invert() {
    run_edit_recipe(core::EditRecipe::invert);
}

void App::action_auto_contrast() {
    run_edit_recipe(core::EditRecipe::auto_contrast);
}

void App::action_filter(int filter_index) {
    if (std::optional<core::EditRecipe> recipe = core::fixed_filter_recipe(filter_index))
        run_edit_recipe(*recipe);
}

void App::action_filter_equalize() {
    run_edit_recipe(core::EditRecipe::equalize);
}
