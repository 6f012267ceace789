// Crop: a rectangle of an image, with the area outside the image filled with zeros.
#pragma once

#include "imaging/image.h"

namespace imaging {

// A rectangle in image coordinates: left, top, right, bottom (right and bottom exclusive).
// Fractional edges are allowed where an operation samples between pixels (resize).
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Box&) const = default;
};

// Copies the pixels of `box` into a new image of its size. Each edge is rounded to the nearest
// whole pixel, halves to even (0.5 -> 0, 1.5 -> 2, 2.5 -> 2), the rounding Python image code
// uses, so boxes computed from a zoomed view select the same pixels there and here. A box whose
// rounded right (bottom) edge lies before its left (top) edge gives an empty image. Parts of the
// box outside the image come out as zeros (transparent black). Every mode; the palette and info
// are kept, the format is not. Throws Error for a non-finite edge or a box beyond the pixel
// budget.
Image crop(const Image& image, const Box& box);

}  // namespace imaging
