// App: the slideshow. The window goes full screen (no menu, toolbar or status bar) and shows
// the pictures of the document's folder one after another as the document, in the folder's
// order from the document on, or shuffled; the next one is decoded ahead by the folder
// browser. Keys and clicks are the slideshow's while it runs: Space pauses and resumes, Left,
// Right, Page Up and Page Down step, Esc or a click ends it, and the window comes back as it
// was.
#include "app/app.h"
#include "app/dialogs/dialog_slideshow.h"
#include "app/messages.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "core/document/state.h"

namespace {

// The slideshow's shuffle differs from run to run.
uint64_t slideshow_seed() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart) ^ (GetTickCount64() << 20);
}

}  // namespace

void App::init_slideshow() {
    COMMAND_MESSAGE_MAP[IDM_SLIDESHOW] = [this] { action_slideshow(); };
    // Keys reach the window when no accelerator takes them (Esc), or when they are sent to it
    // directly; clicks land on the window itself while the canvas is disabled.
    register_message_callback(WM_KEYDOWN, [this](HWND, WPARAM key, LPARAM) {
        if (!slideshow_) return std::optional<LRESULT>();
        switch (key) {
            case VK_ESCAPE:
                slideshow_end();
                break;
            case VK_SPACE:
                slideshow_toggle_pause();
                break;
            case VK_LEFT:
            case VK_PRIOR:
                slideshow_step(false, false);
                break;
            case VK_RIGHT:
            case VK_NEXT:
                slideshow_step(true, false);
                break;
            default:
                break;
        }
        return std::optional<LRESULT>(0);
    });
    // Started before the folder was read: the order takes the folder once it is known.
    register_message_callback(WM_APP_FOLDER_READ, [this](HWND, WPARAM, LPARAM) {
        if (slideshow_ && slideshow_->order.size() == 1) {
            if (auto files = folder_browser->files_of(doc.filename.parent_path())) {
                slideshow_->order =
                    core::SlideshowOrder(*files, doc.filename, slideshow_->settings.shuffle,
                                         slideshow_->settings.loop, slideshow_->seed);
                if (std::optional<std::filesystem::path> next = slideshow_->order.next())
                    folder_browser->set_ahead({*next});
            }
        }
        return std::optional<LRESULT>();
    });
    for (UINT click : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN})
        register_message_callback(click, [this](HWND, WPARAM, LPARAM) {
            if (!slideshow_) return std::optional<LRESULT>();
            slideshow_end();
            return std::optional<LRESULT>(0);
        });
}

void App::action_slideshow() {
    if (slideshow_ || !doc.img || doc.filename.empty()) return;
    core::SlideshowSettings settings;
    settings.interval =
        core::clamp_slideshow_interval(core::state_int(state, core::STATE_SLIDESHOW_INTERVAL));
    settings.shuffle = core::state_bool(state, core::STATE_SLIDESHOW_SHUFFLE);
    settings.loop = core::state_bool(state, core::STATE_SLIDESHOW_LOOP);
    if (!dialogs::slideshow::show(*this, settings)) return;
    state[core::STATE_SLIDESHOW_INTERVAL] = settings.interval;
    state[core::STATE_SLIDESHOW_SHUFFLE] = settings.shuffle;
    state[core::STATE_SLIDESHOW_LOOP] = settings.loop;
    slideshow_start(settings);
}

void App::slideshow_start(const core::SlideshowSettings& settings) {
    if (slideshow_ || !doc.img || doc.filename.empty()) return;
    // Asked once: the pictures shown replace the document one after another.
    if (!save_prompt()) return;
    std::vector<std::filesystem::path> files{doc.filename};
    if (auto listed = folder_browser->files_of(doc.filename.parent_path())) files = *listed;
    const uint64_t seed = slideshow_seed();
    auto run = std::make_unique<SlideshowRun>(SlideshowRun{
        core::SlideshowOrder(files, doc.filename, settings.shuffle, settings.loop, seed),
        settings});
    run->seed = seed;
    run->was_fullscreen = is_fullscreen;
    run->had_toolbar = toolbar_visible();
    run->placement.length = sizeof run->placement;
    GetWindowPlacement(hwnd, &run->placement);
    slideshow_ = std::move(run);
    save_prompt_answered_ = true;

    // As View > Toolbar does it: the canvas moves up into the toolbar's place.
    if (slideshow_->had_toolbar) action_toggle_toolbar();
    if (!is_fullscreen) action_toggle_fullscreen();
    canvas->set_bgcolor(RGB(0, 0, 0));
    // Clicks go to the window (captured), not to the canvas's selection; keys come to the
    // window.
    EnableWindow(canvas->hwnd, FALSE);
    SetFocus(hwnd);
    SetCapture(hwnd);
    update_layout();
    // Fitted to the screen now.
    slideshow_->first = doc.filename;
    show_document(false);
    if (std::optional<std::filesystem::path> next = slideshow_->order.next())
        folder_browser->set_ahead({*next});
    slideshow_schedule();
}

void App::slideshow_end() {
    if (!slideshow_) return;
    std::unique_ptr<SlideshowRun> run = std::move(slideshow_);
    if (run->timer) kill_timer(run->timer);
    save_prompt_answered_ = false;
    folder_browser->set_ahead({});
    if (GetCapture() == hwnd) ReleaseCapture();
    EnableWindow(canvas->hwnd, TRUE);
    canvas->set_bgcolor(static_cast<COLORREF>(core::state_int(state, core::STATE_BG_COLOR)));
    if (!run->was_fullscreen) action_toggle_fullscreen();
    SetWindowPlacement(hwnd, &run->placement);
    if (run->had_toolbar) action_toggle_toolbar();
    update_layout();
    // The picture last shown stays, in the window as a step would show it (the first one in
    // the window as it was); the steps go on from it.
    if (doc.img) show_document(doc.filename != run->first);
    update_menus();
}

void App::slideshow_schedule() {
    if (!slideshow_) return;
    if (slideshow_->timer) kill_timer(slideshow_->timer);
    slideshow_->timer = 0;
    slideshow_->waiting_for_animation = false;
    if (slideshow_->paused) return;
    slideshow_->timer = create_timer(
        [this] {
            if (!slideshow_) return;
            slideshow_->timer = 0;
            // An animation plays through once before the next picture comes: until the tick
            // after its last frame (play_next_ counts the frames shown since it started).
            if (doc.is_playing && doc.img && play_next_ <= doc.img->frame_count()) {
                slideshow_->waiting_for_animation = true;
                return;
            }
            slideshow_step(true, true);
        },
        static_cast<UINT>(slideshow_->settings.interval) * 1000u, true);
}

void App::slideshow_frame_shown() {
    if (!slideshow_ || !slideshow_->waiting_for_animation || !doc.img) return;
    if (play_next_ <= doc.img->frame_count()) return;
    slideshow_->waiting_for_animation = false;
    slideshow_step(true, true);
}

void App::slideshow_toggle_pause() {
    if (!slideshow_) return;
    slideshow_->paused = !slideshow_->paused;
    slideshow_schedule();
}

void App::slideshow_step(bool forward, bool automatic) {
    if (!slideshow_) return;
    core::SlideshowOrder& order = slideshow_->order;
    for (;;) {
        if (!(forward ? order.advance() : order.back())) {
            // The end without Loop: an automatic step ends the slideshow, a key does nothing.
            if (automatic && !slideshow_->settings.loop) {
                slideshow_end();
                return;
            }
            break;
        }
        const std::filesystem::path file = order.current();
        if (open_first_of({file}) && doc.filename == file) break;
        // Gone or damaged: out of the order, and on to the one after it.
        if (forward)
            order.back();
        else
            order.advance();
        if (!order.remove(file) || order.size() < 2) break;
    }
    if (!slideshow_) return;
    if (std::optional<std::filesystem::path> next = order.next())
        folder_browser->set_ahead({*next});
    // A step by hand starts the picture's time afresh.
    slideshow_schedule();
}

std::optional<LRESULT> App::slideshow_command(int command) {
    switch (command) {
        case IDM_ANIM_TOGGLE_PLAY:
            slideshow_toggle_pause();
            break;
        case IDM_FRAME_PREVIOUS:
        case IDM_PREVIOUS_IMAGE:
            slideshow_step(false, false);
            break;
        case IDM_FRAME_NEXT:
        case IDM_NEXT_IMAGE:
            slideshow_step(true, false);
            break;
        case IDM_SLIDESHOW:
        case IDM_FULLSCREEN:
            slideshow_end();
            break;
        case IDM_EXIT:
            slideshow_end();
            quit();
            break;
        default:
            // Nothing else runs under the slideshow (no Delete or editing unseen).
            break;
    }
    return 0;
}
