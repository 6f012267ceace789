// The pixels of the display bitmap.
#include "core/view/display_bitmap.h"

#include <array>
#include <cstring>
#include <vector>

#include "imaging/checked.h"
#include "imaging/error.h"
#include "imaging/ops/convert.h"
#include "imaging/pool.h"

namespace core {

namespace {

using imaging::Mode;

// round(x / 255) for products of two bytes.
inline uint8_t div255(uint32_t x) {
    x += 128;
    return static_cast<uint8_t>((x + (x >> 8)) >> 8);
}

// A colour (B, G, R) per palette index; indices past the palette show black, as a missing
// entry has no colour to show.
using BgrTable = std::array<std::array<uint8_t, 3>, 256>;

BgrTable bgr_table(const imaging::Palette& palette) {
    BgrTable table{};
    const int n = std::min(palette.size(), 256);
    for (int i = 0; i < n; ++i) {
        std::array<uint8_t, 3> c = palette.at(i);
        table[i] = {c[2], c[1], c[0]};
    }
    return table;
}

void grey_row(const uint8_t* __restrict in, uint8_t* __restrict out, int w) {
    for (int x = 0; x < w; ++x) {
        const uint8_t v = in[x];
        out[3 * x] = v;
        out[3 * x + 1] = v;
        out[3 * x + 2] = v;
    }
}

void rgb_row(const uint8_t* __restrict in, uint8_t* __restrict out, int w) {
    for (int x = 0; x < w; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
    }
}

void rgba_row(const uint8_t* __restrict in, uint8_t* __restrict out, int w, imaging::Rgb bg) {
    for (int x = 0; x < w; ++x) {
        const uint32_t a = in[4 * x + 3];
        const uint32_t na = 255 - a;
        out[3 * x] = div255(in[4 * x + 2] * a + bg.b * na);
        out[3 * x + 1] = div255(in[4 * x + 1] * a + bg.g * na);
        out[3 * x + 2] = div255(in[4 * x] * a + bg.r * na);
    }
}

void la_row(const uint8_t* __restrict in, uint8_t* __restrict out, int w, imaging::Rgb bg) {
    for (int x = 0; x < w; ++x) {
        const uint32_t v = in[2 * x];
        const uint32_t a = in[2 * x + 1];
        const uint32_t na = 255 - a;
        out[3 * x] = div255(v * a + bg.b * na);
        out[3 * x + 1] = div255(v * a + bg.g * na);
        out[3 * x + 2] = div255(v * a + bg.r * na);
    }
}

void palette_row(const uint8_t* __restrict in, uint8_t* __restrict out, int w,
                 const BgrTable& table) {
    for (int x = 0; x < w; ++x)
        std::memcpy(out + 3 * x, table[in[x]].data(), 3);
}

void pa_row(const uint8_t* __restrict in, uint8_t* __restrict out, int w, const BgrTable& table,
            imaging::Rgb bg) {
    for (int x = 0; x < w; ++x) {
        const std::array<uint8_t, 3>& c = table[in[2 * x]];
        const uint32_t a = in[2 * x + 1];
        const uint32_t na = 255 - a;
        out[3 * x] = div255(c[0] * a + bg.b * na);
        out[3 * x + 1] = div255(c[1] * a + bg.g * na);
        out[3 * x + 2] = div255(c[2] * a + bg.r * na);
    }
}

void cmyk_row(const uint8_t* __restrict in, uint8_t* __restrict out, int w) {
    for (int x = 0; x < w; ++x) {
        const uint32_t k = 255u - in[4 * x + 3];
        out[3 * x] = div255((255u - in[4 * x + 2]) * k);
        out[3 * x + 1] = div255((255u - in[4 * x + 1]) * k);
        out[3 * x + 2] = div255((255u - in[4 * x]) * k);
    }
}

void write_rows(const imaging::Image& img, imaging::Rgb bg, const BgrTable& table, uint8_t* dst,
                size_t stride, int y0, int y1) {
    const int w = img.width();
    const size_t pad = stride - 3 * static_cast<size_t>(w);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* in = img.row(y);
        uint8_t* out = dst + stride * static_cast<size_t>(y);
        switch (img.mode()) {
            case Mode::One:
            case Mode::L:
                grey_row(in, out, w);
                break;
            case Mode::P:
                palette_row(in, out, w, table);
                break;
            case Mode::PA:
                pa_row(in, out, w, table, bg);
                break;
            case Mode::LA:
                la_row(in, out, w, bg);
                break;
            case Mode::RGBA:
                rgba_row(in, out, w, bg);
                break;
            case Mode::CMYK:
                cmyk_row(in, out, w);
                break;
            default:  // RGB; other modes were converted by the caller
                rgb_row(in, out, w);
                break;
        }
        if (pad) std::memset(out + 3 * static_cast<size_t>(w), 0, pad);
    }
}

// Box edges: target pixel i covers source pixels edges[i] .. edges[i + 1] - 1.
std::vector<int> box_edges(int source, int target) {
    std::vector<int> edges(static_cast<size_t>(target) + 1);
    for (int i = 0; i <= target; ++i)
        edges[static_cast<size_t>(i)] = static_cast<int>(static_cast<int64_t>(i) * source / target);
    return edges;
}

// Adds a row of bytes to a row of sums; written so that the compiler vectorises it.
template <class Sum>
[[gnu::noinline]] void add_row(const uint8_t* __restrict row, Sum* __restrict sums, size_t n) {
    for (size_t k = 0; k < n; ++k)
        sums[k] = static_cast<Sum>(sums[k] + row[k]);
}

// `Sum` holds the column sums of one target row's source rows: 16 bits while at most 257 rows
// are summed (257 x 255 fits), which doubles the lanes per vector.
template <class Sum>
void shrink_rows(const uint8_t* src, size_t src_stride, int sw, int dw, uint8_t* dst,
                 size_t dst_stride, const std::vector<int>& xs, const std::vector<int>& ys, int j0,
                 int j1) {
    // First the source rows under a target row are summed column by column (contiguous,
    // vectorised), then each target pixel sums its few columns.
    const size_t n = 3 * static_cast<size_t>(sw);
    std::vector<Sum> sums(n);
    const size_t pad = dst_stride - 3 * static_cast<size_t>(dw);
    for (int j = j0; j < j1; ++j) {
        std::fill(sums.begin(), sums.end(), Sum{0});
        const int y0 = ys[static_cast<size_t>(j)], y1 = ys[static_cast<size_t>(j) + 1];
        for (int y = y0; y < y1; ++y)
            add_row(src + src_stride * static_cast<size_t>(y), sums.data(), n);
        uint8_t* out = dst + dst_stride * static_cast<size_t>(j);
        const uint32_t rows = static_cast<uint32_t>(y1 - y0);
        for (int i = 0; i < dw; ++i) {
            const int x0 = xs[static_cast<size_t>(i)], x1 = xs[static_cast<size_t>(i) + 1];
            uint32_t b = 0, g = 0, r = 0;
            for (int x = x0; x < x1; ++x) {
                b += sums[3 * static_cast<size_t>(x)];
                g += sums[3 * static_cast<size_t>(x) + 1];
                r += sums[3 * static_cast<size_t>(x) + 2];
            }
            const uint32_t count = rows * static_cast<uint32_t>(x1 - x0);
            out[3 * i] = static_cast<uint8_t>((b + count / 2) / count);
            out[3 * i + 1] = static_cast<uint8_t>((g + count / 2) / count);
            out[3 * i + 2] = static_cast<uint8_t>((r + count / 2) / count);
        }
        if (pad) std::memset(out + 3 * static_cast<size_t>(dw), 0, pad);
    }
}

void shrink_rows(const uint8_t* src, size_t src_stride, int sw, int sh, int dw, int dh,
                 uint8_t* dst, size_t dst_stride, const std::vector<int>& xs,
                 const std::vector<int>& ys, int j0, int j1) {
    // The tallest box has ceil(sh / dh) rows.
    if ((sh + dh - 1) / dh <= 257)
        shrink_rows<uint16_t>(src, src_stride, sw, dw, dst, dst_stride, xs, ys, j0, j1);
    else
        shrink_rows<uint32_t>(src, src_stride, sw, dw, dst, dst_stride, xs, ys, j0, j1);
}

}  // namespace

void shrink_display_rows(const uint8_t* src, int sw, int sh, size_t src_stride, uint8_t* dst,
                         int dw, int dh, size_t dst_stride) {
    if (dw < 1 || dh < 1 || dw > sw || dh > sh)
        throw imaging::Error("shrink_display_rows: the target must be smaller than the source");
    const std::vector<int> xs = box_edges(sw, dw), ys = box_edges(sh, dh);
    // A target row reads about sh / dh source rows.
    const int64_t row_cost = static_cast<int64_t>(src_stride) * ((sh + dh - 1) / dh);
    imaging::parallel_rows(dh, imaging::rows_per_band(row_cost), [&](int64_t j0, int64_t j1) {
        shrink_rows(src, src_stride, sw, sh, dw, dh, dst, dst_stride, xs, ys, static_cast<int>(j0),
                    static_cast<int>(j1));
    });
}

size_t display_stride(int width) {
    return imaging::checked_mul(static_cast<size_t>(width) + 1, 3) & ~size_t{3};
}

void write_display_rows(const imaging::Image& img, imaging::Rgb background, uint8_t* dst,
                        size_t stride) {
    switch (img.mode()) {
        case Mode::One:
        case Mode::L:
        case Mode::P:
        case Mode::PA:
        case Mode::LA:
        case Mode::RGB:
        case Mode::RGBA:
        case Mode::CMYK:
            break;
        default:
            write_display_rows(imaging::convert(img, Mode::RGB), background, dst, stride);
            return;
    }
    const BgrTable table =
        img.mode() == Mode::P || img.mode() == Mode::PA ? bgr_table(img.palette()) : BgrTable{};
    imaging::parallel_rows(img.height(), imaging::rows_per_band(img.stride() + stride),
                           [&](int64_t y0, int64_t y1) {
                               write_rows(img, background, table, dst, stride, static_cast<int>(y0),
                                          static_cast<int>(y1));
                           });
}

}  // namespace core
