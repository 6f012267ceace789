// Points, sizes and rectangles in pixels, shared by the window-fitting, canvas and selection
// arithmetic. A rectangle is always its top-left corner plus its size, never two corners.
#pragma once

namespace core {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // Exclusive right and bottom edges, as a Windows RECT has them.
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool operator==(const Rect&) const = default;

    // From a left, top, right, bottom quadruple (a Windows RECT).
    static Rect from_edges(int left, int top, int right, int bottom) {
        return {left, top, right - left, bottom - top};
    }
};

}  // namespace core
