// Statistics: value ranges, distinct colours and histograms.
#include "imaging/ops/stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "imaging/ops/point_internal.h"

namespace imaging {
namespace {

bool is_deep(Mode m) {
    return m == Mode::I || m == Mode::F || m == Mode::I16;
}

double deep_value(const uint8_t* p, Mode mode) {
    if (mode == Mode::I16) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    if (mode == Mode::I) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

void check_mask(const Image& image, const Image* mask) {
    if (!mask) return;
    if (mask->mode() != Mode::One && mask->mode() != Mode::L)
        throw ModeError("histogram: mask must be a 1 or L image, not " +
                        std::string(mask->mode_name()));
    if (mask->width() != image.width() || mask->height() != image.height())
        throw Error("histogram: mask differs in size from the image");
}

}  // namespace

std::vector<Extrema> extrema(const Image& image) {
    require_pixels(image, "extrema");
    const int bands = image.bands(), step = image.pixel_size();
    if (is_deep(image.mode())) {
        double lo = deep_value(image.row(0), image.mode()), hi = lo;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const double v =
                    deep_value(image.row(y) + static_cast<size_t>(x) * step, image.mode());
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        return {{lo, hi}};
    }
    std::vector<uint8_t> lo(bands, 255), hi(bands, 0);
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x, p += step)
            for (int b = 0; b < bands; ++b) {
                lo[b] = std::min(lo[b], p[b]);
                hi[b] = std::max(hi[b], p[b]);
            }
    }
    std::vector<Extrema> out(bands);
    for (int b = 0; b < bands; ++b)
        out[b] = {double(lo[b]), double(hi[b])};
    return out;
}

std::optional<std::vector<ColorCount>> get_colors(const Image& image, int max_colors) {
    const int step = image.pixel_size();
    // Pixels are compared by their stored bytes (up to 4), which also covers 'I' and 'F'.
    std::unordered_map<uint32_t, int64_t> counts;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* p = image.row(y);
        uint32_t last_key = 0;
        int64_t* last = nullptr;
        for (int x = 0; x < image.width(); ++x, p += step) {
            uint32_t key = 0;
            std::memcpy(&key, p, static_cast<size_t>(step));
            if (last && key == last_key) {
                ++*last;
                continue;
            }
            auto [it, added] = counts.try_emplace(key, 0);
            if (added && static_cast<int64_t>(counts.size()) > max_colors) return std::nullopt;
            ++it->second;
            last_key = key;
            last = &it->second;
        }
    }
    std::vector<ColorCount> out;
    out.reserve(counts.size());
    for (auto [key, count] : counts) {
        uint8_t bytes[4] = {};
        std::memcpy(bytes, &key, static_cast<size_t>(step));
        ColorCount c;
        c.count = count;
        c.colour.bands = image.bands();
        if (is_deep(image.mode()))
            c.colour.v[0] = deep_value(bytes, image.mode());
        else
            for (int b = 0; b < image.bands(); ++b)
                c.colour.v[b] = bytes[b];
        out.push_back(c);
    }
    std::sort(out.begin(), out.end(),
              [](const ColorCount& a, const ColorCount& b) { return a.colour.v < b.colour.v; });
    return out;
}

std::vector<int> distinct_values(const Image& image, int band) {
    if (is_deep(image.mode()))
        throw ModeError("distinct values: mode " + std::string(image.mode_name()) +
                        " not supported");
    if (band < 0 || band >= image.bands())
        throw Error("distinct values: band " + std::to_string(band) + " outside mode " +
                    std::string(image.mode_name()));
    bool seen[256] = {};
    const int step = image.pixel_size();
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* p = image.row(y) + band;
        for (int x = 0; x < image.width(); ++x)
            seen[p[step * x]] = true;
    }
    std::vector<int> out;
    for (int v = 0; v < 256; ++v)
        if (seen[v]) out.push_back(v);
    return out;
}

std::vector<int64_t> histogram(const Image& image, const Image* mask) {
    check_mask(image, mask);
    const int bands = image.bands(), step = image.pixel_size();
    const int width = image.width();
    std::vector<int64_t> out(static_cast<size_t>(256) * bands, 0);
    auto counted = [&](int x, int y) { return !mask || mask->row(y)[x] != 0; };
    if (image.mode() == Mode::I || image.mode() == Mode::F) {
        // 256 equal bins over the counted range; a NaN counts nowhere.
        double lo = INFINITY, hi = -INFINITY;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < width; ++x)
                if (counted(x, y)) {
                    const double v =
                        deep_value(image.row(y) + 4 * static_cast<size_t>(x), image.mode());
                    if (v < lo) lo = v;
                    if (v > hi) hi = v;
                }
        if (!(lo <= hi)) return out;
        const double scale = hi > lo ? 256.0 / (hi - lo) : 0.0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < width; ++x)
                if (counted(x, y)) {
                    const double v =
                        deep_value(image.row(y) + 4 * static_cast<size_t>(x), image.mode());
                    if (!(v >= lo && v <= hi)) continue;
                    ++out[std::min(255, static_cast<int>((v - lo) * scale))];
                }
        return out;
    }
    if (!mask && image.mode() != Mode::I16) {
        auto add = [&](int b, int v, uint64_t n) { out[256 * b + v] += static_cast<int64_t>(n); };
        switch (step) {
            case 1:
                detail::count_samples<1>(image, add);
                break;
            case 2:
                detail::count_samples<2>(image, add);
                break;
            case 3:
                detail::count_samples<3>(image, add);
                break;
            default:
                detail::count_samples<4>(image, add);
                break;
        }
        return out;
    }
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* __restrict p = image.row(y);
        const uint8_t* m = mask ? mask->row(y) : nullptr;
        if (image.mode() == Mode::I16) {
            for (int x = 0; x < width; ++x)
                if (!m || m[x]) {
                    uint16_t v;
                    std::memcpy(&v, p + 2 * x, 2);
                    ++out[v >> 8];
                }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            if (m && !m[x]) continue;
            for (int b = 0; b < bands; ++b)
                ++out[256 * b + p[step * x + b]];
        }
    }
    return out;
}

}  // namespace imaging
