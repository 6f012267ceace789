// The one way the program's dialogs run: a modal dialog from a template of the resources,
// owned by the main window, with the main window's small icon and, when the main window is
// dark, the dark restyling and colour answers. Each dialog module gives only its handler.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace winapp {
class MainWin;
}

namespace dialogs {

// Handles one message of the dialog. A result answers it; nothing passes it on (to the dark
// colour answers when dark, else FALSE). WM_INITDIALOG's answer defaults to TRUE (default
// focus). Exceptions are caught here, written to the error output, and the dialog goes on.
using DialogHandler = std::function<std::optional<INT_PTR>(HWND, UINT, WPARAM, LPARAM)>;

// Runs the dialog `template_id` until EndDialog; returns EndDialog's result (-1 when the
// dialog could not be created).
INT_PTR run_modal_dialog(winapp::MainWin& main, int template_id, DialogHandler handler);

// The first `max_chars` characters of a control's text.
std::wstring dialog_item_text(HWND dialog, int id, int max_chars);
// The first `max_chars` characters of a control's text as a whole number (optional sign,
// digits, nothing else but surrounding blanks), or nothing.
std::optional<long long> dialog_item_number(HWND dialog, int id, int max_chars);

// Wrong input, told over the dialog (which stays open): a message box with the error icon,
// captioned with the kind of problem ("Invalid Settings").
void show_input_error(winapp::MainWin& main, HWND dialog, const std::wstring& text,
                      const std::wstring& caption = L"Invalid Settings");

// Moves the focus to an edit of the dialog and selects its text, for the user to correct it.
void focus_item(HWND dialog, int id);

// For a dialog that works on what the main window shows (picking colours from it, previewing
// into it): beside the main window when its screen has room, so that the picture stays in
// sight; over the main window's middle otherwise. Call it once the dialog has its size.
void place_beside_main(winapp::MainWin& main, HWND dialog);

}  // namespace dialogs
