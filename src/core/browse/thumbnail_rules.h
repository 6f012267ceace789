// Thumbnails of a folder's pictures: the size one gets, whether a JPEG's embedded EXIF
// thumbnail is good enough to stand for the picture, the reduction a JPEG is decoded at, and
// the order in which a strip's thumbnails are worth making (the visible ones first).
#pragma once

#include <cstddef>
#include <vector>

#include "core/geometry.h"

namespace core {

// The box every thumbnail fits in (4:3, as most photos are): made and cached at this size.
inline constexpr Size THUMBNAIL_BOX{120, 90};

// `picture` fitted in `box`, its sides in proportion, never enlarged; at least 1 x 1 for any
// picture that has pixels, 0 x 0 for one that has none.
Size thumbnail_size(Size picture, Size box = THUMBNAIL_BOX);

// Whether an embedded thumbnail of `thumbnail` size can stand for a picture of `picture` size:
// it covers the picture's thumbnail in `box` on both sides (it is reduced, never enlarged), and
// it has the picture's proportions within 2% (a camera's 160 x 120 thumbnail of a 16:9 photo
// holds black bars, or a cropped or rotated photo kept its old thumbnail).
bool embedded_thumbnail_fits(Size thumbnail, Size picture, Size box = THUMBNAIL_BOX);

// The reduction (1, 2, 4 or 8) at which a JPEG of `picture` size decodes smallest while its
// sides, rounded up as the decoder rounds them, still cover its thumbnail in `box`.
int thumbnail_denominator(Size picture, Size box = THUMBNAIL_BOX);

// The order in which to make the thumbnails of `count` pictures when [`first`, `end`) are in
// view: those in view from left to right, then the others by their distance from the view, the
// next one to the right before the one as far to the left (the likelier direction). Every
// index once; a range beyond `count` is cut to it.
std::vector<size_t> thumbnail_order(size_t count, size_t first, size_t end);

}  // namespace core
