// Driving a modal dialog from a test: a script of steps run by a thread timer while the
// dialog's (and any message box's) modal loop runs, and small helpers that act on controls
// as the user would.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace dialog_test {

// Runs its steps in order, one per timer tick (every 20 ms), inside whatever modal loop runs
// on this thread. A step returns false when it cannot act yet (its window is not up) and is
// retried at the next tick. A step may open a nested modal loop (a message box): the following
// steps then run inside it. A script that has not got its dialogs closed after 20 seconds
// fails the test and cancels them, so that a wrong expectation cannot hang the test run.
class Script {
  public:
    using Step = std::function<bool()>;
    explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {
        current() = this;
        timer_ = SetTimer(nullptr, 0, 20, &Script::tick);
    }
    ~Script() {
        KillTimer(nullptr, timer_);
        current() = nullptr;
    }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    bool finished() const { return next_ >= steps_.size(); }

  private:
    static Script*& current() {
        static Script* script = nullptr;
        return script;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        Script* s = current();
        if (!s) return;
        if (GetTickCount() - s->start_ > 20000) {
            if (!s->timed_out_) ADD_FAILURE() << "dialog script stuck at step " << s->next_;
            s->timed_out_ = true;
            cancel_thread_dialogs();
            return;
        }
        if (s->finished()) return;
        const size_t i = s->next_++;
        if (!s->steps_[i]()) s->next_ = i;
    }

    static void cancel_thread_dialogs() {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND hwnd, LPARAM) -> BOOL {
                wchar_t cls[16] = {};
                GetClassNameW(hwnd, cls, 16);
                if (std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd))
                    PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
                return TRUE;
            },
            0);
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    DWORD start_ = GetTickCount();
    bool timed_out_ = false;
    UINT_PTR timer_ = 0;
};

// The visible dialog-class window of this thread with this caption (message boxes included).
inline HWND find_dialog(const std::wstring& caption) {
    struct Search {
        const std::wstring* caption;
        HWND found;
    } search{&caption, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM lparam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lparam);
            wchar_t cls[16] = {};
            wchar_t text[128] = {};
            GetClassNameW(hwnd, cls, 16);
            GetWindowTextW(hwnd, text, 128);
            if (std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd) && *s->caption == text) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A step that waits for the dialog `caption` and stores its handle in `dialog`.
inline Script::Step wait_for(const std::wstring& caption, HWND& dialog) {
    return [&dialog, caption] {
        dialog = find_dialog(caption);
        return dialog != nullptr;
    };
}

// A step that waits for the dialog `caption` and acts on it.
inline Script::Step on(const std::wstring& caption, std::function<void(HWND)> action) {
    return [caption, action = std::move(action)] {
        HWND dialog = find_dialog(caption);
        if (!dialog) return false;
        action(dialog);
        return true;
    };
}

// For the screenshot demos: runs `open`, which shows the dialog `caption`; once it is up, calls
// `prepare` on it, prints "SHOWING <name>" for the script that takes the screenshots, and cancels
// it after `ms`.
inline void hold(const std::function<void()>& open, const std::wstring& caption,
                 const std::string& name, DWORD ms, const std::function<void(HWND)>& prepare = {}) {
    DWORD shown = 0;
    Script script({[&] {
        HWND dialog = find_dialog(caption);
        if (!dialog) return false;
        if (!shown) {
            if (prepare) prepare(dialog);
            shown = GetTickCount();
            std::printf("SHOWING %s\n", name.c_str());
            std::fflush(stdout);
        }
        if (GetTickCount() - shown < ms) return false;
        SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        return true;
    }});
    open();
}

// How long a screenshot demo holds each dialog: VELUMO_SCREENSHOT_SECONDS, else 3 s.
inline DWORD demo_hold_ms() {
    const char* seconds = std::getenv("VELUMO_SCREENSHOT_SECONDS");
    return seconds ? static_cast<DWORD>(std::atoi(seconds) * 1000) : 3000;
}

// A click on a button (push button, radio button, check box) of the dialog.
inline void click(HWND dialog, int id) {
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Replaces an edit's text as typing would: focus, everything selected, then one character at a
// time, each with its change notification (characters the edit refuses are dropped).
inline void type(HWND dialog, int id, const std::wstring& text) {
    HWND edit = GetDlgItem(dialog, id);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_CLEAR, 0, 0);
    for (wchar_t c : text)
        SendMessageW(edit, WM_CHAR, c, 0);
}

// Puts text into an edit at once, past its character filter (as pasting can).
inline void set_text(HWND dialog, int id, const std::wstring& text) {
    SetDlgItemTextW(dialog, id, text.c_str());
}

// Moves a slider (trackbar) to `pos` as dragging its thumb does: the position, then the
// notification to the dialog.
inline void slide(HWND dialog, int id, int pos) {
    HWND slider = GetDlgItem(dialog, id);
    SendMessageW(slider, TBM_SETPOS, TRUE, pos);
    SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, pos),
                 reinterpret_cast<LPARAM>(slider));
}

inline int slider_position(HWND dialog, int id) {
    return static_cast<int>(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0));
}

// One press of a key on a control that has the focus (the arrow keys of a slider).
inline void press(HWND dialog, int id, UINT key) {
    HWND control = GetDlgItem(dialog, id);
    SetFocus(control);
    SendMessageW(control, WM_KEYDOWN, key, 0);
    SendMessageW(control, WM_KEYUP, key, 0);
}

inline std::wstring text(HWND dialog, int id) {
    wchar_t buffer[256] = {};
    GetDlgItemTextW(dialog, id, buffer, 256);
    return buffer;
}

inline bool checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

inline bool enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

}  // namespace dialog_test
