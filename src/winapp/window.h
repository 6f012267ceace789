// Window: one window object of the framework. Per-message callback lists (the first
// callback that returns a result answers), events, a tree of child objects through which
// the light or dark theme is passed down, and thin operations over the window handle.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "winapp/scoped.h"

namespace winapp {

// Vertical screen resolution, read once; every point-to-pixel font conversion uses it.
int dpi_y();

// The DPI of the monitor `hwnd` is on (GetDpiForWindow, looked up at run time), else dpi_y();
// and `pixels` at 96 DPI scaled to it. Fixed offsets of custom painting go through here, so
// that they keep their place at 150 % and 200 %.
int window_dpi(HWND hwnd);
int scale_for_window(HWND hwnd, int pixels);

// Every window below `parent`: its children and, in turn, theirs.
std::vector<HWND> descendant_windows(HWND parent);

// A message callback answers with a result, or with nothing to pass the message on.
using MessageCallback = std::function<std::optional<LRESULT>(HWND, WPARAM, LPARAM)>;
// One registration of a callback; the same function registered twice gets two ids.
using CallbackId = uint64_t;

// Event arguments are small plain values; listeners read the ones their event defines.
using EventArg = std::variant<bool, int64_t, double, std::wstring, void*>;
using EventArgs = std::vector<EventArg>;
using Listener = std::function<void(const EventArgs&)>;
using ListenerId = uint64_t;

class Window {
  public:
    struct Params {
        std::wstring window_class;
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD ex_style = 0;
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        std::optional<std::wstring> window_title;
        HMENU hmenu = nullptr;  // menu of a top-level window, control identifier of a child
        Window* parent_window = nullptr;
        HWND wrap_hwnd = nullptr;  // stand for this existing window instead of creating one
        HINSTANCE hinstance = nullptr;
    };

    explicit Window(const Params& params);
    // Detaches from the window (its previous procedure comes back); a window this object
    // created is destroyed with it.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND hwnd = nullptr;
    Window* parent_window = nullptr;
    std::vector<Window*> children;
    bool is_dark = false;
    bool visible = false;
    // The font the window uses: one this object made (and owns) or one lent to it.
    HFONT hfont = nullptr;

    // Message routing.
    virtual CallbackId register_message_callback(UINT msg, MessageCallback callback);
    // The same for a handler method of `object` (`_on_WM_SIZE` and its kin).
    template <class T>
    CallbackId register_message_method(UINT msg, T* object,
                                       std::optional<LRESULT> (T::*method)(HWND, WPARAM, LPARAM)) {
        return register_message_callback(msg, [object, method](HWND h, WPARAM w, LPARAM l) {
            return (object->*method)(h, w, l);
        });
    }
    // Removes the registration `id`; without an id removes every callback of `msg`.
    virtual void unregister_message_callback(UINT msg, std::optional<CallbackId> id = {});
    bool has_message_callbacks(UINT msg) const;
    size_t message_callback_count(UINT msg) const;
    LRESULT window_proc_callback(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    virtual void destroy_window();

    // Events.
    ListenerId connect(int event, Listener listener);
    void disconnect(int event, ListenerId id);
    void emit(int event, const EventArgs& args = {});

    // Window operations.
    std::wstring get_window_text(int max_count = 255) const;
    void set_window_text(const std::wstring& text);
    void set_stayontop(bool flag = true);
    void set_layered();
    void set_alpha(BYTE alpha);
    void resize_window(int width, int height);
    void activate_window();
    void show(int show_command = SW_SHOW);
    void enable_window(bool flag);
    virtual void set_window_pos(int x = 0, int y = 0, int width = 0, int height = 0,
                                HWND insert_after = nullptr, UINT flags = 0);
    void set_foreground_window();
    void hide_focus_rects();
    virtual RECT get_window_rect() const;
    RECT get_client_rect() const;
    LRESULT send_message(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0) const;
    void set_focus();
    virtual void set_font(const std::optional<std::wstring>& font_name = {}, int font_size = 8,
                          int font_weight = FW_DONTCARE, bool italic = false,
                          bool underline = false, HFONT font_handle = nullptr);
    void set_parent(Window* window);
    std::vector<HWND> get_children() const;
    BOOL move_window(int x, int y, int width, int height, bool repaint = true);
    void update_window();
    void redraw_window();
    void force_redraw_window();
    virtual void apply_theme(bool dark);

    // The object standing for `hwnd` through the framework's procedure, if any.
    static Window* from_hwnd(HWND hwnd);

  protected:
    // For windows of the framework's own classes: the class procedure is the dispatch,
    // so the object is attached while the window is being created.
    struct OwnClass {};
    Window(const Params& params, OwnClass);
    static LRESULT CALLBACK static_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    // Registers a window class of the program's module whose procedure is the framework's
    // dispatch, with the arrow cursor. False when the class was registered before: the first
    // registration (and its background brush) stays in force.
    static bool register_own_class(const wchar_t* name, HBRUSH background,
                                   UINT style = CS_VREDRAW | CS_HREDRAW);
    // What a message that no callback answers gets.
    virtual LRESULT default_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    // Replaces the list of `msg` by `callback` alone.
    CallbackId replace_message_callbacks(UINT msg, MessageCallback callback);
    void create(const Params& params);
    bool own_class_ = false;

  private:
    struct Entry {
        CallbackId id;
        MessageCallback callback;
        bool removed = false;
    };
    using EntryList = std::vector<std::shared_ptr<Entry>>;
    struct ListenerEntry {
        ListenerId id;
        Listener listener;
    };

    void attach();
    void detach();
    void install_procedure();

    std::map<UINT, EntryList> message_map_;
    std::map<int, std::vector<ListenerEntry>> listeners_;
    WNDPROC previous_proc_ = nullptr;
    bool installed_ = false;
    bool created_here_ = false;
    ScopedFont own_font_;
    uint64_t next_id_ = 1;
};

}  // namespace winapp
