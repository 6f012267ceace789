// MainWin: the top-level application window. Its own window class, icon, menu bar and
// accelerators, the message loop (accelerators first, then modeless dialogs, then dispatch),
// timers, dropped files, popup menus, common dialogs, message boxes and the theme switch.
#pragma once

#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "winapp/menu.h"
#include "winapp/scoped.h"
#include "winapp/window.h"

namespace winapp {

// Something the main window can show without blocking or run modally.
class DialogObject {
  public:
    virtual ~DialogObject() = default;
    virtual void show_async(bool hidden) = 0;
    virtual INT_PTR show_sync(LPARAM lparam) = 0;
};

// A file-dialog filter: pairs of (display text, patterns separated by ";").
std::wstring make_file_filter(const std::vector<std::pair<std::wstring, std::wstring>>& pairs);
// "All Files (*.*)" with "*.*".
const std::wstring& default_file_filter();

struct FontChoice {
    std::wstring face_name;
    int size = 8;  // points
    int weight = FW_DONTCARE;
    bool italic = false;
    bool underline = false;
};

// The record and buffers of a modeless find or replace dialog; the dialog writes into them,
// so the owner keeps this alive while the dialog exists.
struct FindReplaceDialog {
    FINDREPLACEW record{};
    wchar_t find_text[MAX_PATH] = {};
    wchar_t replace_text[MAX_PATH] = {};
    HWND hwnd = nullptr;
};

// A printer and its settings (paper, orientation) as the page set-up and print dialogs hand
// them over: DEVMODE and DEVNAMES blocks, both empty for the default printer as it is set.
struct PrinterChoice {
    ScopedGlobal dev_mode;
    ScopedGlobal dev_names;
};

// The print dialog's answer: whether it was confirmed, and the filled record, whose printer
// device context and printer settings belong to this object.
struct PrintDialogResult {
    bool ok = false;
    PRINTDLGW record{};
    ScopedCreatedDC dc;      // record.hDC
    ScopedGlobal dev_mode;   // record.hDevMode
    ScopedGlobal dev_names;  // record.hDevNames
};

class MainWin : public Window {
  public:
    struct Params {
        std::wstring window_title = L"WinApp";
        std::wstring window_class = L"WinApp";
        // Taken over by the window. None: icon resource 1 of the program, else the stock one.
        HICON hicon = nullptr;
        int left = CW_USEDEFAULT;
        int top = CW_USEDEFAULT;
        int width = CW_USEDEFAULT;
        int height = CW_USEDEFAULT;
        DWORD style = WS_OVERLAPPEDWINDOW;
        DWORD ex_style = 0;
        HBRUSH hbrush = nullptr;         // none: COLOR_WINDOW + 1
        HBRUSH dark_bg_brush = nullptr;  // none: the palette's dark background brush
        std::optional<MenuDescription> menu_data;
        std::optional<MenuTranslationTable> menu_mod_translation_table;
        HMENU hmenu = nullptr;
        std::vector<ACCEL> accelerators;  // flags FALT/FCONTROL/FSHIFT; FVIRTKEY is added
        HACCEL haccel = nullptr;          // taken over by the window
        LPCWSTR cursor = nullptr;         // none: IDC_ARROW
        Window* parent_window = nullptr;
        UINT class_style = CS_VREDRAW | CS_HREDRAW;
    };

    explicit MainWin(Params params);
    ~MainWin() override;

    // The window's icon; owned unless it is the stock one.
    HICON hicon = nullptr;
    // The menu bar, which the window destroys with itself.
    HMENU hmenu = nullptr;
    ScopedAccel haccel;
    HBRUSH bg_brush_light = nullptr;
    HBRUSH dark_bg_brush = nullptr;
    std::vector<HWND> dialog_hwnds;
    std::wstring window_title;
    std::optional<MenuDescription> menu_data;

    // Runs the message loop until WM_QUIT, then destroys accelerators, window and icon.
    int run();
    // Ends the message loop. A derived class may refuse closing by returning a result.
    virtual std::optional<LRESULT> quit();

    using TimerCallback = std::function<void()>;
    UINT_PTR create_timer(TimerCallback callback, UINT interval_ms, bool single_shot = false,
                          std::optional<UINT_PTR> timer_id = {});
    void kill_timer(UINT_PTR timer_id);
    bool has_timer(UINT_PTR timer_id) const { return timers_.count(timer_id) != 0; }

    CallbackId register_message_callback(UINT msg, MessageCallback callback) override;
    // With `overwrite`, the callback replaces every earlier one of that message.
    CallbackId register_message_callback(UINT msg, MessageCallback callback, bool overwrite);

    // The dropped paths, in Windows' order; releases the drop handle.
    std::vector<std::wstring> get_dropped_items(HDROP hdrop);

    void dialog_show_async(DialogObject& dialog, bool hidden = false);
    INT_PTR dialog_show_sync(DialogObject& dialog, LPARAM lparam = 0);

    // Popup menus: the caller owns the menu.
    ScopedMenu make_popup_menu(MenuDescription& description);
    BOOL show_popup_menu(HMENU menu, std::optional<int> x = {}, std::optional<int> y = {},
                         UINT flags = TPM_LEFTBUTTON);

    void apply_theme(bool dark) override;

    // Common dialogs and message boxes.
    std::optional<std::wstring> show_open_file_dialog(
        const std::wstring& title = L"Open...", const std::wstring& default_extension = L"",
        const std::wstring& filter = default_file_filter(), const std::wstring& initial_path = L"");
    std::optional<std::wstring> show_save_file_dialog(
        const std::wstring& title = L"Save...", const std::wstring& default_extension = L"",
        const std::wstring& filter = default_file_filter(), const std::wstring& initial_path = L"",
        DWORD flags = OFN_ENABLESIZING | OFN_OVERWRITEPROMPT, HINSTANCE hinstance = nullptr,
        LPCWSTR template_name = nullptr, LPOFNHOOKPROC hook = nullptr, DWORD filter_index = 0,
        LPARAM cust_data = 0);
    // `owner`: the window the box or dialog is modal to, when not this one (a dialog of ours
    // that is open over it).
    int show_message_box(const std::wstring& text, const std::wstring& caption = L"",
                         UINT type = MB_ICONINFORMATION | MB_OK, HWND owner = nullptr);
    void show_about_windows();
    std::optional<FontChoice> show_font_dialog(const std::wstring& face_name, int size,
                                               int weight = FW_DONTCARE, bool italic = false,
                                               bool underline = false);
    std::optional<COLORREF> show_color_dialog(COLORREF initial = 0,
                                              const std::vector<COLORREF>& custom = {},
                                              HWND owner = nullptr);
    // `printer`, when given, is where the dialog starts and, confirmed, what was chosen there.
    bool show_page_setup_dialog(POINT& paper_size, RECT& margins, PrinterChoice* printer = nullptr);
    // `start`, when given, is the printer and settings the dialog offers first (it gets copies).
    PrintDialogResult show_print_dialog(const PrinterChoice* start = nullptr);
    std::unique_ptr<FindReplaceDialog> show_find_dialog(LPFRHOOKPROC hook,
                                                        const std::wstring& find_text = L"");
    std::unique_ptr<FindReplaceDialog> show_replace_dialog(LPFRHOOKPROC hook,
                                                           const std::wstring& find_text = L"",
                                                           const std::wstring& replace_text = L"");
    void center_dialog(HWND dialog);

  protected:
    LRESULT default_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;

  private:
    struct Timer {
        TimerCallback callback;
        bool single_shot;
    };
    std::optional<LRESULT> on_timer(WPARAM wparam);
    void register_dark_menu_bar();
    // Accelerators, window and icon go, in that order: after the loop or with the object.
    void tear_down();

    std::map<UINT_PTR, Timer> timers_;
    UINT_PTR next_timer_id_ = 1000;
    std::vector<DialogObject*> current_dialogs_;
    ScopedIcon own_icon_;
};

}  // namespace winapp
