// Window: message routing through per-message callback lists, events, theme pass-down.
#include "winapp/window.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace winapp {

namespace {

// The object behind a window is found through a window property, so that wrapped controls
// and dialogs keep their own extra window bytes and user data untouched.
constexpr wchar_t WINDOW_PROP[] = L"VelumoWindowObject";

// The object whose framework-class window is being created right now: messages sent
// during CreateWindowExW reach it before CreateWindowExW has returned the handle.
thread_local Window* g_creating = nullptr;

void report(const char* what) {
    std::fprintf(stderr, "velumo: error in a message callback: %s\n", what);
    std::fflush(stderr);
}

}  // namespace

int dpi_y() {
    static const int value = [] {
        ScopedDC screen(nullptr);
        int v = GetDeviceCaps(screen.get(), LOGPIXELSY);
        return v > 0 ? v : 96;
    }();
    return value;
}

int window_dpi(HWND hwnd) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    static const auto get = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        return user32 ? reinterpret_cast<DpiForWindow>(
                            reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
                      : nullptr;
    }();
    const UINT dpi = get && hwnd ? get(hwnd) : 0;
    return dpi ? static_cast<int>(dpi) : dpi_y();
}

int scale_for_window(HWND hwnd, int pixels) {
    return MulDiv(pixels, window_dpi(hwnd), 96);
}

std::vector<HWND> descendant_windows(HWND parent) {
    std::vector<HWND> result;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM lparam) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&result));
    return result;
}

Window::Window(const Params& params) {
    parent_window = params.parent_window;
    visible = (params.style & WS_VISIBLE) != 0;
    if (parent_window) parent_window->children.push_back(this);
    if (params.wrap_hwnd) {
        hwnd = params.wrap_hwnd;
    } else {
        create(params);
    }
}

Window::Window(const Params& params, OwnClass) {
    own_class_ = true;
    installed_ = true;
    parent_window = params.parent_window;
    visible = (params.style & WS_VISIBLE) != 0;
    if (parent_window) parent_window->children.push_back(this);
    // Constructed by a derived class, which calls create() once its class is registered.
}

void Window::create(const Params& params) {
    Window* saved = g_creating;
    if (own_class_) g_creating = this;
    HWND parent = params.parent_window ? params.parent_window->hwnd : nullptr;
    HWND created = CreateWindowExW(params.ex_style, params.window_class.c_str(),
                                   params.window_title ? params.window_title->c_str() : nullptr,
                                   params.style, params.left, params.top, params.width,
                                   params.height, parent, params.hmenu, params.hinstance, nullptr);
    g_creating = saved;
    if (created) {
        hwnd = created;
        created_here_ = true;
        if (own_class_) attach();
    }
}

Window::~Window() {
    if (parent_window) {
        auto& siblings = parent_window->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (Window* child : children)
        child->parent_window = nullptr;
    if (hwnd && IsWindow(hwnd)) {
        detach();
        if (created_here_) DestroyWindow(hwnd);
    }
}

bool Window::register_own_class(const wchar_t* name, HBRUSH background, UINT style) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = &Window::static_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

Window* Window::from_hwnd(HWND h) {
    return h ? static_cast<Window*>(GetPropW(h, WINDOW_PROP)) : nullptr;
}

void Window::attach() {
    if (hwnd) SetPropW(hwnd, WINDOW_PROP, this);
}

void Window::install_procedure() {
    if (installed_ || !hwnd) return;
    installed_ = true;
    attach();
    previous_proc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::static_window_proc)));
}

void Window::detach() {
    if (!hwnd || !installed_) return;
    if (previous_proc_ && IsWindow(hwnd)) {
        // Only put the old procedure back when nobody subclassed the window after us;
        // otherwise their chain would be cut.
        auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
        if (current == &Window::static_window_proc)
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_proc_));
    }
    if (GetPropW(hwnd, WINDOW_PROP) == this) RemovePropW(hwnd, WINDOW_PROP);
    previous_proc_ = nullptr;
    installed_ = own_class_;
}

CallbackId Window::register_message_callback(UINT msg, MessageCallback callback) {
    CallbackId id = next_id_++;
    message_map_[msg].push_back(std::make_shared<Entry>(Entry{id, std::move(callback)}));
    install_procedure();
    return id;
}

CallbackId Window::replace_message_callbacks(UINT msg, MessageCallback callback) {
    unregister_message_callback(msg);
    return register_message_callback(msg, std::move(callback));
}

void Window::unregister_message_callback(UINT msg, std::optional<CallbackId> id) {
    auto it = message_map_.find(msg);
    if (it == message_map_.end()) return;
    EntryList& list = it->second;
    if (!id) {
        for (auto& e : list)
            e->removed = true;
        message_map_.erase(it);
        return;
    }
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const std::shared_ptr<Entry>& e) { return e->id == *id; });
    if (found == list.end()) return;
    // A dispatch in progress holds its own copy of the list; the flag tells it to skip.
    (*found)->removed = true;
    list.erase(found);
    if (list.empty()) message_map_.erase(it);
}

bool Window::has_message_callbacks(UINT msg) const {
    return message_map_.count(msg) != 0;
}

size_t Window::message_callback_count(UINT msg) const {
    auto it = message_map_.find(msg);
    return it == message_map_.end() ? 0 : it->second.size();
}

LRESULT CALLBACK Window::static_window_proc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    Window* window = from_hwnd(h);
    if (!window && g_creating) {
        window = g_creating;
        g_creating = nullptr;
        window->hwnd = h;
        window->attach();
    }
    if (!window) return DefWindowProcW(h, msg, wparam, lparam);
    return window->window_proc_callback(h, msg, wparam, lparam);
}

LRESULT Window::default_proc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (previous_proc_) return CallWindowProcW(previous_proc_, h, msg, wparam, lparam);
    return DefWindowProcW(h, msg, wparam, lparam);
}

LRESULT Window::window_proc_callback(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto it = message_map_.find(msg);
    if (it != message_map_.end()) {
        // A copy, so callbacks may register or unregister (themselves too) while we iterate.
        EntryList snapshot = it->second;
        for (const auto& entry : snapshot) {
            if (entry->removed) continue;
            try {
                if (std::optional<LRESULT> result = entry->callback(h, wparam, lparam))
                    return *result;
            } catch (const std::exception& e) {
                report(e.what());
                return 0;
            } catch (...) {
                report("unknown exception");
                return 0;
            }
        }
    }
    WNDPROC previous = previous_proc_;
    LRESULT result = previous ? CallWindowProcW(previous, h, msg, wparam, lparam)
                              : default_proc(h, msg, wparam, lparam);
    if (msg == WM_NCDESTROY) {
        if (GetPropW(h, WINDOW_PROP) == this) RemovePropW(h, WINDOW_PROP);
        if (hwnd == h) hwnd = nullptr;
        previous_proc_ = nullptr;
        installed_ = own_class_;
    }
    return result;
}

void Window::destroy_window() {
    detach();
    for (auto& [msg, list] : message_map_)
        for (auto& e : list)
            e->removed = true;
    message_map_.clear();
    if (hwnd) DestroyWindow(hwnd);
    hwnd = nullptr;
}

ListenerId Window::connect(int event, Listener listener) {
    ListenerId id = next_id_++;
    listeners_[event].push_back(ListenerEntry{id, std::move(listener)});
    return id;
}

void Window::disconnect(int event, ListenerId id) {
    auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    auto& list = it->second;
    auto found =
        std::find_if(list.begin(), list.end(), [&](const ListenerEntry& e) { return e.id == id; });
    if (found != list.end()) list.erase(found);
}

void Window::emit(int event, const EventArgs& args) {
    auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    std::vector<ListenerEntry> snapshot = it->second;
    for (const auto& entry : snapshot)
        entry.listener(args);
}

std::wstring Window::get_window_text(int max_count) const {
    std::wstring buffer(static_cast<size_t>(std::max(max_count, 1)), L'\0');
    int n = GetWindowTextW(hwnd, buffer.data(), max_count);
    buffer.resize(static_cast<size_t>(std::max(n, 0)));
    return buffer;
}

void Window::set_window_text(const std::wstring& text) {
    SetWindowTextW(hwnd, text.c_str());
}

void Window::set_stayontop(bool flag) {
    SetWindowPos(hwnd, flag ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void Window::set_layered() {
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
}

void Window::set_alpha(BYTE alpha) {
    SetLayeredWindowAttributes(hwnd, 0, alpha, LWA_ALPHA);
    redraw_window();
}

void Window::resize_window(int width, int height) {
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE);
}

void Window::activate_window() {
    SetActiveWindow(hwnd);
}

void Window::show(int show_command) {
    ShowWindow(hwnd, show_command);
    visible = show_command != SW_HIDE;
}

void Window::enable_window(bool flag) {
    EnableWindow(hwnd, flag ? TRUE : FALSE);
}

void Window::set_window_pos(int x, int y, int width, int height, HWND insert_after, UINT flags) {
    SetWindowPos(hwnd, insert_after, x, y, width, height, flags);
}

void Window::set_foreground_window() {
    SetForegroundWindow(hwnd);
}

void Window::hide_focus_rects() {
    SendMessageW(hwnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
}

RECT Window::get_window_rect() const {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return rc;
}

RECT Window::get_client_rect() const {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc;
}

LRESULT Window::send_message(UINT msg, WPARAM wparam, LPARAM lparam) const {
    return SendMessageW(hwnd, msg, wparam, lparam);
}

void Window::set_focus() {
    SetFocus(hwnd);
}

void Window::set_font(const std::optional<std::wstring>& font_name, int font_size, int font_weight,
                      bool italic, bool underline, HFONT font_handle) {
    ScopedFont created;
    HFONT font;
    if (font_name) {
        created.reset(CreateFontW(-MulDiv(font_size, dpi_y(), 72), 0, 0, 0, font_weight, italic,
                                  underline, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                  font_name->c_str()));
        font = created.get();
    } else if (font_handle) {
        font = font_handle;
    } else {
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), MAKELPARAM(1, 0));
    // The earlier font goes only after the window holds the new one, and only when this
    // object made it: a handle lent by another object stays that object's.
    own_font_ = std::move(created);
    hfont = font;
}

void Window::set_parent(Window* window) {
    SetParent(hwnd, window ? window->hwnd : nullptr);
}

std::vector<HWND> Window::get_children() const {
    return descendant_windows(hwnd);
}

BOOL Window::move_window(int x, int y, int width, int height, bool repaint) {
    return MoveWindow(hwnd, x, y, width, height, repaint ? TRUE : FALSE);
}

void Window::update_window() {
    UpdateWindow(hwnd);
}

void Window::redraw_window() {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}

void Window::force_redraw_window() {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void Window::apply_theme(bool dark) {
    is_dark = dark;
    std::vector<Window*> snapshot = children;
    for (Window* child : snapshot)
        child->apply_theme(dark);
}

}  // namespace winapp
