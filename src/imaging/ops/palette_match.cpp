// Nearest palette colours, and mapping an RGB picture onto a palette with or without dithering.
#include "imaging/ops/palette_match.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "imaging/checked.h"
#include "imaging/pool.h"

namespace imaging {

PaletteMatcher::PaletteMatcher(const Palette& palette) : size_(palette.size()) {
    if (size_ < 1 || size_ > 256) throw Error("palette must have 1 to 256 RGB entries");
    for (int i = 0; i < 256; ++i) {
        // Slots past the palette repeat entry 0: never a candidate, never a tighter bound.
        const int e = i < size_ ? i : 0;
        red_[i] = palette.rgb[3 * e];
        green_[i] = palette.rgb[3 * e + 1];
        blue_[i] = palette.rgb[3 * e + 2];
        duplicate_[i] = i >= size_;
        for (int j = 0; j < i && !duplicate_[i]; ++j)
            duplicate_[i] = red_[j] == red_[i] && green_[j] == green_[i] && blue_[j] == blue_[i];
    }
    counts_.assign(32 * 32 * 32, 0);
    offsets_.assign(32 * 32 * 32, 0);
}

unsigned PaletteMatcher::fill_cell(unsigned cell) {
    // For each entry: the least and the greatest distance to any colour of the cell. An entry
    // can be nearest somewhere in the cell only if its least distance does not exceed the
    // smallest greatest distance. Floats hold these sums exactly (below 2^24) and let the
    // fixed-length loop vectorise with plain SSE2.
    const float lr = static_cast<float>((cell >> 10u) << 3);
    const float lg = static_cast<float>(((cell >> 5u) & 31u) << 3);
    const float lb = static_cast<float>((cell & 31u) << 3);
    const float hr = lr + 7, hg = lg + 7, hb = lb + 7;
    alignas(16) float least[256];
    alignas(16) float greatest[256];
    for (int i = 0; i < 256; ++i) {
        const float r = static_cast<float>(red_[i]), g = static_cast<float>(green_[i]),
                    b = static_cast<float>(blue_[i]);
        const float nr = std::max(lr - r, 0.0f) + std::max(r - hr, 0.0f);
        const float ng = std::max(lg - g, 0.0f) + std::max(g - hg, 0.0f);
        const float nb = std::max(lb - b, 0.0f) + std::max(b - hb, 0.0f);
        const float fr = std::max(r - lr, hr - r);
        const float fg = std::max(g - lg, hg - g);
        const float fb = std::max(b - lb, hb - b);
        least[i] = nr * nr + ng * ng + nb * nb;
        greatest[i] = fr * fr + fg * fg + fb * fb;
    }
    float bound = greatest[0];
    for (int i = 1; i < 256; ++i)
        bound = greatest[i] < bound ? greatest[i] : bound;
    const auto offset = static_cast<uint32_t>(candidates_.size());
    unsigned count = 0;
    for (int i = 0; i < size_; ++i) {
        if (least[i] > bound || duplicate_[i]) continue;
        candidates_.push_back(static_cast<uint8_t>(i));
        ++count;
    }
    counts_[cell] = static_cast<uint16_t>(count);
    offsets_[cell] = offset;
    return count;
}

int PaletteMatcher::search(const uint8_t* list, unsigned count, int r, int g, int b) const {
    int best = list[0];
    int32_t best_distance = INT32_MAX;
    for (unsigned k = 0; k < count; ++k) {
        const int i = list[k];
        const int32_t dr = red_[i] - r, dg = green_[i] - g, db = blue_[i] - b;
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {  // strict: the lower index keeps a tie
            best_distance = d;
            best = i;
        }
    }
    return best;
}

int get_closest_palette_color(const Palette& palette, Rgb colour) {
    int best = -1;
    int32_t best_distance = INT32_MAX;
    for (int i = 0; i < palette.size(); ++i) {
        const auto e = palette.at(i);
        const int32_t dr = e[0] - colour.r, dg = e[1] - colour.g, db = e[2] - colour.b;
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

int get_closest_palette_color(const Image& image, Rgb colour) {
    require_mode(image, {Mode::L, Mode::LA, Mode::P, Mode::PA}, "closest palette colour");
    if (image.mode() == Mode::L || image.mode() == Mode::LA) {
        // 0.299 R + 0.587 G + 0.114 B in thousandths, rounded half to even.
        const int sum = 299 * colour.r + 587 * colour.g + 114 * colour.b;
        int grey = sum / 1000;
        const int rest = sum % 1000;
        if (rest > 500 || (rest == 500 && (grey & 1))) ++grey;
        return grey;
    }
    return get_closest_palette_color(image.palette(), colour);
}

Palette web_palette() {
    Palette p;
    p.rgb.assign(256 * 3, 0);
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r) {
                const int i = 10 + r + 6 * g + 36 * b;
                p.rgb[3 * i] = static_cast<uint8_t>(51 * r);
                p.rgb[3 * i + 1] = static_cast<uint8_t>(51 * g);
                p.rgb[3 * i + 2] = static_cast<uint8_t>(51 * b);
            }
    return p;
}

namespace {

// The Web palette's nearest entry is separable: each channel rounds to its nearest level.
struct WebNearest {
    uint8_t level[256];
    WebNearest() {
        for (int v = 0; v < 256; ++v)
            level[v] = static_cast<uint8_t>((v + 25) / 51);
    }
    int operator()(uint8_t r, uint8_t g, uint8_t b) const {
        return 10 + level[r] + 6 * level[g] + 36 * level[b];
    }
};

struct MatcherNearest {
    PaletteMatcher matcher;
    int operator()(uint8_t r, uint8_t g, uint8_t b) { return matcher.nearest(r, g, b); }
};

// Without dithering every pixel is looked up alone, so bands of rows go to the pool's threads,
// one band per thread: each works with its own copy of `nearest`, whose cache of palette cells
// it fills for itself.
template <class Nearest>
void map_plain(const Image& rgb, Image& out, const Nearest& shared) {
    const int width = rgb.width();
    const int64_t per_thread = (rgb.height() + thread_count() - 1) / thread_count();
    const int64_t band = std::max(rows_per_band(checked_mul(rgb.stride(), 4)), per_thread);
    parallel_rows(rgb.height(), band, [&](int64_t y0, int64_t y1) {
        Nearest nearest = shared;
        for (int y = static_cast<int>(y0); y < y1; ++y) {
            const uint8_t* __restrict in = rgb.row(y);
            uint8_t* __restrict dst = out.row(y);
            // Runs of one colour are common in drawings and flat areas: reuse the last answer.
            int last_r = -1, last_g = -1, last_b = -1, last = 0;
            for (int x = 0; x < width; ++x, in += 3) {
                if (in[0] != last_r || in[1] != last_g || in[2] != last_b) {
                    last_r = in[0];
                    last_g = in[1];
                    last_b = in[2];
                    last = nearest(in[0], in[1], in[2]);
                }
                dst[x] = static_cast<uint8_t>(last);
            }
        }
    });
}

inline uint8_t clamp_u8(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

template <class Nearest>
void map_dithered(const Image& rgb, Image& out, const Palette& palette, Nearest& nearest) {
    const int width = rgb.width();
    // Errors in sixteenths, one slot of margin on each side so the kernel needs no edge tests.
    const size_t slots = checked_mul(checked_add(static_cast<size_t>(width), 2), 3);
    std::vector<int32_t> this_row(slots, 0), next_row(slots, 0);
    const uint8_t* pal = palette.rgb.data();
    for (int y = 0; y < rgb.height(); ++y) {
        const uint8_t* __restrict in = rgb.row(y);
        uint8_t* __restrict dst = out.row(y);
        int32_t* __restrict cur = this_row.data() + 3;
        int32_t* __restrict next = next_row.data() + 3;
        for (int x = 0; x < width; ++x) {
            uint8_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = clamp_u8(in[3 * x + k] + ((cur[3 * x + k] + 8) >> 4));
            const int index = nearest(c[0], c[1], c[2]);
            dst[x] = static_cast<uint8_t>(index);
            for (int k = 0; k < 3; ++k) {
                const int32_t e = c[k] - pal[3 * index + k];
                cur[3 * (x + 1) + k] += 7 * e;
                next[3 * (x - 1) + k] += 3 * e;
                next[3 * x + k] += 5 * e;
                next[3 * (x + 1) + k] += e;
            }
        }
        std::swap(this_row, next_row);
        std::fill(next_row.begin(), next_row.end(), 0);
    }
}

}  // namespace

Image map_to_palette(const Image& rgb, const Palette& palette, Dither dither) {
    require_mode(rgb, {Mode::RGB}, "map to palette");
    MatcherNearest nearest{PaletteMatcher(palette)};
    Image out = Image::uninitialized(Mode::P, rgb.width(), rgb.height());
    out.set_palette(palette);
    if (dither == Dither::FloydSteinberg)
        map_dithered(rgb, out, palette, nearest);
    else
        map_plain(rgb, out, nearest);
    return out;
}

Image map_to_web_palette(const Image& rgb, Dither dither) {
    require_mode(rgb, {Mode::RGB}, "map to palette");
    WebNearest nearest;
    Image out = Image::uninitialized(Mode::P, rgb.width(), rgb.height());
    out.set_palette(web_palette());
    if (dither == Dither::FloydSteinberg)
        map_dithered(rgb, out, out.palette(), nearest);
    else
        map_plain(rgb, out, nearest);
    return out;
}

}  // namespace imaging
