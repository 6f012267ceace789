// Helpers of the image-view tests: a top-level parent window, bitmaps of known size and
// content, and reading back window geometry.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "app/view/image.h"
#include "winapp/window.h"

namespace view_test {

inline const wchar_t* parent_class() {
    static const wchar_t* name = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"VelumoViewTestParent";
        RegisterClassW(&wc);
        return L"VelumoViewTestParent";
    }();
    return name;
}

// A shown top-level window to hold canvases.
class Parent : public winapp::Window {
  public:
    explicit Parent(int width = 640, int height = 480, const wchar_t* title = L"view test")
        : Window(params(width, height, title)) {}

  private:
    static Params params(int width, int height, const wchar_t* title) {
        Params p;
        p.window_class = parent_class();
        p.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        p.left = 20;
        p.top = 20;
        p.width = width;
        p.height = height;
        p.window_title = title;
        return p;
    }
};

// A 24-bit top-down DIB section; `pixel(x, y)` gives each pixel's colour.
template <typename PixelFn>
DisplayBitmap make_bitmap(int width, int height, PixelFn pixel) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    winapp::ScopedBitmap bmp(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp) return {};
    const int stride = (width * 3 + 3) & ~3;
    auto* rows = static_cast<uint8_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = pixel(x, y);
            uint8_t* p = rows + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    return {std::move(bmp), RowOrder::top_down};
}

inline DisplayBitmap make_bitmap(int width, int height, COLORREF color = RGB(200, 120, 40)) {
    return make_bitmap(width, height, [color](int, int) { return color; });
}

// Whether a GDI object still exists.
inline bool gdi_object_alive(HGDIOBJ object) {
    return GetObjectType(object) != 0;
}

// A window's rectangle in its parent's client coordinates.
inline RECT rect_in_parent(HWND hwnd) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// Records the double argument of every emission of one event.
class EventLog {
  public:
    EventLog(winapp::Window& source, int event) : source_(source), event_(event) {
        id_ = source.connect(event, [this](const winapp::EventArgs& args) {
            values.push_back(std::get<double>(args.at(0)));
        });
    }
    ~EventLog() { source_.disconnect(event_, id_); }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    std::vector<double> values;

  private:
    winapp::Window& source_;
    int event_;
    winapp::ListenerId id_ = 0;
};

}  // namespace view_test
