// Modal dialogs from the resource templates: owner, small icon, dark appearance and the
// boundary that keeps exceptions out of Windows' dialog loop.
#include "app/dialogs/modal_dialog.h"

#include <cstdio>
#include <cwctype>
#include <exception>
#include <string>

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
    const std::wstring text = dialog_item_text(dialog, id, max_chars);
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    const size_t digits_start = i;
    long long value = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        if (i - digits_start >= 18) return std::nullopt;  // beyond any sensible entry
        value = value * 10 + (text[i] - L'0');
        ++i;
    }
    if (i == digits_start) return std::nullopt;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    if (i != text.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace dialogs
