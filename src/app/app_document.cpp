// App: opening files and images from memory, closing, window fitting, undo and redo.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/app.h"
#include "app/canvas.h"
#include "app/dialogs/dialog_raw_open.h"
#include "app/image.h"
#include "app/resources.h"
#include "app/selection.h"
#include "app/utils.h"
#include "core/colorref.h"
#include "core/constants.h"
#include "core/cur.h"
#include "core/image_sizes.h"
#include "core/load_rules.h"
#include "core/status_texts.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/invert.h"
#include "winapp/lnk_support.h"

namespace {

// Load-time conversions are part of reading the file, not edits: the result keeps the name of
// the format it came from, so the status bar and format-specific behaviour still know it.
imaging::Image keep_format(imaging::Image converted, const imaging::Image& source) {
    converted.set_format(source.format());
    return converted;
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

core::WinRect App::get_win_rect_for_image() {
    core::Point start;
    if (IsWindowVisible(hwnd)) {
        RECT rc = get_window_rect();
        start = {rc.left, rc.top};
    } else {
        core::WindowPlacement placement = core::window_placement(state);
        start = {placement.left, placement.top};
    }
    const core::Size size{doc.img ? doc.img->width() : 0, doc.img ? doc.img->height() : 0};
    return core::get_win_rect_for_image(size, start, rc_desktop_,
                                        toolbar_visible() ? toolbar_height() : 0);
}

void App::show_document_parts() {
    statusbar->set_parts(
        std::vector<int>(core::STATUSBAR_PARTS.begin(), core::STATUSBAR_PARTS.end()), true);
    statusbar->update_size(get_client_rect().right);
}

void App::show_document(bool move_window, HBITMAP ready) {
    HBITMAP bitmap = ready ? ready : image_to_hbitmap(*doc.img);
    // A maximised or full-screen window keeps filling the screen: fitting it to the image
    // would undo what the user chose.
    const bool fixed = is_fullscreen || IsZoomed(hwnd);
    if (core::state_bool(state, core::STATE_RESIZE_WINDOW) && !fixed) {
        core::WinRect r = get_win_rect_for_image();
        canvas->load_hbitmap(bitmap, false, true, r.zoom);
        if (move_window)
            SetWindowPos(hwnd, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        canvas->load_hbitmap(bitmap, true, true);
    }
}

void App::load_file(std::filesystem::path filename) {
    // A command-line file decoded ahead serves this call only, and only for its own path.
    std::optional<Prefetch> prefetch = std::exchange(prefetched_, std::nullopt);
    if (prefetch && prefetch->path != filename) prefetch.reset();
    if (!save_prompt()) return;
    set_status_text(0, L"");
    if (core::is_shortcut(filename))
        filename = std::filesystem::path(winapp::get_lnk_target_path(filename.wstring()));
    const std::string ext = core::file_extension(filename);

    imaging::ImagePtr img;
    ScopedBitmap ready_bitmap;
    const imaging::Image* ready_for = nullptr;
    // Raw pixel data: the user says how to read it; after Cancel the file is opened like any
    // other.
    if (ext == ".raw") {
        if (std::optional<imaging::Image> raw = dialogs::raw_open::show(*this, filename))
            img = std::make_shared<imaging::Image>(std::move(*raw));
    }
    try {
        if (ext == ".txt") {
            std::optional<std::string> bytes = read_file_bytes(filename);
            if (!bytes) {
                set_status_text(0, L"cannot read " + filename.filename().wstring());
                return;
            }
            std::optional<std::string> text = ansi_text_to_utf8(*bytes);
            if (!text) return;
            img = std::make_shared<imaging::Image>(text_to_image(*text));
        } else if (ext == ".wal") {
            // WAL textures carry no signature, so detection cannot find them.
            const std::string wal[] = {"WAL"};
            img = std::make_shared<imaging::Image>(imaging::open_file(filename, wal));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velumo: %s\n", e.what());
        return;
    }
    if (!img) {
        try {
            if (prefetch) {
                Prefetched done = prefetch->result.get();
                img = std::move(done.img);
                ready_for = img.get();
                // Made for the background of that moment, which is still the one in use
                // unless the window colour changed while the file was being read.
                if (done.bitmap && done.background == BG_COLOR)
                    ready_bitmap = std::move(done.bitmap);
            } else {
                img = std::make_shared<imaging::Image>(imaging::open_file(filename));
            }
        } catch (const std::exception& e) {
            set_status_text(0, to_wide(e.what()));
            return;
        }
    }

    try {
        if (std::optional<imaging::Mode> mode = core::document_mode_for(img->mode()))
            img =
                std::make_shared<imaging::Image>(keep_format(imaging::convert(*img, *mode), *img));
        if (core::needs_bmp_inversion(*img))
            img = std::make_shared<imaging::Image>(keep_format(imaging::invert(*img), *img));
        if (core::is_opaque_bmp_rgba(*img))
            img = std::make_shared<imaging::Image>(
                keep_format(imaging::convert(*img, imaging::Mode::RGB), *img));
        if (ext == ".cur") {
            std::optional<imaging::Image> mask = core::cur::and_bitmap_from_info(*img);
            imaging::Image grey = imaging::convert(*img, imaging::Mode::L);
            imaging::Image la =
                mask ? imaging::put_alpha(grey, imaging::convert(*mask, imaging::Mode::L))
                     : imaging::convert(grey, imaging::Mode::LA);
            img = std::make_shared<imaging::Image>(keep_format(std::move(la), *img));
        }
    } catch (const std::exception& e) {
        set_status_text(0, to_wide(e.what()));
        return;
    }

    if (doc.is_playing) animation_stop();
    if (!doc.img) show_document_parts();

    doc.load(img, filename);
    transparent_bg_ =
        CR_TO_RGB(static_cast<uint32_t>(core::state_int(state, core::STATE_BG_COLOR)));
    core::substitute_transparent_entry(*img, transparent_bg_);

    // A bitmap made ahead fits only the image exactly as it was read.
    if (ready_bitmap && img.get() == ready_for)
        show_document(true, ready_bitmap.release());
    else
        show_document(true);
    selection->show(SW_HIDE);
    update_window_title();
    update_status_infos();
    set_status_text(core::STATUSBAR_PART_FORMAT, to_wide(img->format()));

    if (const imaging::InfoValue* sizes = img->info_get("sizes")) {
        if (img->format() == "ICNS") {
            img->info_set("size_index", 0);
            const int count = static_cast<int>(core::icns_sizes_from_info(*sizes).size());
            show_frames_text(to_wide(core::frames_text(0, count)));
        } else {
            std::vector<core::Size> sorted = core::sort_sizes(core::sizes_from_info(*sizes));
            img->info_set("sizes_sorted", core::sizes_to_info(sorted));
            const int index = core::size_position(sorted, core::Size{img->width(), img->height()});
            show_frames_text(to_wide(core::frames_text(index, static_cast<int>(sorted.size()))));
        }
    } else {
        const int count = img->frame_count();
        show_frames_text(to_wide(core::frames_text(0, count)));
        doc.set_frame_flags(count, img->format());
        if (doc.can_play) animation_play();
    }

    emit(core::EVENT_IMAGE_CHANGED);
    update_menus();
}

void App::load_image(imaging::ImagePtr img, bool ask_save) {
    if (!img || (ask_save && !save_prompt())) return;
    set_status_text(0, L"");
    if (doc.is_playing) animation_stop();
    if (!doc.img) show_document_parts();
    doc.load(img);
    show_document(true);
    update_window_title();
    update_menus();
    update_status_infos();
    set_status_text(core::STATUSBAR_PART_FORMAT, to_wide(img->format()));
    show_frames_text(L"1 / 1");
    emit(core::EVENT_IMAGE_CHANGED);
}

void App::action_open() {
    std::optional<std::wstring> path = show_open_file_dialog(L"Open", L"", filter_open, L"");
    if (path) load_file(std::filesystem::path(*path));
}

void App::action_reopen() {
    if (!doc.filename.empty()) load_file(doc.filename);
}

void App::action_close() {
    if (!doc.img) return;
    if (doc.is_playing) animation_stop();
    doc.img->close();
    canvas->clear();
    doc.close();
    selection->show(SW_HIDE);
    update_window_title();
    update_menus();
    statusbar->set_parts({}, false);
    set_status_text(0, L"");
    emit(core::EVENT_IMAGE_CHANGED);
}

namespace {

// The class name of the window with the keyboard focus is "Edit": Ctrl+Z and Ctrl+Y belong to
// the text being typed there (accelerators are translated for every window of the thread).
bool focus_is_edit_field() {
    HWND focus = GetFocus();
    if (!focus) return false;
    wchar_t name[5] = {};
    GetClassNameW(focus, name, 5);
    return std::wstring_view(name) == L"Edit";
}

}  // namespace

void App::action_undo() {
    step_history(false);
}

void App::action_redo() {
    step_history(true);
}

void App::step_history(bool forward) {
    if (focus_is_edit_field()) {
        // An edit field has one undo level, so undoing its undo is also its redo.
        SendMessageW(GetFocus(), EM_UNDO, 0, 0);
        return;
    }
    if (!(forward ? doc.redo() : doc.undo())) return;
    show_document(false);
    update_status_infos();
    update_menus();
}
