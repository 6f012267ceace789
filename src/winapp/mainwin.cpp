// MainWin: window class, menu bar and accelerators, message loop, timers, drops, theme.
#include "winapp/mainwin.h"

#include <algorithm>

#include "winapp/themes.h"

namespace winapp {

namespace {

HICON default_icon() {
    // The program's own icon resource 1, when it has one.
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                               IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    return icon;
}

Window::Params window_params(const MainWin::Params& p, HMENU menu) {
    Window::Params w;
    w.window_class = p.window_class;
    w.style = p.style;
    w.ex_style = p.ex_style;
    w.left = p.left;
    w.top = p.top;
    w.width = p.width;
    w.height = p.height;
    w.window_title = p.window_title;
    w.hmenu = menu;
    w.parent_window = p.parent_window;
    return w;
}

}  // namespace

MainWin::MainWin(Params params) : Window(window_params(params, nullptr), OwnClass{}) {
    window_title = params.window_title;
    own_icon_.reset(params.hicon ? params.hicon : default_icon());
    hicon = own_icon_ ? own_icon_.get() : LoadIconW(nullptr, IDI_APPLICATION);
    bg_brush_light = params.hbrush ? params.hbrush : reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    dark_bg_brush = params.dark_bg_brush ? params.dark_bg_brush : DARK_BG_BRUSH;

    Window::register_message_callback(
        WM_TIMER, [this](HWND, WPARAM wparam, LPARAM) { return on_timer(wparam); });
    Window::register_message_callback(WM_CLOSE, [this](HWND, WPARAM, LPARAM) { return quit(); });

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = params.class_style;
    wc.lpfnWndProc = &Window::static_window_proc;
    wc.hCursor = LoadCursorW(nullptr, params.cursor ? params.cursor : IDC_ARROW);
    wc.hbrBackground = bg_brush_light;
    wc.hIcon = hicon;
    wc.lpszClassName = params.window_class.c_str();

    std::vector<ACCEL> collected;
    if (params.menu_data) {
        menu_data = std::move(params.menu_data);
        hmenu = CreateMenu();
        handle_menu_items(
            hmenu, menu_data->items, &collected,
            params.menu_mod_translation_table ? &*params.menu_mod_translation_table : nullptr);
    } else {
        hmenu = params.hmenu;
    }
    // A second main window of the same class finds it registered already.
    RegisterClassExW(&wc);

    create(window_params(params, hmenu));

    for (const ACCEL& a : params.accelerators)
        collected.push_back(a);
    if (!collected.empty()) {
        for (ACCEL& a : collected)
            a.fVirt = static_cast<BYTE>(a.fVirt | FVIRTKEY);
        haccel.reset(CreateAcceleratorTableW(collected.data(), static_cast<int>(collected.size())));
    } else {
        haccel.reset(params.haccel);
    }
}

MainWin::~MainWin() {
    for (auto& [id, timer] : timers_)
        if (hwnd) KillTimer(hwnd, id);
    tear_down();
}

void MainWin::tear_down() {
    haccel.reset();
    if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
    hwnd = nullptr;
    // The icon outlives the window that shows it.
    own_icon_.reset();
    hicon = nullptr;
}

LRESULT MainWin::default_proc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(h, msg, wparam, lparam);
}

int MainWin::run() {
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        if (haccel && hwnd && TranslateAcceleratorW(hwnd, haccel.get(), &msg)) continue;
        bool taken = false;
        for (HWND dialog : std::vector<HWND>(dialog_hwnds)) {
            if (IsDialogMessageW(dialog, &msg)) {
                taken = true;
                break;
            }
        }
        if (taken) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    tear_down();
    return 0;
}

std::optional<LRESULT> MainWin::quit() {
    // A quit flag rather than a message addressed to the window: Windows discards the
    // messages posted to a window when it is destroyed, which closing does next.
    PostQuitMessage(0);
    return std::nullopt;
}

UINT_PTR MainWin::create_timer(TimerCallback callback, UINT interval_ms, bool single_shot,
                               std::optional<UINT_PTR> timer_id) {
    // A numbered timer never takes an identifier in use: the animation timer has the fixed
    // 1000, where the numbering starts, and replacing it would stop playback for good.
    if (!timer_id)
        while (timers_.count(next_timer_id_))
            ++next_timer_id_;
    UINT_PTR id = timer_id ? *timer_id : next_timer_id_++;
    timers_[id] = Timer{std::move(callback), single_shot};
    SetTimer(hwnd, id, interval_ms, nullptr);
    return id;
}

void MainWin::kill_timer(UINT_PTR timer_id) {
    auto it = timers_.find(timer_id);
    if (it == timers_.end()) return;
    KillTimer(hwnd, timer_id);
    timers_.erase(it);
}

std::optional<LRESULT> MainWin::on_timer(WPARAM wparam) {
    auto it = timers_.find(wparam);
    if (it == timers_.end()) return 0;
    TimerCallback callback = it->second.callback;
    if (it->second.single_shot) {
        KillTimer(hwnd, wparam);
        timers_.erase(it);
    }
    if (callback) callback();
    return 0;
}

CallbackId MainWin::register_message_callback(UINT msg, MessageCallback callback) {
    return register_message_callback(msg, std::move(callback), false);
}

CallbackId MainWin::register_message_callback(UINT msg, MessageCallback callback, bool overwrite) {
    if (overwrite) Window::unregister_message_callback(msg);
    CallbackId id = Window::register_message_callback(msg, std::move(callback));
    if (msg == WM_DROPFILES && hwnd) DragAcceptFiles(hwnd, TRUE);
    return id;
}

std::vector<std::wstring> MainWin::get_dropped_items(HDROP hdrop) {
    std::vector<std::wstring> paths;
    UINT count = DragQueryFileW(hdrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Asked for its length first: a long path (over MAX_PATH) comes whole.
        const UINT length = DragQueryFileW(hdrop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        const UINT got = DragQueryFileW(hdrop, i, path.data(), length + 1);
        path.resize(std::min(got, length));
        paths.push_back(std::move(path));
    }
    DragFinish(hdrop);
    return paths;
}

void MainWin::dialog_show_async(DialogObject& dialog, bool hidden) {
    current_dialogs_.push_back(&dialog);
    dialog.show_async(hidden);
}

INT_PTR MainWin::dialog_show_sync(DialogObject& dialog, LPARAM lparam) {
    INT_PTR result = dialog.show_sync(lparam);
    SetActiveWindow(hwnd);
    return result;
}

ScopedMenu MainWin::make_popup_menu(MenuDescription& description) {
    ScopedMenu menu(CreatePopupMenu());
    handle_menu_items(menu.get(), description.items);
    return menu;
}

BOOL MainWin::show_popup_menu(HMENU menu, std::optional<int> x, std::optional<int> y, UINT flags) {
    POINT pt{};
    if (!x) {
        GetCursorPos(&pt);
    } else {
        pt.x = *x;
        pt.y = y.value_or(0);
    }
    BOOL result = TrackPopupMenuEx(menu, flags, pt.x, pt.y, hwnd, nullptr);
    // Lets the menu's modal loop end cleanly when the owner was not the foreground window.
    PostMessageW(hwnd, WM_NULL, 0, 0);
    return result;
}

void MainWin::register_dark_menu_bar() {
    Window::register_message_callback(WM_UAHDRAWMENU, [](HWND h, WPARAM, LPARAM lparam) {
        return std::optional<LRESULT>(
            draw_dark_menu_bar(h, *reinterpret_cast<const UAHMENU*>(lparam)));
    });
    Window::register_message_callback(WM_UAHDRAWMENUITEM, [](HWND h, WPARAM, LPARAM lparam) {
        return std::optional<LRESULT>(
            draw_dark_menu_bar_item(h, *reinterpret_cast<const UAHDRAWMENUITEM*>(lparam)));
    });
    for (UINT msg : {static_cast<UINT>(WM_NCPAINT), static_cast<UINT>(WM_NCACTIVATE)}) {
        Window::register_message_callback(msg, [msg](HWND h, WPARAM wparam, LPARAM lparam) {
            DefWindowProcW(h, msg, wparam, lparam);
            paint_dark_menu_bar_line(h);
            return std::optional<LRESULT>(TRUE);
        });
    }
}

void MainWin::apply_theme(bool dark) {
    Window::apply_theme(dark);
    dwm_use_dark_mode(hwnd, dark);
    SetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND,
                     reinterpret_cast<LONG_PTR>(dark ? dark_bg_brush : bg_brush_light));
    set_preferred_app_mode(dark ? PreferredAppMode::ForceDark : PreferredAppMode::ForceLight);
    flush_menu_themes();
    if (hmenu) {
        if (dark) {
            register_dark_menu_bar();
        } else {
            for (UINT msg : {WM_UAHDRAWMENU, WM_UAHDRAWMENUITEM, static_cast<UINT>(WM_NCPAINT),
                             static_cast<UINT>(WM_NCACTIVATE)})
                Window::unregister_message_callback(msg);
        }
    }
    redraw_window();
}

}  // namespace winapp
