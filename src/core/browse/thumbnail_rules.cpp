// Thumbnails: their size, embedded thumbnails, JPEG reductions and the order of making them.
#include "core/browse/thumbnail_rules.h"

#include <algorithm>
#include <cstdint>

namespace core {

Size thumbnail_size(Size picture, Size box) {
    if (picture.width <= 0 || picture.height <= 0 || box.width <= 0 || box.height <= 0) return {};
    if (picture.width <= box.width && picture.height <= box.height) return picture;
    const int64_t w = picture.width, h = picture.height;
    // The side that meets the box first decides; the other is rounded to the nearest pixel.
    if (w * box.height >= h * box.width) {
        const int64_t height = (h * box.width + w / 2) / w;
        return {box.width, static_cast<int>(std::max<int64_t>(1, height))};
    }
    const int64_t width = (w * box.height + h / 2) / h;
    return {static_cast<int>(std::max<int64_t>(1, width)), box.height};
}

bool embedded_thumbnail_fits(Size thumbnail, Size picture, Size box) {
    if (thumbnail.width <= 0 || thumbnail.height <= 0) return false;
    const Size wanted = thumbnail_size(picture, box);
    if (wanted.width == 0 || thumbnail.width < wanted.width || thumbnail.height < wanted.height)
        return false;
    const int64_t a = int64_t{thumbnail.width} * picture.height;
    const int64_t b = int64_t{thumbnail.height} * picture.width;
    return std::max(a, b) - std::min(a, b) <= std::max(a, b) / 50;
}

int thumbnail_denominator(Size picture, Size box) {
    const Size wanted = thumbnail_size(picture, box);
    if (wanted.width == 0) return 1;
    for (int d : {8, 4, 2}) {
        const int w = (picture.width + d - 1) / d;
        const int h = (picture.height + d - 1) / d;
        if (w >= wanted.width && h >= wanted.height) return d;
    }
    return 1;
}

std::vector<size_t> thumbnail_order(size_t count, size_t first, size_t end) {
    end = std::min(end, count);
    first = std::min(first, end);
    std::vector<size_t> order;
    order.reserve(count);
    for (size_t i = first; i < end; ++i)
        order.push_back(i);
    size_t right = end, left = first;
    while (right < count || left > 0) {
        if (right < count) order.push_back(right++);
        if (left > 0) order.push_back(--left);
    }
    return order;
}

}  // namespace core
