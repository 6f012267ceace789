// App: opening files and images from memory, closing, window fitting, undo and redo.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "app/app.h"
#include "app/dialogs/dialog_raw_open.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "app/view/selection.h"
#include "core/colorref.h"
#include "core/constants.h"
#include "core/document/open_document.h"
#include "core/formats/image_sizes.h"
#include "core/formats/load_rules.h"
#include "core/ui/status_texts.h"
#include "imaging/error.h"
#include "winapp/lnk_support.h"

core::WinRect App::get_win_rect_for_image() {
    return get_win_rect_for_size({doc.img ? doc.img->width() : 0, doc.img ? doc.img->height() : 0});
}

void App::show_document_parts() {
    // The widths are for 96 DPI; a part whose text needs more grows as the text is set.
    std::vector<int> widths;
    for (int w : core::STATUSBAR_PARTS)
        widths.push_back(statusbar->scale_for_dpi(w));
    statusbar->set_parts(widths, true);
    statusbar->update_size(get_client_rect().right);
}

void App::show_document(bool move_window) {
    show_document(move_window, image_to_hbitmap(*doc.img));
}

void App::show_document(bool move_window, DisplayBitmap&& bitmap) {
    show_picture(move_window, std::move(bitmap), std::nullopt);
}

void App::load_file(std::filesystem::path filename) {
    // Another document waits for the job working on this one (a click in the filmstrip, a
    // folder step, a file dropped).
    if (job_running()) {
        refuse_during_job();
        return;
    }
    // A command-line file decoded ahead serves this call only, and only for its own path.
    std::optional<Prefetch> prefetch = std::exchange(prefetched_, std::nullopt);
    if (prefetch && prefetch->path != filename) prefetch.reset();
    if (!save_prompt()) return;
    set_status_text(0, L"");
    if (core::is_shortcut(filename)) {
        // A shortcut that cannot be followed is a file that cannot be opened: said in the
        // status bar, the document left as it was.
        std::wstring target;
        try {
            target = winapp::get_lnk_target_path(filename.wstring());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velumo: %s\n", e.what());
        }
        if (target.empty()) {
            set_status_text(0, L"cannot follow shortcut: " + filename.filename().wstring());
            return;
        }
        filename = std::filesystem::path(target);
    }
    // A large photo is worth a quick preview, which needs the file decoded on other threads.
    if (!prefetch && wants_quick_preview(filename)) prefetch = read_ahead(filename, state);

    // The colour a transparent palette entry takes (the file's own goes to `transcolor`).
    imaging::Rgb background =
        CR_TO_RGB(static_cast<uint32_t>(core::state_int(state, core::STATE_BG_COLOR)));
    imaging::ImagePtr img;
    DisplayBitmap ready_bitmap;
    std::optional<RECT> preview_window;
    // Raw pixel data: the user says how to read it; after Cancel the file is opened like any
    // other.
    if (core::document_reader_for(filename) == core::DocumentReader::Raw) {
        if (std::optional<imaging::Image> raw = dialogs::raw_open::show(*this, filename))
            img = std::make_shared<imaging::Image>(std::move(*raw));
    }
    try {
        if (img) {
            core::prepare_document_image(*img, filename, AUTO_ROTATE);
            core::substitute_transparent_entry(*img, background);
        } else if (prefetch) {
            preview_window = fit_ahead(*prefetch);
            if (std::optional<RECT> before = show_quick_preview(*prefetch); !preview_window)
                preview_window = before;
            give_ahead(*prefetch);
            Prefetched done = wait_for_picture(*prefetch);
            img = std::move(done.img);
            background = done.background;
            // Made for the background of that moment, which is still the one in use unless
            // the window colour changed while the file was being read.
            if (done.bitmap && done.background == BG_COLOR) ready_bitmap = std::move(done.bitmap);
        } else {
            core::OpenOptions options{text_reading(), background};
            options.auto_rotate = AUTO_ROTATE;
            img = std::make_shared<imaging::Image>(core::open_document(filename, options));
        }
    } catch (const std::exception& e) {
        if (preview_window) undo_quick_preview(*preview_window);
        set_status_text(0, to_wide(e.what()));
        return;
    }

    if (doc.is_playing) animation_stop();
    if (!doc.img) show_document_parts();

    doc.load(img, filename);
    transparent_bg_ = background;

    if (ready_bitmap)
        show_document(true, std::move(ready_bitmap));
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
    if (job_running()) {
        refuse_during_job();
        return;
    }
    if (!img || (ask_save && !save_prompt())) return;
    set_status_text(0, L"");
    if (doc.is_playing) animation_stop();
    if (!doc.img) show_document_parts();
    doc.load(img);
    show_document(true);
    // A selection drawn on the former picture means nothing on this one.
    selection->show(SW_HIDE);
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
    imaging::ImagePtr img;
    DisplayBitmap bitmap;
    std::wstring failure;
    try {
        img = forward ? doc.redo() : doc.undo();
        if (!img) return;
        bitmap = image_to_hbitmap(*img);
    } catch (const std::bad_alloc&) {
        failure = NOT_ENOUGH_MEMORY;
    } catch (const imaging::OutOfMemory&) {
        failure = NOT_ENOUGH_MEMORY;
    } catch (const imaging::Error& e) {
        failure = to_wide(e.what());
    }
    if (!failure.empty()) {
        // Back to where the step started: that image is still whole in the history, so the
        // step back needs no memory.
        if (img) forward ? doc.undo() : doc.redo();
        set_status_text(0, failure);
        return;
    }
    // Playback ran on the image just replaced.
    if (doc.is_playing) animation_stop();
    show_document(false, std::move(bitmap));
    update_status_infos();
    update_menus();
}
