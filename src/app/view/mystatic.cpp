// MyStatic: window class, bitmap ownership and the stretching paint.
#include "app/view/mystatic.h"

#include <cstdlib>
#include <utility>

#include "core/view/display_bitmap.h"

namespace {

constexpr wchar_t CLASS_NAME[] = L"MyStatic";

winapp::Window::Params window_params(winapp::Window* parent) {
    winapp::Window::Params p;
    p.window_class = CLASS_NAME;
    p.style = WS_CHILD;
    p.parent_window = parent;
    p.hinstance = GetModuleHandleW(nullptr);
    return p;
}

constexpr UINT_PTR RETIRE_TIMER_ID = 1;

}  // namespace

MyStatic::MyStatic(winapp::Window* parent) : Window(window_params(parent), OwnClass{}) {
    // Double-clicks on the picture reach it (the main window toggles fit and 100 %).
    register_own_class(CLASS_NAME, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), CS_DBLCLKS);
    create(window_params(parent));
    register_message_method(WM_PAINT, this, &MyStatic::_on_WM_PAINT);
    register_message_method(WM_TIMER, this, &MyStatic::_on_WM_TIMER);
}

void MyStatic::retire_bitmaps() {
    if (!bitmap_ && !reduced_) return;
    retired_ = std::move(bitmap_);
    retired_reduced_ = std::move(reduced_);
    bitmap_ = {};
    reduced_ = {};
    SetTimer(hwnd, RETIRE_TIMER_ID, USER_TIMER_MINIMUM, nullptr);
}

std::optional<LRESULT> MyStatic::_on_WM_TIMER(HWND h, WPARAM id, LPARAM) {
    if (id != RETIRE_TIMER_ID) return std::nullopt;
    KillTimer(h, RETIRE_TIMER_ID);
    retired_ = {};
    retired_reduced_ = {};
    return 0;
}

void MyStatic::load_hbitmap(DisplayBitmap bitmap) {
    retire_bitmaps();
    reduced_ = std::move(bitmap.reduced);
    reduced_width_ = bitmap.reduced_width;
    reduced_height_ = bitmap.reduced_height;
    reduced_stale_ = false;
    bitmap_ = std::move(bitmap);
    BITMAP info{};
    if (bitmap_ && GetObjectW(bitmap_.get(), sizeof info, &info)) {
        img_width_ = info.bmWidth;
        // A top-down bitmap reports a negative height on some systems.
        img_height_ = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    } else {
        img_width_ = 0;
        img_height_ = 0;
    }
    bitmap_width_ = img_width_;
    bitmap_height_ = img_height_;
}

void MyStatic::load_stand_in(DisplayBitmap bitmap, int width, int height) {
    load_hbitmap(std::move(bitmap));
    img_width_ = width;
    img_height_ = height;
}

void MyStatic::replace_hbitmap(DisplayBitmap bitmap) {
    retire_bitmaps();
    bitmap_ = std::move(bitmap);
    // Of the size read at the last load; for a stand-in that is the picture it stood for.
    bitmap_width_ = img_width_;
    bitmap_height_ = img_height_;
}

void MyStatic::clear() {
    reduced_.reset();
    bitmap_ = {};
}

namespace {

// The memory of a 24-bit section whose top row comes first, as the program's display bitmaps
// are; nullptr for anything else, which is stretched as it is.
const DIBSECTION* top_down_section(const DisplayBitmap& bitmap, DIBSECTION& ds) {
    if (!bitmap || bitmap.rows != RowOrder::top_down ||
        GetObjectW(bitmap.get(), sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits ||
        ds.dsBm.bmBitsPixel != 24)
        return nullptr;
    return &ds;
}

void shrink_into(const DIBSECTION& from, int width, int height, const DIBSECTION& to) {
    core::shrink_display_rows(static_cast<const uint8_t*>(from.dsBm.bmBits), from.dsBm.bmWidth,
                              std::abs(from.dsBm.bmHeight),
                              static_cast<size_t>(from.dsBm.bmWidthBytes),
                              static_cast<uint8_t*>(to.dsBm.bmBits), width, height,
                              static_cast<size_t>(to.dsBm.bmWidthBytes));
}

}  // namespace

winapp::ScopedBitmap reduce_display_bitmap(const DisplayBitmap& bitmap, int width, int height) {
    DIBSECTION ds{};
    if (!top_down_section(bitmap, ds)) return {};
    const int img_width = ds.dsBm.bmWidth;
    const int img_height = std::abs(ds.dsBm.bmHeight);
    if (width < 1 || height < 1 || width > img_width || height > img_height ||
        (width == img_width && height == img_height))
        return {};
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    winapp::ScopedBitmap reduced(
        CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    DIBSECTION target{};
    if (!reduced || !bits || GetObjectW(reduced.get(), sizeof target, &target) != sizeof target)
        return {};
    GdiFlush();
    shrink_into(ds, width, height, target);
    return reduced;
}

void add_reduced(DisplayBitmap& bitmap, core::Size view) {
    bitmap.reduced = reduce_display_bitmap(bitmap, view.width, view.height);
    if (!bitmap.reduced) return;
    bitmap.reduced_width = view.width;
    bitmap.reduced_height = view.height;
}

bool MyStatic::rewrite_pixels(const std::function<void(uint8_t* bits, size_t stride)>& write) {
    DIBSECTION ds{};
    if (!top_down_section(bitmap_, ds) || ds.dsBm.bmWidth != img_width_ ||
        std::abs(ds.dsBm.bmHeight) != img_height_)
        return false;
    GdiFlush();
    write(static_cast<uint8_t*>(ds.dsBm.bmBits), static_cast<size_t>(ds.dsBm.bmWidthBytes));
    reduced_stale_ = true;
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
}

HBITMAP MyStatic::reduced_for(int width, int height) {
    if (width < 1 || height < 1 || width > bitmap_width_ || height > bitmap_height_ ||
        (width == bitmap_width_ && height == bitmap_height_))
        return nullptr;
    if (reduced_ && reduced_width_ == width && reduced_height_ == height) {
        if (reduced_stale_) {
            // The bitmap's pixels were rewritten: reduce them again into the same memory.
            DIBSECTION from{}, to{};
            if (!top_down_section(bitmap_, from) ||
                GetObjectW(reduced_.get(), sizeof to, &to) != sizeof to)
                return nullptr;
            GdiFlush();
            shrink_into(from, width, height, to);
            reduced_stale_ = false;
        }
        return reduced_.get();
    }
    reduced_ = reduce_display_bitmap(bitmap_, width, height);
    reduced_stale_ = false;
    if (!reduced_) return nullptr;
    reduced_width_ = width;
    reduced_height_ = height;
    return reduced_.get();
}

std::optional<LRESULT> MyStatic::_on_WM_PAINT(HWND h, WPARAM, LPARAM) {
    // Without a bitmap the class's black background is all there is to paint.
    if (!bitmap_) return std::nullopt;
    winapp::ScopedPaint paint(h);
    RECT view{};
    GetClientRect(h, &view);
    if (HBITMAP reduced = reduced_for(view.right, view.bottom)) {
        winapp::ScopedMemoryDC source(paint.dc());
        winapp::ScopedSelect selected(source.get(), reduced);
        BitBlt(paint.dc(), 0, 0, view.right, view.bottom, source.get(), 0, 0, SRCCOPY);
        return 0;
    }
    winapp::ScopedMemoryDC source(paint.dc());
    winapp::ScopedSelect selected(source.get(), bitmap_.get());
    SetStretchBltMode(paint.dc(), HALFTONE);
    // HALFTONE needs the brush origin set afterwards, or the colours come out shifted.
    SetBrushOrgEx(paint.dc(), 0, 0, nullptr);
    RECT client{};
    GetClientRect(h, &client);
    // The view is as large as the zoomed image, so this stretch is the zoom.
    StretchBlt(paint.dc(), 0, 0, client.right, client.bottom, source.get(), 0, 0, bitmap_width_,
               bitmap_height_, SRCCOPY);
    return 0;
}
