// Drawing of filled and outlined shapes into an image, in place, without anti-aliasing.
//
// Coordinates are pixel indices: a box's corners are both inside the shape, so the box
// (0, 0, 9, 9) covers 10 x 10 pixels. Shapes may lie partly or wholly outside the image; what
// falls outside is clipped. The colour is a pixel value of the image's mode: a palette index
// (and alpha) for 'P' and 'PA', 0 or non-zero for '1'; any mode can be drawn on. Widths below 1
// and points that are not finite draw nothing.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/image.h"

namespace imaging {

// Corners in any order.
struct ShapeBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PointF {
    double x = 0, y = 0;
};

// Which parts of a self-intersecting polygon are inside: even-odd alternates at every edge
// crossed, non-zero counts the edges' directions.
enum class FillRule : uint8_t { EvenOdd, NonZero };

void fill_rectangle(Image& image, const ShapeBox& box, const Pixel& colour);
// The outline `width` pixels wide, inside the box.
void draw_rectangle(Image& image, const ShapeBox& box, const Pixel& colour, int width = 1);

// The ellipse inscribed in the box: the pixels whose centres lie inside it. Symmetric about
// both axes of the box. A box side beyond 2^30 pixels is an Error.
void fill_ellipse(Image& image, const ShapeBox& box, const Pixel& colour);
// The outline `width` pixels wide, inside the box.
void draw_ellipse(Image& image, const ShapeBox& box, const Pixel& colour, int width = 1);

// A line from one pixel centre to another, both ends included. Width 1 steps one pixel along
// the longer axis; a wider line is the rectangle `width` pixels across, around the segment.
void draw_line(Image& image, PointF from, PointF to, const Pixel& colour, int width = 1);

// The polygon's inside by the given rule, and its edges (so that the pixels of the vertices and
// edges belong to it, as an outline drawn in the same colour would cover them).
void fill_polygon(Image& image, std::span<const PointF> points, const Pixel& colour,
                  FillRule rule = FillRule::EvenOdd);
// The closed outline of one-pixel lines.
void draw_polygon(Image& image, std::span<const PointF> points, const Pixel& colour);

}  // namespace imaging
