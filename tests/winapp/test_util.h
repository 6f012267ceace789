// Helpers of the window tests: pumping messages, acting inside modal loops, pixels.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace winapp_test {

// Dispatches the thread's pending messages, up to `ms` milliseconds or until `done`.
inline void pump(DWORD ms, const std::function<bool()>& done = {}) {
    DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < ms) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done && done()) return;
        Sleep(5);
    }
}

// Runs `action` from a thread timer while a modal loop (dialog, message box, menu) runs on
// this thread. The action returns true when it is done; it is retried every 50 ms until then.
class ModalDriver {
  public:
    explicit ModalDriver(std::function<bool()> action) {
        current() = std::move(action);
        timer_ = SetTimer(nullptr, 0, 50, &ModalDriver::tick);
    }
    ~ModalDriver() {
        KillTimer(nullptr, timer_);
        current() = nullptr;
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

  private:
    static std::function<bool()>& current() {
        static std::function<bool()> action;
        return action;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        if (current() && current()()) current() = nullptr;
    }
    UINT_PTR timer_ = 0;
};

// The visible dialog-class window of this thread, if any.
inline HWND find_thread_dialog() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM lparam) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(hwnd, cls, 16);
            if (std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd)) {
                *reinterpret_cast<HWND*>(lparam) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A 32-bit memory bitmap to draw on and read pixels back from.
class MemoryCanvas {
  public:
    MemoryCanvas(int width, int height, COLORREF fill = RGB(255, 0, 255)) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        RECT rc{0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(dc_, &rc, brush);
        DeleteObject(brush);
    }
    ~MemoryCanvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;
    HDC dc() const { return dc_; }
    COLORREF pixel(int x, int y) const { return GetPixel(dc_, x, y); }

  private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

}  // namespace winapp_test
