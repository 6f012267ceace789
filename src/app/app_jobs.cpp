// App: long jobs on a worker. An edit of a large picture, the writing of a file or the copy of
// a large picture runs on one job thread (which splits the pixels over the pool) while the
// window keeps painting, moving and sizing with the busy cursor over it; the commands that
// would change the document wait. The result comes back in WM_APP_JOB_DONE and is applied
// here, on the window's thread, with its history step as it would have been at once.
#include <cstdio>
#include <new>

#include "app/app.h"
#include "app/messages.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "core/ui/menu_rules.h"
#include "core/ui/status_texts.h"
#include "imaging/error.h"
#include "winapp/wait_cursor.h"

namespace {

// The toolbar's buttons that wait for a job; update_menus and the history give them back.
constexpr int TOOLBAR_LOCKED[] = {IDM_NEW,  IDM_OPEN,  IDM_SAVE,           IDM_PASTE,
                                  IDM_UNDO, IDM_PRINT, IDM_FRAME_PREVIOUS, IDM_FRAME_NEXT};

bool is_own_window(HWND main, HWND window) {
    return window && (window == main || IsChild(main, window));
}

// The busy cursor at once when the pointer is over the window (else at its next move).
void show_busy_cursor(HWND main) {
    POINT at{};
    if (GetCursorPos(&at) && is_own_window(main, WindowFromPoint(at)))
        SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
}

// The window under the pointer chooses its cursor again (the arrow back after a job).
void refresh_cursor(HWND main) {
    POINT at{};
    if (!GetCursorPos(&at)) return;
    HWND under = WindowFromPoint(at);
    if (!is_own_window(main, under)) return;
    SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

}  // namespace

void App::init_jobs() {
    job_ = std::make_unique<core::BackgroundJob<std::function<void()>>>(
        [window = hwnd] { PostMessageW(window, WM_APP_JOB_DONE, 0, 0); });
    register_message_callback(WM_APP_JOB_DONE, [this](HWND, WPARAM, LPARAM) {
        std::optional<std::function<void()>> finish = job_->take();
        if (!finish) return std::optional<LRESULT>(0);
        job_text_.clear();
        set_status_text(0, L"");
        // The commands back before the result is applied: applying it sets them for the new
        // document.
        update_menus();
        for (int id : {IDM_NEW, IDM_OPEN, IDM_PASTE})
            enable_command(id, true, true);
        enable_command(IDM_UNDO, doc.undo_stack.can_undo(), true);
        enable_command(IDM_REDO, doc.undo_stack.can_redo());
        refresh_cursor(hwnd);
        try {
            (*finish)();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velumo: %s\n", e.what());
            set_status_text(0, to_wide(e.what()));
        }
        return std::optional<LRESULT>(0);
    });
    register_message_callback(WM_SETCURSOR, [this](HWND, WPARAM, LPARAM lparam) {
        if (!job_running() || LOWORD(lparam) != HTCLIENT) return std::optional<LRESULT>();
        SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
        return std::optional<LRESULT>(TRUE);
    });
}

bool App::start_job(std::wstring text, JobWork work) {
    if (!job_) return false;
    const bool started = job_->start([work = std::move(work)]() -> std::function<void()> {
        try {
            return work();
        } catch (...) {
            // The window's thread tells it (see init_jobs).
            return [error = std::current_exception()] { std::rethrow_exception(error); };
        }
    });
    if (!started) {
        refuse_during_job();
        return false;
    }
    job_text_ = std::move(text);
    set_status_text(0, job_text_);
    update_menus();
    show_busy_cursor(hwnd);
    return true;
}

void App::finish_job() {
    while (job_running()) {
        job_->wait();
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            // Done, and its message about to be posted.
            Sleep(1);
        }
    }
}

std::wstring App::running_text(std::string_view verb) const {
    std::wstring item;
    if (hmenu && current_command_ != 0) {
        wchar_t text[128] = {};
        if (GetMenuStringW(hmenu, static_cast<UINT>(current_command_), text, 128, MF_BYCOMMAND) > 0)
            item = text;
    }
    return to_wide(core::running_text(verb, to_utf8(item)));
}

void App::refuse_during_job() {
    MessageBeep(MB_OK);
    if (!job_text_.empty()) set_status_text(0, job_text_);
}

bool App::runs_during_job(int command) {
    switch (command) {
        // The view, the window and the settings; what only reads the document.
        case IDM_ZOOM_IN:
        case IDM_ZOOM_OUT:
        case IDM_ORIGINAL_SIZE:
        case IDM_ZOOM_FIT:
        case IDM_FULLSCREEN:
        case IDM_DARK:
        case IDM_TOOLBAR:
        case IDM_FILMSTRIP:
        case IDM_RESIZE_WINDOW:
        case IDM_ASK_SAVE:
        case IDM_QUICK_PREVIEW:
        case IDM_COLOR_MANAGEMENT:
        case IDM_WINDOW_COLOR:
        case IDM_WHEEL_SCROLL:
        case IDM_WHEEL_ZOOM:
        case IDM_WHEEL_NEXT_IMAGE:
        case IDM_KEY_LEFT:
        case IDM_KEY_RIGHT:
        case IDM_KEY_UP:
        case IDM_KEY_DOWN:
        case IDM_KEY_PAGE_LEFT:
        case IDM_KEY_PAGE_RIGHT:
        case IDM_KEY_PAGE_UP:
        case IDM_KEY_PAGE_DOWN:
        case IDM_SELECT_ALL:
        case IDM_COPY:
        case IDM_IMAGE_INFOS:
        case IDM_HISTOGRAM:
        case IDM_SHOW_IN_EXPLORER:
        case IDM_PAGE_SETUP:
        case IDM_SORT_NAME:
        case IDM_SORT_SIZE:
        case IDM_SORT_TYPE:
        case IDM_SORT_DATE_MODIFIED:
        case IDM_SORT_DATE_TAKEN:
        case IDM_SORT_RANDOM:
        case IDM_SORT_DESCENDING:
        case IDM_ABOUT:
        case IDM_NOTICES:
        case IDM_EXIT:
            return true;
        default:
            return false;
    }
}

void App::lock_menus_for_job() {
    for (const auto& [id, handler] : COMMAND_MESSAGE_MAP)
        if (!runs_during_job(id)) enable_command(id, false);
    for (int id : TOOLBAR_LOCKED)
        enable_command(id, false, true);
}

// ---------------------------------------------------------------------------------------
// Edits

void App::report_edit_failure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const imaging::ModeError&) {
        // The operation does not take this mode: the command simply does nothing.
    } catch (const std::bad_alloc&) {
        set_status_text(0, NOT_ENOUGH_MEMORY);
    } catch (const imaging::OutOfMemory&) {
        set_status_text(0, NOT_ENOUGH_MEMORY);
    } catch (const imaging::Error& e) {
        // Too large to show, or a failure inside the library: the document stays as it was.
        set_status_text(0, to_wide(e.what()));
    }
}

bool App::run_edit(EditCompute compute, EditView view) {
    if (!doc.img) return false;
    if (core::edit_in_background(doc.img->width(), doc.img->height())) {
        if (job_running()) {
            refuse_during_job();
            return false;
        }
        start_edit_job(std::move(compute), view, running_text("Applying"), false);
        return job_running();
    }
    winapp::WaitCursor wait;
    try {
        std::optional<imaging::Image> result;
        try {
            result = compute(*doc.img);
        } catch (const imaging::OutOfMemory&) {
            // The history may still be compressing images it no longer needs whole: once
            // that is done their memory is free for a second try.
            doc.undo_stack.wait_idle();
            result = compute(*doc.img);
        }
        // An empty result (a crop thinner than a pixel) cannot be a document.
        if (!result || result->empty()) return false;
        apply_edit(std::move(*result), view);
        return true;
    } catch (...) {
        report_edit_failure(std::current_exception());
    }
    return false;
}

void App::start_edit_job(EditCompute compute, EditView view, std::wstring text, bool retried) {
    // The job reads the picture while the window goes on: playback would turn it meanwhile.
    if (doc.is_playing) animation_stop();
    const imaging::ImagePtr input = doc.img;
    start_job(text, [this, input, compute, view, text, retried]() -> std::function<void()> {
        std::shared_ptr<imaging::Image> result;
        std::exception_ptr error;
        try {
            if (std::optional<imaging::Image> image = compute(*input))
                result = std::make_shared<imaging::Image>(std::move(*image));
        } catch (...) {
            error = std::current_exception();
        }
        // On the window's thread: the document is still `input`, since nothing that changes it
        // runs meanwhile.
        return [this, input, compute, view, text, retried, result, error] {
            if (error) {
                bool out_of_memory = false;
                try {
                    std::rethrow_exception(error);
                } catch (const imaging::OutOfMemory&) {
                    out_of_memory = true;
                } catch (...) {
                }
                if (out_of_memory && !retried && doc.img == input) {
                    // As run_edit does: the history's compression frees memory for a second try.
                    doc.undo_stack.wait_idle();
                    start_edit_job(compute, view, text, true);
                    return;
                }
                // A dialog may have previewed the edit in the canvas: the document comes back.
                if (doc.img && canvas) canvas->update_hbitmap(image_to_hbitmap(*doc.img));
                report_edit_failure(error);
                return;
            }
            if (!result || result->empty() || doc.img != input) return;
            try {
                apply_edit(std::move(*result), view);
            } catch (...) {
                report_edit_failure(std::current_exception());
            }
        };
    });
}
