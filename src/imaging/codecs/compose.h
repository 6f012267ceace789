// Frame composition shared by the animated formats (APNG, GIF): rectangles pasted onto a
// canvas with or without alpha blending, cleared, saved and restored.
#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace imaging::codec {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// `src` as 'RGBA': palette and grey images honour an integer `transparency` info entry, RGB
// a (r, g, b) one; 'I;16' keeps its high byte. Other modes are refused.
Image to_rgba(const Image& src);

// Copies `src` (same mode as `canvas`) onto the canvas at (x, y), clipped to the canvas. With
// `blend` (RGBA only) the source is composited over the canvas; otherwise it replaces it.
void paste(Image& canvas, const Image& src, int x, int y, bool blend);

// Fills a rectangle (clipped) with one pixel value of the canvas's pixel size.
void fill_rect(Image& canvas, Rect rect, const uint8_t* pixel);

// Copies a rectangle (clipped) out of the canvas, and back.
Image crop_rect(const Image& canvas, Rect rect);
void restore_rect(Image& canvas, const Image& saved, Rect rect);

// Intersection of `rect` with the canvas area (width or height 0 when it is outside).
Rect clip_rect(const Image& canvas, Rect rect);

}  // namespace imaging::codec
