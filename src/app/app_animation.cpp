// App: playback of animations, frame stepping, and the frame and size menu of the status bar.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>

#include "app/app.h"
#include "app/platform/utils.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "core/constants.h"
#include "core/formats/image_sizes.h"
#include "core/formats/load_rules.h"
#include "core/ui/status_texts.h"
#include "core/view/animation.h"
#include "core/view/frame_menu.h"
#include "imaging/metadata/orientation.h"

void App::show_frames_text(const std::wstring& text) {
    set_status_text(core::STATUSBAR_PART_FRAMES, text);
}

// Animated PNG frames are composed on top of each other: reading to the end once and back to
// the first frame sets the composition up from the start.
void App::png_preparation() {
    imaging::Image& img = *doc.img;
    if (img.format() != "PNG") return;
    imaging::seek_frame(img, img.frame_count() - 1, AUTO_ROTATE);
    imaging::seek_frame(img, 0, AUTO_ROTATE);
}

void App::restore_transparent_entry() {
    imaging::Image& img = *doc.img;
    if (img.mode() != imaging::Mode::P) return;
    const imaging::InfoValue* index = img.info_get("transparency");
    if (!index || !std::holds_alternative<int64_t>(index->value)) return;
    const int64_t i = index->as_int();
    if (i < 0 || i >= img.palette().size()) return;
    const std::array<uint8_t, 3> shown = img.palette().at(static_cast<int>(i));
    if (shown == std::array<uint8_t, 3>{transparent_bg_.r, transparent_bg_.g, transparent_bg_.b})
        return;
    core::substitute_transparent_entry(img, transparent_bg_);
}

void App::animation_play() {
    // An edited animation is one frame: nothing to play.
    if (!doc.img || doc.img->frame_count() < 2) return;
    const int count = doc.img->frame_count();
    png_preparation();
    show_frames_text(to_wide(core::playing_frames_text(count)));
    play_next_ = doc.img->frame_index();
    const int interval = core::animation_interval(*doc.img);
    create_timer([this] { animation_tick(); }, static_cast<UINT>(interval), false,
                 core::ANIMATION_TIMER_ID);
    doc.is_playing = true;
}

void App::animation_tick() {
    try {
        imaging::Image& img = *doc.img;
        // Each frame arrives as stored and stands as the first one does.
        imaging::seek_frame(img, play_next_ % img.frame_count(), AUTO_ROTATE);
        restore_transparent_entry();
        canvas->update_hbitmap(image_to_hbitmap(img));
        ++play_next_;
        if (slideshow_) slideshow_frame_shown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velumo: playback stopped: %s\n", e.what());
        animation_stop();
    }
}

void App::animation_stop() {
    kill_timer(core::ANIMATION_TIMER_ID);
    doc.is_playing = false;
    if (doc.img)
        show_frames_text(
            to_wide(core::frames_text(doc.img->frame_index(), doc.img->frame_count())));
}

void App::animation_goto(int frame) {
    if (!doc.img) return;
    if (doc.is_playing) animation_stop();
    png_preparation();
    const int width = doc.img->width(), height = doc.img->height();
    imaging::seek_frame(*doc.img, frame, AUTO_ROTATE);
    restore_transparent_entry();
    if (doc.img->width() == width && doc.img->height() == height) {
        canvas->update_hbitmap(image_to_hbitmap(*doc.img));
    } else {
        // The images of a collection (HEIF) and the pages of a TIFF may differ in size: the
        // canvas is laid out for the new one at the same zoom, and the status bar says its size.
        canvas->load_hbitmap(image_to_hbitmap(*doc.img), false, true, canvas->zoom());
        update_status_infos();
    }
    show_frames_text(to_wide(core::frames_text(frame, doc.img->frame_count())));
}

void App::action_toggle_play() {
    if (!doc.can_play) return;
    if (doc.is_playing)
        animation_stop();
    else
        animation_play();
}

void App::action_skip_frames(int n) {
    if (!doc.has_frames || !doc.img) return;
    const int count = doc.img->frame_count();
    animation_goto(core::skip_frames_target(doc.img->frame_index(), n, count));
}

namespace {

winapp::MenuDescription popup_description(const std::vector<core::PopupItem>& items) {
    winapp::MenuDescription description;
    for (const core::PopupItem& item : items) {
        winapp::MenuRow row;
        row.caption = to_wide(item.caption);
        row.id = static_cast<UINT>(item.id);
        if (item.checked) row.flags = L"CHECKED";
        description.items.emplace_back(std::move(row));
    }
    return description;
}

}  // namespace

void App::show_size_change(int index, int count) {
    canvas->load_hbitmap(image_to_hbitmap(*doc.img), false, true, 1.0);
    show_frames_text(to_wide(core::frames_text(index, count)));
    update_status_infos();
}

void App::show_frame_menu() {
    if (!doc.img) return;
    imaging::Image& img = *doc.img;
    const UINT flags = TPM_LEFTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY;
    auto pick = [&](const std::vector<core::PopupItem>& items) {
        winapp::MenuDescription description = popup_description(items);
        winapp::ScopedMenu menu = make_popup_menu(description);
        return static_cast<int>(show_popup_menu(menu.get(), {}, {}, flags));
    };

    if (const imaging::InfoValue* sizes_info = img.info_get("sizes")) {
        if (img.format() == "ICNS") {
            std::vector<core::IcnsSize> sizes = core::icns_sizes_from_info(*sizes_info);
            int current = 0;
            if (const imaging::InfoValue* index = img.info_get("size_index"))
                current = static_cast<int>(index->as_int());
            const int k = pick(core::icns_size_menu(sizes, current));
            if (k <= 0 || k > static_cast<int>(sizes.size())) return;
            const core::IcnsSize& s = sizes[static_cast<size_t>(k - 1)];
            img.info_set("size_index", k - 1);
            img.select_size(s.width, s.height, s.scale);
            show_size_change(k - 1, static_cast<int>(sizes.size()));
        } else {
            std::vector<core::Size> sorted = core::sizes_from_info(
                img.info_get("sizes_sorted") ? *img.info_get("sizes_sorted") : *sizes_info);
            const int current = core::size_position(sorted, {img.width(), img.height()});
            const int k = pick(core::ico_size_menu(sorted, current));
            if (k <= 0 || k > static_cast<int>(sorted.size())) return;
            const core::Size& s = sorted[static_cast<size_t>(k - 1)];
            img.select_size(s.width, s.height);
            show_size_change(k - 1, static_cast<int>(sorted.size()));
        }
        return;
    }
    const int count = img.frame_count();
    if (count <= 1) return;
    const int k = pick(core::frame_menu(count, img.frame_index()));
    if (k > 0) animation_goto(k - 1);
}

std::optional<LRESULT> App::_on_WM_NOTIFY(HWND, WPARAM, LPARAM lparam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (!header || !statusbar || header->hwndFrom != statusbar->hwnd) return std::nullopt;
    if (header->code != static_cast<UINT>(NM_RCLICK) &&
        header->code != static_cast<UINT>(NM_DBLCLK))
        return std::nullopt;
    const auto* mouse = reinterpret_cast<const NMMOUSE*>(lparam);
    if (mouse->dwItemSpec == static_cast<DWORD_PTR>(core::STATUSBAR_PART_FRAMES)) show_frame_menu();
    return std::nullopt;
}
