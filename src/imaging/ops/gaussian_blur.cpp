// Gaussian blur: three extended box rounds of matching variance.
#include "imaging/ops/gaussian_blur.h"

#include <cmath>

#include "imaging/ops/box_blur.h"

namespace imaging {

float gaussian_box_radius(float sigma, int passes) {
    // Single precision, as the common implementations compute it.
    const float sigma2 = sigma * sigma / static_cast<float>(passes);
    const float L = std::sqrt(12.0f * sigma2 + 1.0f);    // box length, eq. 7
    const float l = std::floor((L - 1.0f) / 2.0f);       // integer radius, eq. 11
    float a = (2 * l + 1) * (l * (l + 1) - 3 * sigma2);  // fractional part, eq. 14
    a /= 6 * (sigma2 - (l + 1) * (l + 1));
    return l + a;
}

Image gaussian_blur(const Image& image, double radius) {
    if (!std::isfinite(radius) || radius < 0)
        throw Error("gaussian_blur: radius must be 0 or more");
    constexpr int PASSES = 3;
    return box_blur(image, gaussian_box_radius(static_cast<float>(radius), PASSES), PASSES);
}

}  // namespace imaging
