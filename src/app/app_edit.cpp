// App: the Edit menu and the one-click Image and Filter commands: clipboard, crop, select
// all, rotation and flips, mode conversions, alpha, invert, auto contrast, fixed filters.
#include "app/app.h"

#include <new>

#include "app/canvas.h"
#include "app/image.h"
#include "imaging/error.h"
#include "winapp/wait_cursor.h"

void App::apply_edit(imaging::Image result, EditView view) {
    auto img = std::make_shared<imaging::Image>(std::move(result));
    // The bitmap first: when it cannot be made, the document has not changed yet.
    DisplayBitmap bitmap = image_to_hbitmap(*img);
    const bool same_size =
        doc.img && doc.img->width() == img->width() && doc.img->height() == img->height();
    doc.edit(img);
    if (view == EditView::keep && !same_size) view = EditView::zoom_1;
    switch (view) {
        case EditView::keep:
            canvas->update_hbitmap(std::move(bitmap));
            break;
        case EditView::zoom_1:
            canvas->load_hbitmap(std::move(bitmap), false, true, 1.0);
            break;
        case EditView::fit:
            show_document(true, bitmap);
            break;
    }
    update_status_infos();
    update_menus();
}

void App::run_edit(const std::function<std::optional<imaging::Image>()>& compute, EditView view) {
    if (!doc.img) return;
    winapp::WaitCursor wait;
    try {
        std::optional<imaging::Image> result = compute();
        if (result) apply_edit(std::move(*result), view);
    } catch (const imaging::ModeError&) {
        // The operation does not take this mode: the command simply does nothing.
    } catch (const std::bad_alloc&) {
        set_status_text(0, L"Not enough memory for this operation");
    }
}

void App::action_copy() {}
void App::action_paste() {}
void App::action_crop() {}
void App::action_select_all() {}
void App::action_rotate_right() {}
void App::action_flip_vertical() {}
void App::action_flip_horizontal() {}
void App::action_convert_rgb() {}
void App::action_convert_grayscale() {}
void App::action_extract_alpha() {}
void App::action_remove_alpha() {}
void App::action_invert() {}
void App::action_auto_contrast() {}
void App::action_filter(int) {}
void App::action_filter_equalize() {}
