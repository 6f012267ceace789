#include "core/quick_preview.h"

#include <algorithm>
#include <cmath>

namespace core {

int preview_denominator(Size full, Size room) {
    if (full.width < 1 || full.height < 1 || room.width < 1 || room.height < 1) return 1;
    if (static_cast<long long>(full.width) * full.height < QUICK_PREVIEW_MIN_PIXELS) return 1;
    const double zoom = std::min({1.0, static_cast<double>(room.width) / full.width,
                                  static_cast<double>(room.height) / full.height});
    const double shown_w = std::floor(full.width * zoom), shown_h = std::floor(full.height * zoom);
    for (int d : {8, 4, 2}) {
        const int w = (full.width + d - 1) / d, h = (full.height + d - 1) / d;
        if (w >= shown_w && h >= shown_h) return d;
    }
    return 1;
}

}  // namespace core
