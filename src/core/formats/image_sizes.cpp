// Sizes of multi-size files.
#include "core/formats/image_sizes.h"

#include <algorithm>
#include <limits>

namespace core {
namespace {

bool fits_int(int64_t v) {
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// The integers of one list entry, or an empty vector when it is not a list of 2 or 3 ints.
std::vector<int> int_entry(const imaging::InfoValue& entry) {
    if (!entry.is_list()) return {};
    const imaging::InfoList& list = entry.as_list();
    if (list.size() < 2 || list.size() > 3) return {};
    std::vector<int> out;
    for (const imaging::InfoValue& v : list) {
        if (!v.is_int() || !fits_int(v.as_int())) return {};
        out.push_back(static_cast<int>(v.as_int()));
    }
    return out;
}

}  // namespace

std::vector<Size> sizes_from_info(const imaging::InfoValue& sizes) {
    std::vector<Size> out;
    if (!sizes.is_list()) return out;
    for (const imaging::InfoValue& entry : sizes.as_list()) {
        const std::vector<int> v = int_entry(entry);
        if (!v.empty()) out.push_back({v[0], v[1]});
    }
    return out;
}

std::vector<IcnsSize> icns_sizes_from_info(const imaging::InfoValue& sizes) {
    std::vector<IcnsSize> out;
    if (!sizes.is_list()) return out;
    for (const imaging::InfoValue& entry : sizes.as_list()) {
        const std::vector<int> v = int_entry(entry);
        if (!v.empty()) out.push_back({v[0], v[1], v.size() == 3 ? v[2] : 1});
    }
    return out;
}

std::vector<Size> sort_sizes(std::vector<Size> sizes) {
    std::sort(sizes.begin(), sizes.end(), [](Size a, Size b) {
        return a.width != b.width ? a.width > b.width : a.height > b.height;
    });
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

imaging::InfoValue sizes_to_info(std::span<const Size> sizes) {
    imaging::InfoList list;
    for (Size s : sizes)
        list.push_back(imaging::InfoValue::ints({s.width, s.height}));
    return list;
}

int size_position(std::span<const Size> sizes, Size size) {
    auto it = std::find(sizes.begin(), sizes.end(), size);
    return it == sizes.end() ? 0 : static_cast<int>(it - sizes.begin());
}

}  // namespace core
