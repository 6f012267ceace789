// Statistics: value ranges, distinct colours and histograms.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/image.h"

namespace imaging {

struct Extrema {
    double min = 0, max = 0;
    bool operator==(const Extrema&) const = default;
};

// Least and greatest value of each band (for 'P' the indices). Error for an empty image.
std::vector<Extrema> extrema(const Image& image);

struct ColorCount {
    int64_t count = 0;
    Pixel colour;
    bool operator==(const ColorCount&) const = default;
};

// The distinct pixel values with their counts, in ascending order of value (bands compared in
// order), or nullopt when there are more than `max_colors`. Any mode.
std::optional<std::vector<ColorCount>> get_colors(const Image& image, int max_colors = 256);

// The distinct values of one band of an 8-bit image, ascending (for the alpha band of an
// 'RGBA' image, one value means it is uniform).
std::vector<int> distinct_values(const Image& image, int band);

// Pixel counts, 256 bins per band one band after the other, of the pixels where `mask` (a '1'
// or 'L' image of the same size) is not zero, or of all pixels without a mask. 8-bit modes
// count their values ('P' its indices, '1' lands in 0 and 255); 'I;16' bins v >> 8; 'I' and
// 'F' spread 256 equal bins from their least to their greatest counted value.
std::vector<int64_t> histogram(const Image& image, const Image* mask = nullptr);

}  // namespace imaging
