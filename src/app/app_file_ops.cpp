// App: the File menu's operations on the document's file: Delete (to the Recycle Bin, or for
// good with Shift), Rename, Copy To Folder, Move To Folder, Show in Explorer and Set as Desktop
// Background. Each is a thin layer over file_ops and the folder rules; the folder's list is
// read again at once, so that the steps (and anything showing the folder) follow.
#include <cwctype>

#include "app/app.h"
#include "app/dialogs/dialog_rename.h"
#include "app/platform/file_operations.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "core/browse/folder_browse.h"
#include "core/constants.h"
#include "imaging/codecs/registry.h"

namespace {

// Del and Shift+Del are accelerators, which reach the main window whatever has the focus:
// in an edit field (of a dialog) they belong to its text (Shift+Del there cuts).
bool pass_delete_to_edit_field() {
    HWND focus = GetFocus();
    if (!focus) return false;
    wchar_t name[5] = {};
    GetClassNameW(focus, name, 5);
    if (std::wstring_view(name) != L"Edit") return false;
    SendMessageW(focus, WM_KEYDOWN, VK_DELETE, 0);
    return true;
}

// Windows shows these as a desktop background from the file itself.
bool is_wallpaper_format(const std::filesystem::path& file) {
    std::wstring ext = file.extension().wstring();
    for (wchar_t& c : ext)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return ext == L".bmp" || ext == L".jpg" || ext == L".jpeg" || ext == L".png";
}

}  // namespace

void App::init_file_commands() {
    auto& m = COMMAND_MESSAGE_MAP;
    m[IDM_DELETE_FILE] = [this] { action_delete_file(); };
    m[IDM_RENAME_FILE] = [this] { action_rename_file(); };
    m[IDM_COPY_TO_FOLDER] = [this] { action_copy_to_folder(); };
    m[IDM_MOVE_TO_FOLDER] = [this] { action_move_to_folder(); };
    m[IDM_SHOW_IN_EXPLORER] = [this] { action_show_in_explorer(); };
    m[IDM_SET_WALLPAPER] = [this] { action_set_wallpaper(); };
    pick_folder = [this](const std::wstring& title, const std::filesystem::path& start) {
        return file_ops::pick_folder(hwnd, title, start);
    };
}

void App::update_file_menus() {
    const bool has_file = doc.img && !doc.filename.empty();
    for (int id : {IDM_DELETE_FILE, IDM_RENAME_FILE, IDM_COPY_TO_FOLDER, IDM_MOVE_TO_FOLDER,
                   IDM_SHOW_IN_EXPLORER, IDM_SET_WALLPAPER, IDM_SLIDESHOW})
        enable_command(id, has_file);
}

void App::show_after_removal(std::span<const std::filesystem::path> files,
                             const std::filesystem::path& removed) {
    folder_browser->refresh();
    // The one after_removal chooses, then on through the folder, then back from the file: the
    // first that opens. The document was asked about already.
    std::vector<std::filesystem::path> candidates;
    if (std::optional<std::filesystem::path> first = core::after_removal(files, removed)) {
        candidates.push_back(*first);
        for (core::BrowseStep step : {core::BrowseStep::next, core::BrowseStep::previous})
            for (const auto& f : core::step_candidates(files, removed, step))
                if (f != *first && f != removed) candidates.push_back(f);
    }
    save_prompt_answered_ = true;
    const bool opened = open_first_of(candidates);
    save_prompt_answered_ = false;
    // Nothing left to show: an empty window, as after Close.
    if (!opened) action_close();
}

void App::action_delete_file() {
    if (pass_delete_to_edit_field()) return;
    if (!doc.img || doc.filename.empty()) return;
    const bool permanent = GetKeyState(VK_SHIFT) < 0;
    const std::filesystem::path file = doc.filename;
    std::vector<std::filesystem::path> files{file};
    if (auto listed = folder_browser->files_of(file.parent_path())) files = *listed;
    if (auto problem = file_ops::removal_problem(file, true)) {
        set_status_text(0, *problem);
        return;
    }
    if (!save_prompt()) return;
    file_ops::Outcome outcome;
    if (permanent) {
        const int answer = show_message_box(L"Delete \"" + file.filename().wstring() +
                                                L"\" for good?\nIt will not go to the Recycle Bin.",
                                            L"Delete File", MB_ICONWARNING | MB_YESNO);
        if (answer != IDYES) return;
        outcome = file_ops::delete_permanently(file);
    } else {
        outcome = file_ops::recycle(hwnd, file);
    }
    if (outcome.kind == file_ops::Outcome::cancelled) return;
    if (outcome.kind == file_ops::Outcome::failed) {
        set_status_text(0, outcome.reason);
        return;
    }
    // The edits went with the file: the user was asked.
    show_after_removal(files, file);
    set_status_text(0, L"\"" + file.filename().wstring() +
                           (permanent ? L"\" deleted" : L"\" moved to the Recycle Bin"));
}

void App::action_rename_file() {
    if (!doc.img || doc.filename.empty()) return;
    const std::filesystem::path file = doc.filename;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        set_status_text(0, file_ops::error_reason(file, ERROR_FILE_NOT_FOUND));
        return;
    }
    std::optional<std::filesystem::path> target = dialogs::rename::show(*this, file);
    if (!target) return;
    const file_ops::Outcome outcome = file_ops::move_file(file, *target);
    if (outcome.kind != file_ops::Outcome::done) {
        set_status_text(0, outcome.reason);
        return;
    }
    // The document is the same picture under its new name; edits stay as they are.
    doc.filename = *target;
    update_window_title();
    folder_browser->refresh();
    update_menus();
    set_status_text(0, L"Renamed to \"" + target->filename().wstring() + L"\"");
}

std::optional<std::filesystem::path> App::choose_target_folder(const std::wstring& title) {
    const core::StateList last = core::state_list(state, core::STATE_LAST_FOLDER);
    const std::filesystem::path start =
        last.empty() ? doc.filename.parent_path() : std::filesystem::path(to_wide(last.front()));
    std::optional<std::filesystem::path> folder =
        pick_folder ? pick_folder(title, start) : std::nullopt;
    if (folder) state[core::STATE_LAST_FOLDER] = core::StateList{to_utf8(folder->wstring())};
    return folder;
}

void App::action_copy_to_folder() {
    if (!doc.img || doc.filename.empty()) return;
    const std::filesystem::path file = doc.filename;
    std::optional<std::filesystem::path> folder = choose_target_folder(L"Copy To Folder");
    if (!folder) return;
    const std::filesystem::path target = *folder / file.filename();
    const file_ops::Outcome outcome = file_ops::copy_file(file, target);
    if (outcome.kind != file_ops::Outcome::done) {
        set_status_text(0, outcome.reason);
        return;
    }
    set_status_text(0, L"Copied to " + folder->wstring());
}

void App::action_move_to_folder() {
    if (!doc.img || doc.filename.empty()) return;
    const std::filesystem::path file = doc.filename;
    std::vector<std::filesystem::path> files{file};
    if (auto listed = folder_browser->files_of(file.parent_path())) files = *listed;
    std::optional<std::filesystem::path> folder = choose_target_folder(L"Move To Folder");
    if (!folder) return;
    const std::filesystem::path target = *folder / file.filename();
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) {
        set_status_text(0, file_ops::error_reason(target, ERROR_FILE_EXISTS));
        return;
    }
    if (auto problem = file_ops::removal_problem(file, false)) {
        set_status_text(0, *problem);
        return;
    }
    if (!save_prompt()) return;
    const file_ops::Outcome outcome = file_ops::move_file(file, target);
    if (outcome.kind != file_ops::Outcome::done) {
        set_status_text(0, outcome.reason);
        return;
    }
    show_after_removal(files, file);
    set_status_text(0, L"Moved to " + folder->wstring());
}

void App::action_show_in_explorer() {
    if (!doc.img || doc.filename.empty()) return;
    file_ops::show_in_explorer(doc.filename);
}

void App::action_set_wallpaper() {
    if (!doc.img || doc.filename.empty()) return;
    std::filesystem::path picture = doc.filename;
    if (!is_wallpaper_format(picture)) {
        // Another format: the picture as it is on the screen, as a PNG of the program's own.
        wchar_t local[MAX_PATH] = {};
        if (!GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH)) return;
        picture = std::filesystem::path(local) / to_wide(core::APP_NAME) / L"Wallpaper.png";
        try {
            std::filesystem::create_directories(picture.parent_path());
            imaging::save_file(*doc.img, picture, "PNG");
        } catch (const std::exception& e) {
            set_status_text(0, L"The desktop background could not be set: " + to_wide(e.what()));
            return;
        }
    }
    const file_ops::Outcome outcome = file_ops::set_wallpaper(picture);
    set_status_text(0, outcome.kind == file_ops::Outcome::done ? L"Set as the desktop background"
                                                               : outcome.reason);
}
