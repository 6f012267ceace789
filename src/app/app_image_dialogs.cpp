// App: the commands that open the Image menu's dialogs (new image, resize, colour depth,
// palette editor) and the palette file commands.
#include "app/app.h"

#include <cstdio>

#include "app/dialogs/dialog_depth.h"
#include "app/dialogs/dialog_new.h"
#include "app/dialogs/dialog_palette.h"
#include "app/dialogs/dialog_resize.h"
#include "app/platform/utils.h"
#include "core/adjust/color_depth.h"
#include "core/adjust/palette_editor.h"
#include "core/adjust/resize_image.h"
#include "core/document/state.h"
#include "core/formats/palette_files.h"
#include "imaging/error.h"

void App::action_new() {
    // Asked once, before the dialog: the dialog's OK does not ask again.
    if (!save_prompt()) return;
    dialogs::new_image::show(*this);
}

void App::action_resize() {
    auto _on_resize = [this](core::Size size, int method, bool sharpen) {
        run_edit(
            [=](const imaging::Image& img) {
                return core::resize_image(img, size, method, sharpen);
            },
            EditView::zoom_1);
    };
    dialogs::resize::show(*this, _on_resize);
}

void App::action_change_depth() {
    auto _on_change_depth = [this](core::DepthTarget target, bool dither,
                                   std::optional<int> colors) {
        run_edit([=](const imaging::Image& img) {
            return core::change_depth(img, target, dither, colors.value_or(256));
        });
    };
    dialogs::depth::show(*this, _on_change_depth);
}

namespace {

bool has_palette(const core::Document& doc) {
    return doc.img && (doc.img->mode() == imaging::Mode::P || doc.img->mode() == imaging::Mode::PA);
}

const std::wstring& palette_file_filter() {
    static const std::wstring filter = winapp::make_file_filter(
        {{L"Adobe Color Table (*.act)", L"*.act"}, {L"Microsoft Palette (*.pal)", L"*.pal"}});
    return filter;
}

}  // namespace

void App::action_edit_palette() {
    if (has_palette(doc)) dialogs::palette::show(*this);
}

void App::action_export_palette() {
    if (!has_palette(doc)) return;
    const std::optional<std::wstring> path =
        show_save_file_dialog(L"Export Palette", L"act", palette_file_filter(), L"export");
    if (!path) return;
    try {
        // The true colours: the transparent entry holds the background only for display.
        core::write_palette_file(std::filesystem::path(*path), core::true_palette(*doc.img));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velumo: palette not exported: %s\n", e.what());
    }
}

void App::action_import_palette() {
    if (!has_palette(doc)) return;
    const std::optional<std::wstring> path =
        show_open_file_dialog(L"Import Palette", L"act", palette_file_filter(), L"");
    if (!path) return;
    imaging::Palette palette;
    try {
        palette = core::read_palette_file(std::filesystem::path(*path));
    } catch (const imaging::Error& e) {
        set_status_text(0, L"Error loading palette: " + to_wide(e.what()));
        return;
    }
    const auto bg_color = static_cast<uint32_t>(core::state_int(state, core::STATE_BG_COLOR));
    run_edit([=](const imaging::Image& img) {
        return core::image_with_palette(img, palette, bg_color);
    });
}
