// App: the quick preview of a large photo. The file is decoded on one thread while a reduced
// decode runs on another; the reduced picture is shown the moment it is ready, at the zoom
// and place the full picture will have, and the full picture replaces it without any move on
// the screen. The document, the history and everything that reads them see only the full
// picture: the preview lives in the canvas alone, and no message is handled in between.
#include <chrono>
#include <utility>

#include "app/app.h"
#include "app/canvas.h"
#include "core/load_rules.h"
#include "core/quick_preview.h"
#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

namespace {

// Where an opened picture can be shown at most: the work area. A fitted window never leaves
// it, and a canvas that does not move its window lies inside it too.
core::Size preview_room() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return {work.right, work.bottom};
}

}  // namespace

App::Prefetch App::read_ahead(std::filesystem::path path, imaging::Rgb background,
                              const core::State& state) {
    Prefetch prefetch;
    prefetch.path = path;
    prefetch.result = std::async(std::launch::async, [path, background] {
        Prefetched done{std::make_shared<imaging::Image>(
                            core::open_document(path, {text_reading(), background})),
                        {},
                        background};
        // The picture is final: loading only adds bookkeeping entries to it.
        done.bitmap = image_to_hbitmap(*done.img, background);
        return done;
    });
    if (core::state_bool(state, core::STATE_QUICK_PREVIEW)) {
        const core::Size room = preview_room();
        prefetch.preview = std::async(std::launch::async, [path, background, room] {
            std::optional<QuickPreview> preview;
            try {
                const imaging::Bytes data = imaging::read_file(path);
                const imaging::JpegSize size = imaging::jpeg_size(data);
                const int denominator = core::preview_denominator({size.width, size.height}, room);
                if (denominator == 1) return preview;
                imaging::JpegPreview reduced = imaging::decode_jpeg_reduced(data, denominator);
                preview = QuickPreview{image_to_hbitmap(reduced.image, background),
                                       {reduced.full_width, reduced.full_height},
                                       background};
            } catch (const std::exception&) {
                // Not a JPEG, or one the full decode will report on: no preview.
            }
            return preview;
        });
    }
    return prefetch;
}

App::Prefetch App::read_ahead(std::filesystem::path path, const core::State& state) {
    return read_ahead(
        std::move(path),
        CR_TO_RGB(static_cast<uint32_t>(core::state_int(state, core::STATE_BG_COLOR))), state);
}

bool App::wants_quick_preview(const std::filesystem::path& path) const {
    return core::state_bool(state, core::STATE_QUICK_PREVIEW) && core::can_open_ahead(path) &&
           imaging::format_for_extension(core::file_extension(path)) == "JPEG";
}

core::WinRect App::get_win_rect_for_size(core::Size size) {
    core::Point start;
    if (IsWindowVisible(hwnd)) {
        RECT rc = get_window_rect();
        start = {rc.left, rc.top};
    } else {
        core::WindowPlacement placement = core::window_placement(state);
        start = {placement.left, placement.top};
    }
    return core::get_win_rect_for_image(size, start, rc_desktop_,
                                        toolbar_visible() ? toolbar_height() : 0);
}

void App::show_picture(bool move_window, DisplayBitmap&& bitmap,
                       std::optional<core::Size> stand_in_for) {
    const core::Size size =
        stand_in_for ? *stand_in_for
                     : core::Size{doc.img ? doc.img->width() : 0, doc.img ? doc.img->height() : 0};
    // A maximised or full-screen window keeps filling the screen: fitting it to the image
    // would undo what the user chose.
    const bool fixed = is_fullscreen || IsZoomed(hwnd);
    const bool fit_window = core::state_bool(state, core::STATE_RESIZE_WINDOW) && !fixed;
    std::optional<double> zoom;
    core::WinRect r;
    if (fit_window) {
        r = get_win_rect_for_size(size);
        zoom = r.zoom;
    }
    if (stand_in_for)
        canvas->load_stand_in(std::move(bitmap), size, !fit_window, zoom);
    else
        canvas->load_hbitmap(std::move(bitmap), !fit_window, true, zoom);
    if (fit_window && move_window)
        SetWindowPos(hwnd, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<RECT> App::show_quick_preview(Prefetch& prefetch) {
    if (!prefetch.preview.valid()) return std::nullopt;
    // Whichever comes first: with the full picture there, nothing needs bridging.
    using std::chrono::milliseconds;
    while (prefetch.preview.wait_for(milliseconds(2)) != std::future_status::ready)
        if (prefetch.result.wait_for(milliseconds(0)) == std::future_status::ready)
            return std::nullopt;
    if (prefetch.result.wait_for(milliseconds(0)) == std::future_status::ready) return std::nullopt;
    std::optional<QuickPreview> preview = prefetch.preview.get();
    // Made for the background of that moment, as the full picture's bitmap is.
    if (!preview || !preview->bitmap || preview->background != BG_COLOR) return std::nullopt;
    const RECT before = get_window_rect();
    show_picture(true, std::move(preview->bitmap), preview->full);
    // On the screen now: the thread waits for the full picture next.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    quick_preview_shown = std::chrono::steady_clock::now();
    return before;
}

void App::undo_quick_preview(const RECT& window) {
    if (doc.img)
        show_document(false);
    else
        canvas->clear();
    SetWindowPos(hwnd, nullptr, window.left, window.top, window.right - window.left,
                 window.bottom - window.top, SWP_NOZORDER | SWP_NOACTIVATE);
}
