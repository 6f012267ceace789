// Automatic contrast from per-band histograms.
#include "imaging/ops/autocontrast.h"

#include <array>
#include <cmath>
#include <vector>

#include "imaging/ops/point.h"
#include "imaging/ops/point_internal.h"

namespace imaging {
namespace {

using Histogram = std::array<uint64_t, 256>;

// Removes `percent` of all counted pixels from one end of the histogram, emptying whole bins
// first and taking the remainder from the next.
template <class Order>
void cut_end(Histogram& h, uint64_t total, double percent, Order order) {
    auto cut = static_cast<uint64_t>(std::floor(static_cast<double>(total) * percent / 100.0));
    for (int i = 0; i < 256 && cut > 0; ++i) {
        uint64_t& bin = h[order(i)];
        const uint64_t take = bin < cut ? bin : cut;
        bin -= take;
        cut -= take;
    }
}

Lut stretch_table(Histogram h, const Cutoff& cutoff, std::optional<int> ignore) {
    if (ignore && *ignore >= 0 && *ignore < 256) h[*ignore] = 0;
    if (cutoff.low > 0 || cutoff.high > 0) {
        uint64_t total = 0;
        for (uint64_t c : h)
            total += c;
        cut_end(h, total, cutoff.low, [](int i) { return i; });
        cut_end(h, total, cutoff.high, [](int i) { return 255 - i; });
    }
    int lo = 0;
    while (lo < 256 && h[lo] == 0)
        ++lo;
    int hi = 255;
    while (hi >= 0 && h[hi] == 0)
        --hi;
    if (hi <= lo) return identity_lut();
    // Integer arithmetic, truncating: the measured ends land exactly on 0 and 255 (point()
    // clamps the values beyond them).
    Lut t;
    for (int v = 0; v < 256; ++v)
        t[v] = v <= lo ? 0 : (v - lo) * 255 / (hi - lo);
    return t;
}

Histogram grey_histogram(const Image& image, const Image* mask) {
    Histogram h{};
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* p = image.row(y);
        const uint8_t* m = mask ? mask->row(y) : nullptr;
        for (int x = 0; x < w; ++x, p += 3)
            if (!m || m[x]) ++h[detail::grey_of(p[0], p[1], p[2])];
    }
    return h;
}

}  // namespace

Image autocontrast(const Image& image, Cutoff cutoff, std::optional<int> ignore, bool preserve_tone,
                   const Image* mask) {
    require_mode(image, {Mode::L, Mode::RGB}, "autocontrast");
    if (!(cutoff.low >= 0 && cutoff.low <= 100 && cutoff.high >= 0 && cutoff.high <= 100))
        throw Error("autocontrast: cutoff must be 0 to 100 percent");
    if (mask) {
        require_mode(*mask, {Mode::One, Mode::L}, "autocontrast mask");
        if (mask->width() != image.width() || mask->height() != image.height())
            throw Error("autocontrast: mask size differs from the image");
    }
    if (preserve_tone && image.mode() == Mode::RGB)
        return point(image, stretch_table(grey_histogram(image, mask), cutoff, ignore));

    const auto hist = detail::band_histograms(image, mask);
    std::vector<Lut> tables;
    for (int b = 0; b < image.bands(); ++b)
        tables.push_back(stretch_table(hist[b], cutoff, ignore));
    return point(image, std::span<const Lut>(tables));
}

}  // namespace imaging
