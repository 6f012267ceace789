// App: the commands that open the Image menu's dialogs (new image, resize, colour depth,
// palette editor) and the palette file commands.
#include "app/app.h"

#include "app/dialogs/dialog_depth.h"
#include "app/dialogs/dialog_new.h"
#include "app/dialogs/dialog_resize.h"
#include "core/color_depth.h"
#include "core/resize_image.h"

void App::action_new() {
    // Asked once, before the dialog: the dialog's OK does not ask again.
    if (!save_prompt()) return;
    dialogs::new_image::show(*this);
}

void App::action_resize() {
    auto _on_resize = [this](core::Size size, int method, bool sharpen) {
        run_edit([&] { return core::resize_image(*doc.img, size, method, sharpen); },
                 EditView::zoom_1);
    };
    dialogs::resize::show(*this, _on_resize);
}

void App::action_change_depth() {
    auto _on_change_depth = [this](core::DepthTarget target, bool dither,
                                   std::optional<int> colors) {
        run_edit(
            [&] { return core::change_depth(*doc.img, target, dither, colors.value_or(256)); });
    };
    dialogs::depth::show(*this, _on_change_depth);
}

void App::action_edit_palette() {}
void App::action_export_palette() {}
void App::action_import_palette() {}
