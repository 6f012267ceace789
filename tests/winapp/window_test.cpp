/*
 * Tests winapp::Window. Per-message callbacks run in registration order until one returns a
 * result, and they can be removed by id or all at once. An existing window can be subclassed, and
 * destroying the object undoes it. The tests also cover event listeners, theme propagation through
 * child windows and a few plain operations. Windows are made from a test class whose procedure
 * answers MSG_TEST with PREVIOUS_RESULT, so a test can tell when a message went past the callbacks
 * to the procedure behind them.
 */
#include "winapp/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using winapp::Window;

namespace {

// The message lies in the WM_APP range, so no system message collides with it.
constexpr UINT MSG_TEST = WM_APP + 1;
// The plain procedure's answer, distinct from every result the callbacks in these tests return.
constexpr LRESULT PREVIOUS_RESULT = 42;

LRESULT CALLBACK plain_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == MSG_TEST) return PREVIOUS_RESULT;
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

const wchar_t* plain_class() {
    // The class is registered once, on the first call, through the function-local static; the
    // lambda's result is the class name.
    static const wchar_t* name = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = plain_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VelumoTestPlain";
        RegisterClassW(&wc);
        return L"VelumoTestPlain";
    }();
    return name;
}

// A 200 by 100 overlapped window of the test class, used by most tests.
Window::Params top_level() {
    Window::Params p;
    p.window_class = plain_class();
    p.style = WS_OVERLAPPEDWINDOW;
    p.width = 200;
    p.height = 100;
    return p;
}

// A callback that never answers; registering it is enough to make a Window install its procedure.
std::optional<LRESULT> none(HWND, WPARAM, LPARAM) {
    return std::nullopt;
}

}  // namespace

TEST(WindowRouting, FirstResultAnswersAndLaterCallbacksAreSkipped) {
    struct Case {
        std::vector<std::optional<LRESULT>> answers;
        LRESULT expected;
        size_t expected_calls;
    };
    // Each case gives what each callback returns, the expected send_message result and how many
    // callbacks run; for {nullopt, 7, 9}, callback 0 passes, callback 1 answers 7 and callback 2
    // is never called, so 2 calls.
    const Case cases[] = {
        {{0, 7}, 0, 1},                                      // a 0 is a result like any other
        {{std::nullopt, 7, 9}, 7, 2},                        // no result passes on
        {{std::nullopt, std::nullopt}, PREVIOUS_RESULT, 2},  // none answers: previous procedure
        {{}, PREVIOUS_RESULT, 0},
    };
    for (const Case& c : cases) {
        Window w(top_level());
        std::vector<size_t> calls;
        for (size_t i = 0; i < c.answers.size(); ++i)
            w.register_message_callback(MSG_TEST, [&, i](HWND, WPARAM, LPARAM) {
                calls.push_back(i);
                return c.answers[i];
            });
        EXPECT_EQ(w.send_message(MSG_TEST), c.expected);
        EXPECT_EQ(calls.size(), c.expected_calls);
        // calls[i] == i checks that callbacks ran in registration order.
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i], i);
    }
}

TEST(WindowRouting, UnregisterRemovesOneRegistrationByIdentity) {
    Window w(top_level());
    int calls = 0;
    auto counting = [&](HWND, WPARAM, LPARAM) -> std::optional<LRESULT> {
        ++calls;
        return std::nullopt;
    };
    // Registering the same function twice gives two separate ids, so unregistering one of them
    // leaves the other.
    auto first = w.register_message_callback(MSG_TEST, counting);
    w.register_message_callback(MSG_TEST, counting);  // the same function, registered twice
    w.send_message(MSG_TEST);
    EXPECT_EQ(calls, 2);

    // Removing by an id that is already gone, or for a message without callbacks, does nothing.
    w.unregister_message_callback(MSG_TEST, first);
    w.unregister_message_callback(MSG_TEST, first);      // already gone: nothing
    w.unregister_message_callback(WM_USER + 77, first);  // message without callbacks
    calls = 0;
    w.send_message(MSG_TEST);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(w.message_callback_count(MSG_TEST), 1u);

    w.register_message_callback(MSG_TEST,
                                [](HWND, WPARAM, LPARAM) { return std::optional<LRESULT>(5); });
    EXPECT_EQ(w.send_message(MSG_TEST), 5);
    w.unregister_message_callback(MSG_TEST);  // every callback, other parties' too
    EXPECT_FALSE(w.has_message_callbacks(MSG_TEST));
    EXPECT_EQ(w.send_message(MSG_TEST), PREVIOUS_RESULT);
}

// A callback that removes itself while it is being dispatched does not stop the callbacks after it
// in that dispatch, and it does not run again.
TEST(WindowRouting, CallbackMayUnregisterItselfDuringDispatch) {
    Window w(top_level());
    int self_calls = 0;
    int later_calls = 0;
    winapp::CallbackId self = 0;
    self =
        w.register_message_callback(MSG_TEST, [&](HWND, WPARAM, LPARAM) -> std::optional<LRESULT> {
            ++self_calls;
            w.unregister_message_callback(MSG_TEST, self);
            return std::nullopt;
        });
    w.register_message_callback(MSG_TEST, [&](HWND, WPARAM, LPARAM) -> std::optional<LRESULT> {
        ++later_calls;
        return std::nullopt;
    });
    // The first send runs both callbacks; the second runs only the later one.
    EXPECT_EQ(w.send_message(MSG_TEST), PREVIOUS_RESULT);
    EXPECT_EQ(w.send_message(MSG_TEST), PREVIOUS_RESULT);
    EXPECT_EQ(self_calls, 1);
    EXPECT_EQ(later_calls, 2);
}

// An exception thrown by a callback is caught inside the dispatch: the message is answered with 0,
// the callbacks after it are skipped, and the window keeps working.
TEST(WindowRouting, FailingCallbackIsContainedAndCountsAsHandled) {
    Window w(top_level());
    int later = 0;
    w.register_message_callback(MSG_TEST, [](HWND, WPARAM, LPARAM) -> std::optional<LRESULT> {
        throw std::runtime_error("broken handler");
    });
    w.register_message_callback(MSG_TEST, [&](HWND, WPARAM, LPARAM) -> std::optional<LRESULT> {
        ++later;
        return 1;
    });
    EXPECT_EQ(w.send_message(MSG_TEST), 0);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(w.send_message(MSG_TEST), 0);  // the window goes on working
}

TEST(WindowSubclassing, WrappedWindowGetsItsProcedureBack) {
    // A window made outside Window, with the plain class procedure.
    HWND hwnd = CreateWindowExW(0, plain_class(), L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
    auto original = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
    {
        Window::Params p;
        p.wrap_hwnd = hwnd;
        Window w(p);
        EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), original);  // nothing until a callback
        w.register_message_callback(MSG_TEST, none);
        // The first callback replaces the window procedure, and from_hwnd maps the handle back to
        // the object.
        EXPECT_NE(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), original);
        EXPECT_EQ(Window::from_hwnd(hwnd), &w);
        w.unregister_message_callback(MSG_TEST);
        // With no callbacks left, messages still reach the window's own procedure.
        EXPECT_EQ(w.send_message(MSG_TEST), PREVIOUS_RESULT);
    }
    // The object is gone; the window is not, and it has its own procedure again.
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), original);
    EXPECT_EQ(Window::from_hwnd(hwnd), nullptr);
    EXPECT_EQ(SendMessageW(hwnd, MSG_TEST, 0, 0), PREVIOUS_RESULT);

    Window::Params p;
    p.wrap_hwnd = hwnd;
    Window again(p);
    again.register_message_callback(MSG_TEST, none);
    // destroy_window destroys a wrapped window as well and clears hwnd.
    again.destroy_window();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(again.hwnd, nullptr);
}

TEST(WindowEvents, ListenersRunInConnectionOrderAndDisconnectRemovesOne) {
    Window w(top_level());
    std::vector<std::wstring> log;
    w.emit(3);  // no listeners: nothing
    // EventArgs is a list of variant values, read by index with std::get; listeners of event 4 do
    // not run when event 3 is emitted.
    auto a = w.connect(3, [&](const winapp::EventArgs& args) {
        log.push_back(L"a" + std::to_wstring(std::get<int64_t>(args.at(0))));
    });
    w.connect(3, [&](const winapp::EventArgs& args) {
        log.push_back(L"b" + std::to_wstring(std::get<double>(args.at(1))).substr(0, 3));
    });
    w.connect(4, [&](const winapp::EventArgs&) { log.push_back(L"other"); });
    w.emit(3, {int64_t{1}, 2.5});
    EXPECT_EQ(log, (std::vector<std::wstring>{L"a1", L"b2.5"}));
    w.disconnect(3, a);
    // A second disconnect with the same id does nothing.
    w.disconnect(3, a);
    log.clear();
    w.emit(3, {int64_t{1}, 2.5});
    EXPECT_EQ(log, (std::vector<std::wstring>{L"b2.5"}));
}

namespace {

// A STATIC child window that logs its name each time apply_theme reaches it, then lets the base
// class apply the theme.
class Recorder : public Window {
  public:
    Recorder(Window* parent, std::wstring name, std::vector<std::wstring>& log)
        : Window(params(parent)), name_(std::move(name)), log_(log) {}
    void apply_theme(bool dark) override {
        log_.push_back(name_);
        Window::apply_theme(dark);
    }

  private:
    // Creating the child under the given parent is what lets the parent reach it in apply_theme.
    static Params params(Window* parent) {
        Params p;
        p.window_class = L"STATIC";
        p.parent_window = parent;
        return p;
    }
    std::wstring name_;
    std::vector<std::wstring>& log_;
};

}  // namespace

TEST(WindowTheme, ApplyThemeReachesEveryDescendantDepthFirst) {
    std::vector<std::wstring> log;
    Window root(top_level());
    Recorder a(&root, L"a", log);
    Recorder a1(&a, L"a1", log);
    Recorder b(&root, L"b", log);
    {
        Recorder gone(&root, L"gone", log);  // removes itself from its parent when destroyed
    }
    Recorder a2(&a, L"a2", log);
    // Children are visited depth first in creation order: a, then a's children a1 and a2, then b.
    // root itself is a plain Window and logs nothing, and "gone" is no longer among root's
    // children.
    root.apply_theme(true);
    EXPECT_EQ(log, (std::vector<std::wstring>{L"a", L"a1", L"a2", L"b"}));
    for (Window* w : {&root, static_cast<Window*>(&a), static_cast<Window*>(&a1),
                      static_cast<Window*>(&a2), static_cast<Window*>(&b)})
        EXPECT_TRUE(w->is_dark);
    root.apply_theme(false);
    EXPECT_FALSE(a2.is_dark);
}

TEST(WindowOperations, ShowTracksVisibilityAndFontsAreReplaced) {
    Window w(top_level());
    EXPECT_FALSE(w.visible);
    // visible follows show: SW_SHOWNOACTIVATE sets it and SW_HIDE clears it.
    w.show(SW_SHOWNOACTIVATE);
    EXPECT_TRUE(w.visible);
    w.show(SW_HIDE);
    EXPECT_FALSE(w.visible);

    w.set_font(std::wstring(L"Arial"), 8);
    HFONT first = w.hfont;
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(first, sizeof lf, &lf), static_cast<int>(sizeof lf));
    // The point size becomes a negative pixel height for the screen's vertical DPI: 8 points at 96
    // DPI give -MulDiv(8, 96, 72) = -11, as 10.67 rounds to 11.
    EXPECT_EQ(lf.lfHeight, -MulDiv(8, winapp::dpi_y(), 72));
    w.set_font(std::wstring(L"Arial"), 12);
    EXPECT_NE(w.hfont, first);
    EXPECT_EQ(GetObjectW(first, sizeof lf, &lf), 0);  // the first font was deleted
    w.set_window_text(L"title");
    EXPECT_EQ(w.get_window_text(), L"title");
    // A limit of 3 returns two characters, so the count includes the terminating NUL.
    EXPECT_EQ(w.get_window_text(3), L"ti");
}
