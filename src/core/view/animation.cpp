// Playback interval and frame stepping.
#include "core/view/animation.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace core {

int animation_interval(const imaging::Image& img) {
    const imaging::InfoValue* d = img.info_get("duration");
    if (!d || !d->is_number()) return DEFAULT_FRAME_DURATION_MS;
    const double ms = std::trunc(d->as_double());
    if (!(ms >= 1)) return DEFAULT_FRAME_DURATION_MS;
    if (ms >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(ms);
}

int skip_frames_target(int current, int n, int count) {
    if (count <= 0) return 0;
    const int64_t t = (int64_t{current} + n) % count;
    return static_cast<int>(t < 0 ? t + count : t);
}

}  // namespace core
