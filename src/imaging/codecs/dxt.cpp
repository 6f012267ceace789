// Block compression. The colour encoder takes the principal axis of the block's colours
// (power iteration on the covariance), uses the extreme projections as first endpoints, then
// refines the endpoints by least squares for the chosen indices (the approach of the well-known
// "range fit + refinement" encoders), keeping whichever candidate has the smaller error. The
// single-channel encoder tries both the 8-value and the 6-value-with-0-and-255 modes.
#include "imaging/codecs/dxt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace imaging::codec::dxt {
namespace {

struct Colour {
    int r, g, b;
};

Colour unpack565(unsigned v) {
    const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

unsigned pack565(double r, double g, double b) {
    const int r5 = std::clamp(static_cast<int>(std::lround(r * 31 / 255.0)), 0, 31);
    const int g6 = std::clamp(static_cast<int>(std::lround(g * 63 / 255.0)), 0, 63);
    const int b5 = std::clamp(static_cast<int>(std::lround(b * 31 / 255.0)), 0, 31);
    return static_cast<unsigned>(r5 << 11 | g6 << 5 | b5);
}

// The four (or three plus transparent) colours of a block's endpoints.
void palette_of(unsigned c0, unsigned c1, bool four, Colour out[4]) {
    out[0] = unpack565(c0);
    out[1] = unpack565(c1);
    if (four) {
        out[2] = {(2 * out[0].r + out[1].r) / 3, (2 * out[0].g + out[1].g) / 3,
                  (2 * out[0].b + out[1].b) / 3};
        out[3] = {(out[0].r + 2 * out[1].r) / 3, (out[0].g + 2 * out[1].g) / 3,
                  (out[0].b + 2 * out[1].b) / 3};
    } else {
        out[2] = {(out[0].r + out[1].r) / 2, (out[0].g + out[1].g) / 2, (out[0].b + out[1].b) / 2};
        out[3] = {0, 0, 0};
    }
}

int distance(const uint8_t* p, const Colour& c) {
    const int dr = p[0] - c.r, dg = p[1] - c.g, db = p[2] - c.b;
    return dr * dr + dg * dg + db * db;
}

// Chooses indices for endpoints (c0, c1) and returns the block's squared error.
int64_t fit(const uint8_t* rgba, unsigned c0, unsigned c1, bool four, const bool* skip,
            uint32_t* indices) {
    Colour pal[4];
    palette_of(c0, c1, four, pal);
    const int usable = four ? 4 : 3;
    int64_t error = 0;
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        if (skip[i]) {
            bits |= 3u << (2 * i);
            continue;
        }
        int best = 0, best_d = std::numeric_limits<int>::max();
        for (int k = 0; k < usable; ++k) {
            const int d = distance(rgba + 4 * i, pal[k]);
            if (d < best_d) best_d = d, best = k;
        }
        bits |= static_cast<uint32_t>(best) << (2 * i);
        error += best_d;
    }
    *indices = bits;
    return error;
}

// Least-squares endpoints for fixed indices: minimises sum |w0 e0 + w1 e1 - p|^2.
bool refine(const uint8_t* rgba, uint32_t indices, bool four, const bool* skip, unsigned* c0,
            unsigned* c1) {
    static const double W4[4] = {1, 0, 2.0 / 3, 1.0 / 3};
    static const double W3[4] = {1, 0, 0.5, 0};
    const double* w = four ? W4 : W3;
    double aa = 0, bb = 0, ab = 0, ax[3] = {}, bx[3] = {};
    for (int i = 0; i < 16; ++i) {
        const int k = (indices >> (2 * i)) & 3;
        if (skip[i] || (!four && k == 3)) continue;
        const double a = w[k], b = 1 - w[k];
        aa += a * a, bb += b * b, ab += a * b;
        for (int c = 0; c < 3; ++c) {
            ax[c] += a * rgba[4 * i + c];
            bx[c] += b * rgba[4 * i + c];
        }
    }
    const double det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-9) return false;
    double e0[3], e1[3];
    for (int c = 0; c < 3; ++c) {
        e0[c] = std::clamp((ax[c] * bb - bx[c] * ab) / det, 0.0, 255.0);
        e1[c] = std::clamp((bx[c] * aa - ax[c] * ab) / det, 0.0, 255.0);
    }
    *c0 = pack565(e0[0], e0[1], e0[2]);
    *c1 = pack565(e1[0], e1[1], e1[2]);
    return true;
}

void write_colour_block(uint8_t* block, unsigned c0, unsigned c1, uint32_t indices) {
    block[0] = static_cast<uint8_t>(c0);
    block[1] = static_cast<uint8_t>(c0 >> 8);
    block[2] = static_cast<uint8_t>(c1);
    block[3] = static_cast<uint8_t>(c1 >> 8);
    for (int i = 0; i < 4; ++i)
        block[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

// Encodes the colour half of a block; `three` allows the 3-colour mode with transparency.
void encode_colour(const uint8_t* rgba, uint8_t* block, bool three, const bool* transparent) {
    bool skip[16];
    int count = 0;
    double mean[3] = {};
    for (int i = 0; i < 16; ++i) {
        skip[i] = three && transparent[i];
        if (skip[i]) continue;
        ++count;
        for (int c = 0; c < 3; ++c)
            mean[c] += rgba[4 * i + c];
    }
    if (count == 0) {
        write_colour_block(block, 0, 0xFFFF, 0xFFFFFFFFu);  // 3-colour mode, all transparent
        return;
    }
    for (double& m : mean)
        m /= count;
    double cov[6] = {};
    for (int i = 0; i < 16; ++i) {
        if (skip[i]) continue;
        const double d[3] = {rgba[4 * i] - mean[0], rgba[4 * i + 1] - mean[1],
                             rgba[4 * i + 2] - mean[2]};
        cov[0] += d[0] * d[0], cov[1] += d[0] * d[1], cov[2] += d[0] * d[2];
        cov[3] += d[1] * d[1], cov[4] += d[1] * d[2], cov[5] += d[2] * d[2];
    }
    double axis[3] = {1, 1, 1};
    for (int iter = 0; iter < 8; ++iter) {
        const double v[3] = {cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2],
                             cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2],
                             cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2]};
        const double n = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
        if (n < 1e-9) break;
        for (int c = 0; c < 3; ++c)
            axis[c] = v[c] / n;
    }
    double lo = std::numeric_limits<double>::max(), hi = -lo;
    int lo_i = 0, hi_i = 0;
    for (int i = 0; i < 16; ++i) {
        if (skip[i]) continue;
        const double t = (rgba[4 * i] - mean[0]) * axis[0] + (rgba[4 * i + 1] - mean[1]) * axis[1] +
                         (rgba[4 * i + 2] - mean[2]) * axis[2];
        if (t < lo) lo = t, lo_i = i;
        if (t > hi) hi = t, hi_i = i;
    }
    unsigned a = pack565(rgba[4 * hi_i], rgba[4 * hi_i + 1], rgba[4 * hi_i + 2]);
    unsigned b = pack565(rgba[4 * lo_i], rgba[4 * lo_i + 1], rgba[4 * lo_i + 2]);

    // Try the extremes, then refined endpoints, in the mode the block needs.
    bool need_three = false;
    for (int i = 0; i < 16; ++i)
        need_three |= skip[i];
    int64_t best_error = std::numeric_limits<int64_t>::max();
    unsigned best0 = 0, best1 = 0;
    uint32_t best_idx = 0;
    auto consider = [&](unsigned c0, unsigned c1) {
        const bool four = !need_three;
        // The mode is the order of the endpoints: c0 > c1 four colours, else three.
        if (four && c0 < c1) std::swap(c0, c1);
        if (!four && c0 > c1) std::swap(c0, c1);
        if (four && c0 == c1) {
            // Equal endpoints cannot signal four colours: every index 0 decodes c0 exactly.
            uint32_t idx;
            const int64_t e = fit(rgba, c0, c1, false, skip, &idx);
            if (e < best_error) best_error = e, best0 = c0, best1 = c1, best_idx = 0;
            return;
        }
        uint32_t idx;
        const int64_t e = fit(rgba, c0, c1, four, skip, &idx);
        if (e < best_error) best_error = e, best0 = c0, best1 = c1, best_idx = idx;
    };
    consider(a, b);
    for (int round = 0; round < 2; ++round) {
        unsigned r0, r1;
        if (!refine(rgba, best_idx, !need_three && best0 != best1, skip, &r0, &r1)) break;
        const int64_t before = best_error;
        consider(r0, r1);
        if (best_error >= before) break;
    }
    if (best0 == best1 && !need_three) best_idx = 0;
    write_colour_block(block, best0, best1, best_idx);
}

void alpha_palette(int a0, int a1, int out[8]) {
    out[0] = a0, out[1] = a1;
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            out[1 + i] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            out[1 + i] = ((5 - i) * a0 + i * a1) / 5;
        out[6] = 0, out[7] = 255;
    }
}

int64_t fit_alpha(const uint8_t* v, int stride, int a0, int a1, uint64_t* bits) {
    int pal[8];
    alpha_palette(a0, a1, pal);
    int64_t error = 0;
    uint64_t out = 0;
    for (int i = 0; i < 16; ++i) {
        const int x = v[i * stride];
        int best = 0, best_d = std::numeric_limits<int>::max();
        for (int k = 0; k < 8; ++k) {
            const int d = (x - pal[k]) * (x - pal[k]);
            if (d < best_d) best_d = d, best = k;
        }
        out |= static_cast<uint64_t>(best) << (3 * i);
        error += best_d;
    }
    *bits = out;
    return error;
}

}  // namespace

void decode_bc1(const uint8_t* block, uint8_t* rgba, bool allow_transparent) {
    const unsigned c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    const bool four = c0 > c1 || !allow_transparent;
    Colour pal[4];
    palette_of(c0, c1, four, pal);
    const uint32_t idx = block[4] | block[5] << 8 | block[6] << 16 | uint32_t{block[7]} << 24;
    for (int i = 0; i < 16; ++i) {
        const int k = (idx >> (2 * i)) & 3;
        rgba[4 * i] = static_cast<uint8_t>(pal[k].r);
        rgba[4 * i + 1] = static_cast<uint8_t>(pal[k].g);
        rgba[4 * i + 2] = static_cast<uint8_t>(pal[k].b);
        rgba[4 * i + 3] = (!four && k == 3) ? 0 : 255;
    }
}

void decode_bc2(const uint8_t* block, uint8_t* rgba) {
    decode_bc1(block + 8, rgba, false);
    for (int i = 0; i < 16; ++i) {
        const int a = (block[i / 2] >> (4 * (i & 1))) & 15;
        rgba[4 * i + 3] = static_cast<uint8_t>(a * 17);
    }
}

void decode_bc4(const uint8_t* block, uint8_t* values, int stride) {
    int pal[8];
    alpha_palette(block[0], block[1], pal);
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        values[i * stride] = static_cast<uint8_t>(pal[(bits >> (3 * i)) & 7]);
}

void decode_bc3(const uint8_t* block, uint8_t* rgba) {
    decode_bc1(block + 8, rgba, false);
    decode_bc4(block, rgba + 3, 4);
}

void encode_bc1(const uint8_t* rgba, uint8_t* block, bool alpha) {
    bool transparent[16];
    bool any = false;
    for (int i = 0; i < 16; ++i) {
        transparent[i] = alpha && rgba[4 * i + 3] < 128;
        any |= transparent[i];
    }
    encode_colour(rgba, block, any, transparent);
}

void encode_bc2(const uint8_t* rgba, uint8_t* block) {
    for (int i = 0; i < 8; ++i) {
        const int a0 = (rgba[4 * (2 * i) + 3] * 15 + 127) / 255;
        const int a1 = (rgba[4 * (2 * i + 1) + 3] * 15 + 127) / 255;
        block[i] = static_cast<uint8_t>(a0 | a1 << 4);
    }
    bool none[16] = {};
    encode_colour(rgba, block + 8, false, none);
}

void encode_bc4(const uint8_t* values, int stride, uint8_t* block) {
    int lo = 255, hi = 0, lo6 = 255, hi6 = 0;
    for (int i = 0; i < 16; ++i) {
        const int v = values[i * stride];
        lo = std::min(lo, v), hi = std::max(hi, v);
        if (v != 0 && v != 255) lo6 = std::min(lo6, v), hi6 = std::max(hi6, v);
    }
    uint64_t bits8 = 0, bits6 = 0;
    int a0 = hi, a1 = lo;
    if (a0 == a1) {
        // a0 > a1 is the 8-value mode; with equal values any index works.
        a1 = a0 == 0 ? 0 : a0 - 1;
        if (a0 == 0) a0 = 1;
    }
    int64_t e8 = fit_alpha(values, stride, a0, a1, &bits8);
    int64_t e6 = std::numeric_limits<int64_t>::max();
    if (lo6 <= hi6)
        e6 = fit_alpha(values, stride, lo6, hi6, &bits6);
    else
        e6 = fit_alpha(values, stride, 0, 0, &bits6);  // only 0 and 255 in the block
    const bool six = e6 < e8;
    const int b0 = six ? (lo6 <= hi6 ? lo6 : 0) : a0, b1 = six ? (lo6 <= hi6 ? hi6 : 0) : a1;
    const uint64_t bits = six ? bits6 : bits8;
    block[0] = static_cast<uint8_t>(b0);
    block[1] = static_cast<uint8_t>(b1);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void encode_bc3(const uint8_t* rgba, uint8_t* block) {
    encode_bc4(rgba + 3, 4, block);
    bool none[16] = {};
    encode_colour(rgba, block + 8, false, none);
}

}  // namespace imaging::codec::dxt
