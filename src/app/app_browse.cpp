// App: stepping through the pictures of the document's folder in the order of View > Sort By.
// A step opens the target the way load_file opens any file (save prompt included), from the
// picture decoded ahead when there is one; files that cannot be opened on the way are passed
// over and named in status part 0.
#include <future>

#include "app/app.h"
#include "app/messages.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "core/browse/folder_browse.h"
#include "core/constants.h"
#include "core/document/open_document.h"
#include "core/view/canvas_state.h"
#include "winapp/wait_cursor.h"

namespace {

// The file as load_file would make it the document, with its display bitmap: the same route
// as the read-ahead of the command-line file.
FolderBrowser::Picture open_picture(const std::filesystem::path& file, imaging::Rgb background) {
    FolderBrowser::Picture picture{nullptr, {}, background, {}};
    try {
        core::OpenOptions options{text_reading(), background};
        options.auto_rotate = AUTO_ROTATE;
        picture.img = std::make_shared<imaging::Image>(core::open_document(file, options));
        picture.bitmap = image_to_hbitmap(*picture.img, background);
    } catch (const std::exception& e) {
        picture.img.reset();
        picture.error = e.what();
    }
    return picture;
}

}  // namespace

void App::init_browse() {
    folder_browser = std::make_unique<FolderBrowser>(hwnd, WM_APP_FOLDER_READ,
                                                     core::browsable_extensions(), open_picture);
    register_message_callback(WM_APP_FOLDER_READ, [this](HWND, WPARAM, LPARAM) {
        update_browse_menus();
        // Not answered here: whatever else shows the folder (registered after) follows too.
        return std::optional<LRESULT>();
    });
    auto& m = COMMAND_MESSAGE_MAP;
    m[IDM_NEXT_IMAGE] = [this] { action_next_image(); };
    m[IDM_PREVIOUS_IMAGE] = [this] { action_previous_image(); };
    m[IDM_FIRST_IMAGE] = [this] { action_first_image(); };
    m[IDM_LAST_IMAGE] = [this] { action_last_image(); };
    for (int k = 0; k < core::SORT_KEY_COUNT; ++k)
        m[IDM_SORT_NAME + k] = [this, k] { action_sort(static_cast<core::SortKey>(k)); };
    m[IDM_SORT_DESCENDING] = [this] { action_sort_descending(); };
    const int key = core::state_int(state, core::STATE_SORT_BY);
    const core::SortOrder order{key >= 0 && key < core::SORT_KEY_COUNT
                                    ? static_cast<core::SortKey>(key)
                                    : core::SortKey::name,
                                core::state_bool(state, core::STATE_SORT_DESCENDING)};
    folder_browser->set_order(order);
    update_sort_menus();
}

void App::action_sort(core::SortKey key) {
    core::SortOrder order = folder_browser->order();
    order.key = key;
    state[core::STATE_SORT_BY] = static_cast<int>(key);
    folder_browser->set_order(order);
    update_sort_menus();
}

void App::action_sort_descending() {
    core::SortOrder order = folder_browser->order();
    order.descending = !order.descending;
    state[core::STATE_SORT_DESCENDING] = order.descending;
    folder_browser->set_order(order);
    update_sort_menus();
}

void App::update_sort_menus() {
    if (!hmenu || !folder_browser) return;
    const core::SortOrder order = folder_browser->order();
    CheckMenuRadioItem(hmenu, IDM_SORT_NAME, IDM_SORT_RANDOM,
                       IDM_SORT_NAME + static_cast<UINT>(order.key), MF_BYCOMMAND);
    set_check(IDM_SORT_DESCENDING, order.descending);
}

void App::action_next_image() {
    browse(core::BrowseStep::next);
}

void App::action_previous_image() {
    browse(core::BrowseStep::previous);
}

void App::action_first_image() {
    browse(core::BrowseStep::first);
}

void App::action_last_image() {
    browse(core::BrowseStep::last);
}

void App::update_browse_menus() {
    if (!folder_browser) return;
    const uint64_t bytes = doc.img ? shown_picture_bytes(*doc.img) : 0;
    folder_browser->set_current(doc.filename, BG_COLOR, bytes, opening_view_size());
    core::BrowseStates s;
    if (!doc.filename.empty())
        if (auto files = folder_browser->files_of(doc.filename.parent_path()))
            s = core::browse_states(*files, doc.filename);
    enable_command(IDM_PREVIOUS_IMAGE, s.previous);
    enable_command(IDM_FIRST_IMAGE, s.previous);
    enable_command(IDM_NEXT_IMAGE, s.next);
    enable_command(IDM_LAST_IMAGE, s.next);
    refresh_filmstrip();
}

App::ViewSizeOf App::opening_view_size() {
    const bool fit_window =
        core::state_bool(state, core::STATE_RESIZE_WINDOW) && !is_fullscreen && !IsZoomed(hwnd);
    const core::Rect desktop = work_area();
    const core::FrameAllowance allowance = frame_allowance();
    RECT rc = canvas ? canvas->get_window_rect() : RECT{};
    const core::Size outer{rc.right - rc.left, rc.bottom - rc.top};
    return [=](core::Size picture) {
        core::CanvasState view;
        if (fit_window)
            view.load(picture, false,
                      core::get_win_rect_for_image(picture, {}, desktop, allowance).zoom, outer);
        else
            view.load(picture, true, std::nullopt, outer);
        return view.image_size();
    };
}

void App::browse(core::BrowseStep step) {
    if (!folder_browser || doc.filename.empty()) return;
    auto files = folder_browser->files_of(doc.filename.parent_path());
    if (!files) return;
    open_first_of(core::step_candidates(*files, doc.filename, step));
}

bool App::open_first_of(const std::vector<std::filesystem::path>& candidates) {
    std::wstring skipped;
    int skipped_count = 0;
    auto report_skipped = [&] {
        if (skipped_count > 1)
            skipped += L" (" + std::to_wstring(skipped_count - 1) + L" more passed over)";
        if (skipped_count > 0) set_status_text(0, skipped);
    };
    for (const std::filesystem::path& file : candidates) {
        std::error_code ec;
        // Removed since the folder was read: not a fault to report.
        if (!std::filesystem::exists(file, ec)) continue;
        std::optional<FolderBrowser::Picture> picture;
        {
            winapp::WaitCursor wait;
            picture = folder_browser->take(file, BG_COLOR);
            // Decoded before Auto-Rotate was switched: opened again.
            if (picture && picture->img && !core::opened_with(*picture->img, AUTO_ROTATE))
                picture.reset();
            if (!picture) picture = open_picture(file, BG_COLOR);
        }
        if (!picture->img) {
            if (!std::filesystem::exists(file, ec)) continue;
            if (skipped_count++ == 0)
                skipped = file.filename().wstring() + L": " + to_wide(picture->error);
            continue;
        }
        // load_file takes a picture that is ready for its path instead of reading the file.
        std::promise<Prefetched> ready;
        ready.set_value(Prefetched{picture->img, std::move(picture->bitmap), picture->background});
        prefetched_ = Prefetch{file, ready.get_future()};
        const imaging::ImagePtr before = doc.img;
        load_file(file);
        prefetched_.reset();
        // Unchanged: Cancel at the save prompt, which ends the step.
        if (doc.img == before) return false;
        report_skipped();
        return true;
    }
    report_skipped();
    return false;
}
