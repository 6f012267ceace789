// App: the quick preview of a large photo. The file is decoded on one thread while a reduced
// decode runs on another; the reduced picture is shown the moment it is ready, at the zoom
// and place the full picture will have, and the full picture replaces it without any move on
// the screen. A camera raw file, whose development takes long whatever its size, is shown from
// the largest preview the camera embedded in it. The document, the history and everything that
// reads them see only the full picture: the preview lives in the canvas alone, and no message is
// handled in between but the paints of a camera raw file's long development.
#include <chrono>
#include <future>
#include <utility>

#include "app/app.h"
#include "app/view/canvas.h"
#include "app/view/mystatic.h"
#include "core/formats/load_rules.h"
#include "core/view/quick_preview.h"
#include "imaging/checked.h"
#include "imaging/codecs/camera_raw.h"
#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/registry.h"
#include "imaging/error.h"
#include "imaging/file_io.h"
#include "imaging/metadata/orientation.h"
#include "imaging/ops/resize.h"

namespace {

// Below this many pixels a display bitmap is made quickly enough where it is needed.
constexpr long long SHOW_AHEAD_MIN_PIXELS = 1'000'000;

// Where an opened picture can be shown at most: the work area. A fitted window never leaves
// it, and a canvas that does not move its window lies inside it too.
core::Size preview_room() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return {work.right, work.bottom};
}

// A preview's bitmap for a view of `view`: enlarged once to that size, smoothly (a bitmap
// stretched by every paint would cost more and look blockier).
DisplayBitmap preview_bitmap(const imaging::Image& small, core::Size view,
                             imaging::Rgb background) {
    if (view.width > small.width() && view.height > small.height())
        return image_to_hbitmap(
            imaging::resize(small, view.width, view.height, imaging::Resample::Bilinear),
            background);
    return image_to_hbitmap(small, background);
}

bool is_camera_raw_name(const std::filesystem::path& path) {
    return imaging::format_for_extension(core::file_extension(path)) == imaging::CAMERA_RAW_FORMAT;
}

}  // namespace

App::Prefetch App::read_ahead(std::filesystem::path path, imaging::Rgb background,
                              const core::State& state) {
    Prefetch prefetch;
    prefetch.path = path;
    prefetch.ahead_wanted = true;
    const bool auto_rotate = core::state_bool(state, core::STATE_AUTO_ROTATE);
    prefetch.auto_rotate = auto_rotate;
    std::future<ShowAhead> ahead = prefetch.ahead.get_future();
    prefetch.result = std::async(std::launch::async, [path, background, auto_rotate,
                                                      ahead = std::move(ahead)]() mutable {
        core::OpenOptions options{text_reading(), background};
        options.auto_rotate = auto_rotate;
        Prefetched done{
            std::make_shared<imaging::Image>(core::open_document(path, options)), {}, background};
        ShowAhead given;
        try {
            given = ahead.get();
        } catch (const std::future_error&) {
            // Nobody waits for the picture any more; it is made all the same.
        }
        // The picture is final: loading only adds bookkeeping entries to it.
        done.bitmap = image_to_hbitmap(*done.img, background, std::move(given.section));
        if (given.view) add_reduced(done.bitmap, *given.view);
        return done;
    });
    if (core::state_bool(state, core::STATE_QUICK_PREVIEW)) {
        const core::Size room = preview_room();
        // From the file itself, beside the full decode: the header and first scans are a small
        // part of a large photo, and its metadata is passed over.
        prefetch.preview_view_wanted = true;
        std::future<ViewSizeOf> view_of = prefetch.preview_view.get_future();
        prefetch.preview = std::async(std::launch::async, [path, background, room, auto_rotate,
                                                           view_of = std::move(view_of)]() mutable {
            std::optional<QuickPreview> preview;
            try {
                if (is_camera_raw_name(path)) {
                    // Shown whatever its size: developing the raw data takes long anyway.
                    std::optional<imaging::CameraRawPreview> embedded =
                        imaging::camera_raw_preview(imaging::read_file(path));
                    if (!embedded) return preview;
                    preview = QuickPreview{std::move(embedded->image),
                                           {embedded->full_width, embedded->full_height},
                                           background,
                                           {}};
                } else {
                    const imaging::JpegSize size = imaging::jpeg_size(path);
                    // The preview stands as the picture will: turned the same way.
                    const bool turn = auto_rotate && size.orientation != 1;
                    const bool swap = turn && imaging::orientation_swaps_sides(size.orientation);
                    const core::Size full = swap ? core::Size{size.height, size.width}
                                                 : core::Size{size.width, size.height};
                    int denominator = core::preview_denominator(full, room);
                    if (denominator == 1) return preview;
                    // A progressive file's first scans hold one value per 8 x 8 block: a larger
                    // decode of them adds time, not detail.
                    if (size.progressive) denominator = 8;
                    imaging::JpegPreview reduced = imaging::decode_jpeg_reduced(path, denominator);
                    if (turn) {
                        reduced.image = imaging::turned_upright(reduced.image, size.orientation);
                        if (swap) std::swap(reduced.full_width, reduced.full_height);
                    }
                    preview = QuickPreview{std::move(reduced.image),
                                           {reduced.full_width, reduced.full_height},
                                           background,
                                           {}};
                }
            } catch (const std::exception&) {
                // Not a JPEG, or one the full decode will report on: no preview.
                return preview;
            }
            try {
                preview->bitmap =
                    preview_bitmap(preview->image, view_of.get()(preview->full), background);
            } catch (const std::exception&) {
                // Not told, or out of memory: the window enlarges it itself.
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

std::optional<core::Size> App::large_stated_size(Prefetch& prefetch) {
    if (prefetch.stated_read) return prefetch.stated;
    prefetch.stated_read = true;
    try {
        // From the file's header, without waiting for the whole file.
        const std::optional<core::Size> size =
            core::opened_picture_size(prefetch.path, prefetch.auto_rotate);
        const long long pixels = size ? static_cast<long long>(size->width) * size->height : 0;
        if (!size || pixels < SHOW_AHEAD_MIN_PIXELS) return std::nullopt;
        imaging::check_pixel_budget(size->width, size->height);
        // A header may state a picture its file cannot hold, which the decoder will refuse:
        // nothing is prepared beyond what the file's size allows (more than JPEG's or
        // deflate's best compression reaches).
        std::error_code error;
        const std::uintmax_t file_size = std::filesystem::file_size(prefetch.path, error);
        if (error || static_cast<unsigned long long>(pixels) * 3 / 1536 > file_size)
            return std::nullopt;
        prefetch.stated = size;
    } catch (const std::exception&) {
        // Unreadable: the decode will tell.
    }
    return prefetch.stated;
}

void App::give_preview_view(Prefetch& prefetch) {
    if (!prefetch.preview_view_wanted) return;
    prefetch.preview_view_wanted = false;
    prefetch.preview_view.set_value(opening_view_size());
}

void App::give_ahead(Prefetch& prefetch) {
    if (!prefetch.ahead_wanted) return;
    prefetch.ahead_wanted = false;
    ShowAhead given;
    try {
        if (std::optional<core::Size> size = large_stated_size(prefetch)) {
            given.view = opening_view_size()(*size);
            given.section = make_display_section(size->width, size->height, true);
        }
    } catch (const std::exception&) {
        // The decoding thread makes what is missing itself.
    }
    prefetch.ahead.set_value(std::move(given));
}

bool App::wants_quick_preview(const std::filesystem::path& path) const {
    if (!core::state_bool(state, core::STATE_QUICK_PREVIEW) || !core::can_open_ahead(path))
        return false;
    const std::optional<std::string> format =
        imaging::format_for_extension(core::file_extension(path));
    return format == "JPEG" || format == imaging::CAMERA_RAW_FORMAT;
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
    // On the monitor the window is on, with the window's real frame at its scale.
    return core::get_win_rect_for_image(size, start, work_area(), frame_allowance());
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
    if (stand_in_for && !bitmap)
        canvas->load_layout(size, !fit_window, zoom);
    else if (stand_in_for)
        canvas->load_stand_in(std::move(bitmap), size, !fit_window, zoom);
    else
        canvas->load_hbitmap(std::move(bitmap), !fit_window, true, zoom);
    if (fit_window && move_window) {
        // Laid out ahead at this size already, the window is left alone: a move to where it
        // is costs a round of layout.
        const RECT now = get_window_rect();
        if (now.left != r.x || now.top != r.y || now.right - now.left != r.width ||
            now.bottom - now.top != r.height)
            SetWindowPos(hwnd, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

std::optional<RECT> App::fit_ahead(Prefetch& prefetch) {
    if (prefetch.fitted) return prefetch.fitted_from;
    prefetch.fitted = true;
    // Only into an empty window: a former picture would be shown stretched meanwhile.
    if (doc.img || !prefetch.result.valid() ||
        prefetch.result.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        return std::nullopt;
    const std::optional<core::Size> size = large_stated_size(prefetch);
    if (!size) return std::nullopt;
    prefetch.fitted_from = get_window_rect();
    show_picture(true, DisplayBitmap{}, size);
    // The view is known now: the preview can be made ready to show where it is decoded.
    give_preview_view(prefetch);
    return prefetch.fitted_from;
}

std::optional<RECT> App::show_quick_preview(Prefetch& prefetch) {
    if (!prefetch.preview.valid()) return std::nullopt;
    give_preview_view(prefetch);
    // Whichever comes first: with the full picture there, nothing needs bridging.
    using std::chrono::milliseconds;
    while (prefetch.preview.wait_for(milliseconds(2)) != std::future_status::ready)
        if (prefetch.result.wait_for(milliseconds(0)) == std::future_status::ready)
            return std::nullopt;
    if (prefetch.result.wait_for(milliseconds(0)) == std::future_status::ready) return std::nullopt;
    std::optional<QuickPreview> preview = prefetch.preview.get();
    // Made for the background of that moment, as the full picture's bitmap is.
    if (!preview || preview->background != BG_COLOR) return std::nullopt;
    DisplayBitmap bitmap = std::move(preview->bitmap);
    if (!bitmap) {
        try {
            bitmap = preview_bitmap(preview->image, opening_view_size()(preview->full),
                                    preview->background);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    const RECT before = get_window_rect();
    show_picture(true, std::move(bitmap), preview->full);
    // On the screen now: the thread waits for the full picture next.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    quick_preview_shown = std::chrono::steady_clock::now();
    return before;
}

App::Prefetched App::wait_for_picture(Prefetch& prefetch) {
    using std::chrono::milliseconds;
    if (is_camera_raw_name(prefetch.path))
        while (prefetch.result.wait_for(milliseconds(0)) != std::future_status::ready) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_PAINT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
                DispatchMessageW(&msg);
        }
    return prefetch.result.get();
}

void App::undo_quick_preview(const RECT& window) {
    if (doc.img)
        show_document(false);
    else
        canvas->clear();
    SetWindowPos(hwnd, nullptr, window.left, window.top, window.right - window.left,
                 window.bottom - window.top, SWP_NOZORDER | SWP_NOACTIVATE);
}
