// Unsharp mask: Gaussian blur, then the thresholded, scaled difference added back.
#include "imaging/ops/unsharp_mask.h"

#include <cstdlib>

#include "imaging/ops/gaussian_blur.h"
#include "imaging/pool.h"

namespace imaging {

Image unsharp_mask(const Image& image, double radius, int percent, int threshold) {
    require_mode(image, {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::RGBX, Mode::CMYK},
                 "unsharp_mask");
    Image out = gaussian_blur(image, radius);
    const size_t n = image.stride();
    parallel_for_rows(image.height(), static_cast<int64_t>(n) * 2, [&](int y) {
        const uint8_t* __restrict in = image.row(y);
        uint8_t* __restrict o = out.row(y);
        // 64-bit product: percent may be any int.
        for (size_t i = 0; i < n; ++i) {
            const int diff = int{in[i]} - int{o[i]};
            if (std::abs(diff) <= threshold) {
                o[i] = in[i];
                continue;
            }
            const int64_t v = in[i] + int64_t{diff} * percent / 100;
            o[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    });
    return out;
}

}  // namespace imaging
