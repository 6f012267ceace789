// The pixel budget that decoders and operations check before they allocate.
#include "imaging/checked.h"

#include <atomic>
#include <string>

namespace imaging {
namespace {

// 2^28 pixels (a 16384 x 16384 image, 1 GiB as RGBA): far beyond any photo a desktop viewer
// shows, small enough that a hostile header cannot make us allocate tens of gigabytes.
std::atomic<uint64_t> g_pixel_budget{uint64_t{1} << 28};

}  // namespace

uint64_t pixel_budget() {
    return g_pixel_budget.load(std::memory_order_relaxed);
}

void set_pixel_budget(uint64_t pixels) {
    g_pixel_budget.store(pixels, std::memory_order_relaxed);
}

void check_pixel_budget(int64_t width, int64_t height, bool allow_empty) {
    if (width < 0 || height < 0 || (!allow_empty && (width == 0 || height == 0)))
        throw Error("invalid image size " + std::to_string(width) + " x " + std::to_string(height));
    // Both factors are below 2^63, so compare without multiplying first.
    uint64_t budget = pixel_budget();
    if (width != 0 && static_cast<uint64_t>(height) > budget / static_cast<uint64_t>(width))
        throw Error("image too large: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels exceeds the limit of " + std::to_string(budget) + " pixels");
}

}  // namespace imaging
