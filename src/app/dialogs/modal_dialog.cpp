// Modal dialogs from the resource templates: owner, position over it, small icon, dark appearance and the
// boundary that keeps exceptions out of Windows' dialog loop.
#include "app/dialogs/modal_dialog.h"

#include <cstdio>
#include <exception>
#include <string>

#include "core/adjust/palette_editor.h"
#include "core/dialog_input.h"
#include "winapp/dialog.h"
#include "winapp/mainwin.h"

namespace dialogs {
namespace {

struct DialogContext {
    winapp::MainWin* main;
    DialogHandler handler;
};

INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_INITDIALOG) SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
    auto* context = reinterpret_cast<DialogContext*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!context) return FALSE;
    const bool dark = context->main->is_dark;
    if (msg == WM_INITDIALOG) {
        // Over the window it belongs to, where the user is looking, not at the template's
        // place near the screen's corner.
        context->main->center_dialog(hwnd);
        if (dark) winapp::DarkDialogInit(hwnd);
        if (context->main->hicon)
            SendMessageW(hwnd, WM_SETICON, ICON_SMALL,
                         reinterpret_cast<LPARAM>(context->main->hicon));
    }
    try {
        if (std::optional<INT_PTR> answer = context->handler(hwnd, msg, wparam, lparam))
            return *answer;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dialog: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "dialog: unknown error\n");
    }
    if (msg == WM_INITDIALOG) return TRUE;
    if (dark) return winapp::DarkDialogHandleMessages(msg, wparam);
    return FALSE;
}

}  // namespace

INT_PTR run_modal_dialog(winapp::MainWin& main, int template_id, DialogHandler handler) {
    DialogContext context{&main, std::move(handler)};
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id), main.hwnd,
                           dialog_proc, reinterpret_cast<LPARAM>(&context));
}

std::wstring dialog_item_text(HWND dialog, int id, int max_chars) {
    std::wstring text(static_cast<size_t>(max_chars) + 1, L'\0');
    const int n = GetDlgItemTextW(dialog, id, text.data(), max_chars + 1);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

std::optional<long long> dialog_item_number(HWND dialog, int id, int max_chars) {
    return core::parse_whole_number(dialog_item_text(dialog, id, max_chars));
}

void show_input_error(winapp::MainWin& main, HWND dialog, const std::wstring& text,
                      const std::wstring& caption) {
    main.show_message_box(text, caption, MB_ICONERROR | MB_OK, dialog);
}

void focus_item(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE);
    SendMessageW(item, EM_SETSEL, 0, -1);
}

void place_beside_main(winapp::MainWin& main, HWND dialog) {
    auto to_rect = [](const RECT& r) {
        return core::Rect::from_edges(r.left, r.top, r.right, r.bottom);
    };
    RECT owner{};
    GetWindowRect(main.hwnd, &owner);
    RECT frame{};
    GetWindowRect(dialog, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(main.hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    const std::optional<core::Point> at =
        core::place_beside(to_rect(owner), {frame.right - frame.left, frame.bottom - frame.top},
                           to_rect(monitor.rcWork));
    if (at)
        SetWindowPos(dialog, nullptr, at->x, at->y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    else
        main.center_dialog(dialog);
}

}  // namespace dialogs
