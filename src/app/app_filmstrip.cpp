// App: the filmstrip. View > Filmstrip shows or hides the strip of the folder's thumbnails;
// the strip follows the folder browser's list and the document, and a click on a thumbnail
// opens that picture the way a folder step does (save prompt included).
#include <shlobj.h>

#include <algorithm>

#include "app/app.h"
#include "app/resources.h"
#include "core/document/state.h"

namespace {

// Where thumbnails are kept between runs: %LOCALAPPDATA%\Velumo\Thumbnails.
std::filesystem::path thumbnail_cache_folder() {
    wchar_t buffer[MAX_PATH] = L"";
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    std::filesystem::path base;
    if (n > 0 && n < MAX_PATH) {
        base = buffer;
    } else {
        PWSTR known = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)))
            base = known;
        CoTaskMemFree(known);
        if (base.empty()) base = std::filesystem::temp_directory_path();
    }
    return base / L"Velumo" / L"Thumbnails";
}

}  // namespace

void App::init_filmstrip() {
    filmstrip = std::make_unique<Filmstrip>(
        this, thumbnail_cache_folder(),
        [this](const std::filesystem::path& file) { open_first_of({file}); });
    COMMAND_MESSAGE_MAP[IDM_FILMSTRIP] = [this] { action_toggle_filmstrip(); };
    set_check(IDM_FILMSTRIP, core::state_bool(state, core::STATE_SHOW_FILMSTRIP));
}

void App::action_toggle_filmstrip() {
    const bool on = core::toggle_state(state, core::STATE_SHOW_FILMSTRIP);
    set_check(IDM_FILMSTRIP, on);
    if (!is_fullscreen && !IsZoomed(hwnd) && !IsIconic(hwnd)) {
        // The window grows or shrinks by the strip, so the picture keeps its view; a window
        // that would leave the work area moves up, as far as its top.
        RECT rc = get_window_rect();
        const int height = rc.bottom - rc.top + (on ? 1 : -1) * Filmstrip::window_height();
        int top = rc.top;
        if (on && top + height > rc_desktop_.bottom())
            top = std::max(rc_desktop_.y, rc_desktop_.bottom() - height);
        SetWindowPos(hwnd, nullptr, rc.left, top, rc.right - rc.left,
                     std::min(height, rc_desktop_.height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    update_layout();
    refresh_filmstrip();
}

bool App::filmstrip_wanted() const {
    return filmstrip && !is_fullscreen && core::state_bool(state, core::STATE_SHOW_FILMSTRIP);
}

int App::filmstrip_height() const {
    return filmstrip_wanted() ? Filmstrip::window_height() : 0;
}

void App::place_filmstrip(int width, int bottom) {
    if (!filmstrip) return;
    const bool wanted = filmstrip_wanted();
    const bool shown = (GetWindowLongPtrW(filmstrip->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    if (wanted) {
        const int h = Filmstrip::window_height();
        filmstrip->set_window_pos(0, std::max(bottom - h, 0), width, h, nullptr,
                                  SWP_NOZORDER | SWP_NOACTIVATE);
        if (!shown) {
            filmstrip->show(SW_SHOWNA);
            refresh_filmstrip();
        }
    } else if (shown) {
        filmstrip->show(SW_HIDE);
        // Hidden, it makes nothing.
        filmstrip->show_folder(nullptr, {});
    }
}

void App::refresh_filmstrip() {
    if (!filmstrip || !filmstrip_wanted() || !folder_browser) return;
    std::shared_ptr<const FolderBrowser::Files> files;
    if (!doc.filename.empty()) files = folder_browser->files_of(doc.filename.parent_path());
    filmstrip->show_folder(files, doc.filename);
}
