// MyStatic: the canvas's bitmap view. It owns one bitmap and stretches the whole of it over
// its own client area when it paints, so the canvas zooms by resizing this window and scrolls
// by moving it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/view/image.h"
#include "core/geometry.h"
#include "winapp/scoped.h"
#include "winapp/window.h"

// `bitmap` reduced to width x height as the view shows a zoomed-out picture; empty when
// that is not smaller, or the bitmap not a top-down 24-bit section. Any thread.
winapp::ScopedBitmap reduce_display_bitmap(const DisplayBitmap& bitmap, int width, int height);
// Gives `bitmap` its picture reduced to `view` ahead of its first paint, where time is to
// spare; nothing when reduce_display_bitmap makes none. Any thread.
void add_reduced(DisplayBitmap& bitmap, core::Size view);

class MyStatic : public winapp::Window {
  public:
    // A hidden child of `parent`; shown once the canvas has a bitmap for it.
    explicit MyStatic(winapp::Window* parent);

    // The bitmap shown, or none. Borrowers must not keep it beyond the command that borrowed
    // it: the view deletes it when it gets another.
    HBITMAP h_bitmap() const { return bitmap_.get(); }
    RowOrder rows() const { return bitmap_.rows; }
    // The bitmap's own pixel size, read when it was loaded, or the size of the picture a
    // reduced stand-in was loaded for.
    int img_width() const { return img_width_; }
    int img_height() const { return img_height_; }

    // Takes over `bitmap` (the one held is deleted after the next paint) and reads its size,
    // and its reduced picture when it comes with one.
    void load_hbitmap(DisplayBitmap bitmap);
    // Takes over `bitmap`, a reduced picture standing in for one of `width` x `height` pixels
    // until that one replaces it: the view sizes itself for the large picture and stretches
    // the small one over it.
    void load_stand_in(DisplayBitmap bitmap, int width, int height);
    // Takes over `bitmap`, a bitmap of the held one's size, keeping the size read.
    void replace_hbitmap(DisplayBitmap bitmap);
    // Deletes the bitmap and forgets it.
    void clear();

    // Lets `write` overwrite the held bitmap's pixels where they lie (top row first, 3 bytes
    // a pixel in B, G, R order, `stride` bytes a row) and repaints. Previews that change every
    // pixel many times a second use it: no new bitmap of the photo's size each time. False,
    // with nothing called, when the held bitmap is not a top-down 24-bit section.
    bool rewrite_pixels(const std::function<void(uint8_t* bits, size_t stride)>& write);

  private:
    std::optional<LRESULT> _on_WM_PAINT(HWND hwnd, WPARAM wparam, LPARAM lparam);

    // The bitmap reduced to the view's size, made on the first paint after the bitmap or the
    // zoom changed: a halftoning stretch of a large photo on every paint is slow, a copy of
    // the reduced picture is not.
    HBITMAP reduced_for(int width, int height);
    // Lets go of the bitmaps held. Freeing a large section's memory takes milliseconds, which
    // the next picture's first paint should not wait for: the last ones let go are deleted on
    // a timer, which comes after painting.
    void retire_bitmaps();
    std::optional<LRESULT> _on_WM_TIMER(HWND hwnd, WPARAM wparam, LPARAM lparam);

    DisplayBitmap bitmap_;
    int img_width_ = 0;
    int img_height_ = 0;
    // The pixel size of the bitmap held: img_width_ x img_height_ but for a stand-in.
    int bitmap_width_ = 0;
    int bitmap_height_ = 0;
    winapp::ScopedBitmap reduced_;
    int reduced_width_ = 0;
    int reduced_height_ = 0;
    // The reduced bitmap's memory is kept but its picture no longer matches the bitmap.
    bool reduced_stale_ = false;
    // Let go of, waiting for the timer (one generation at most: older ones go at once).
    DisplayBitmap retired_;
    winapp::ScopedBitmap retired_reduced_;
};
