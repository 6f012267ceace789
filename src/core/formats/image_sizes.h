// The sizes of multi-size files (icons): reading the `sizes` info entry, the descending order
// the size menu and ICO saving use, and where the size on show is in it.
#pragma once

#include <span>
#include <vector>

#include "core/geometry.h"
#include "imaging/info.h"

namespace core {

// One variant of an ICNS file: pixel size and scale (2 for the "@2x" variants).
struct IcnsSize {
    int width = 0;
    int height = 0;
    int scale = 1;
    bool operator==(const IcnsSize&) const = default;
};

// The (width, height) pairs of a `sizes` entry (a list of integer lists); entries of another
// form are skipped.
std::vector<Size> sizes_from_info(const imaging::InfoValue& sizes);
// The (width, height, scale) triples of an ICNS `sizes` entry, in list order; a pair counts as
// scale 1.
std::vector<IcnsSize> icns_sizes_from_info(const imaging::InfoValue& sizes);

// Descending by width, then by height, without repeats: the `sizes_sorted` order.
std::vector<Size> sort_sizes(std::vector<Size> sizes);
// As an info value: a list of (width, height) lists.
imaging::InfoValue sizes_to_info(std::span<const Size> sizes);

// Position of `size` in `sizes`; 0 when it is not there, so the status text still names a
// real entry.
int size_position(std::span<const Size> sizes, Size size);

}  // namespace core
