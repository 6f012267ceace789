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

void decode_bc4_signed(const uint8_t* block, uint8_t* values, int stride) {
    const int e0 = std::max(-127, static_cast<int>(static_cast<int8_t>(block[0])));
    const int e1 = std::max(-127, static_cast<int>(static_cast<int8_t>(block[1])));
    int pal[8] = {e0, e1};
    if (e0 > e1) {
        for (int i = 1; i < 7; ++i)
            pal[i + 1] = ((7 - i) * e0 + i * e1) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            pal[i + 1] = ((5 - i) * e0 + i * e1) / 5;
        pal[6] = -127, pal[7] = 127;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        values[i * stride] =
            static_cast<uint8_t>(((pal[(bits >> (3 * i)) & 7] + 127) * 255 + 127) / 254);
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

// --- BC7 ------------------------------------------------------------------------------------

namespace {

// Which subset each pixel of a block belongs to, for the 64 partitions of two subsets (a bit
// per pixel) and of three (two bits per pixel), pixel 0 in the low bits; and the anchor
// pixels of the second (and third) subset, whose index has one bit less.
constexpr uint16_t PARTITIONS_2[64] = {
    0xcccc, 0x8888, 0xeeee, 0xecc8, 0xc880, 0xfeec, 0xfec8, 0xec80, 0xc800, 0xffec, 0xfe80,
    0xe800, 0xffe8, 0xff00, 0xfff0, 0xf000, 0xf710, 0x008e, 0x7100, 0x08ce, 0x008c, 0x7310,
    0x3100, 0x8cce, 0x088c, 0x3110, 0x6666, 0x366c, 0x17e8, 0x0ff0, 0x718e, 0x399c, 0xaaaa,
    0xf0f0, 0x5a5a, 0x33cc, 0x3c3c, 0x55aa, 0x9696, 0xa55a, 0x73ce, 0x13c8, 0x324c, 0x3bdc,
    0x6996, 0xc33c, 0x9966, 0x0660, 0x0272, 0x04e4, 0x4e40, 0x2720, 0xc936, 0x936c, 0x39c6,
    0x639c, 0x9336, 0x9cc6, 0x817e, 0xe718, 0xccf0, 0x0fcc, 0x7744, 0xee22,
};
constexpr uint32_t PARTITIONS_3[64] = {
    0xaa685050, 0x6a5a5040, 0x5a5a4200, 0x5450a0a8, 0xa5a50000, 0xa0a05050, 0x5555a0a0, 0x5a5a5050,
    0xaa550000, 0xaa555500, 0xaaaa5500, 0x90909090, 0x94949494, 0xa4a4a4a4, 0xa9a59450, 0x2a0a4250,
    0xa5945040, 0x0a425054, 0xa5a5a500, 0x55a0a0a0, 0xa8a85454, 0x6a6a4040, 0xa4a45000, 0x1a1a0500,
    0x0050a4a4, 0xaaa59090, 0x14696914, 0x69691400, 0xa08585a0, 0xaa821414, 0x50a4a450, 0x6a5a0200,
    0xa9a58000, 0x5090a0a8, 0xa8a09050, 0x24242424, 0x00aa5500, 0x24924924, 0x24499224, 0x50a50a50,
    0x500aa550, 0xaaaa4444, 0x66660000, 0xa5a0a5a0, 0x50a050a0, 0x69286928, 0x44aaaa44, 0x66666600,
    0xaa444444, 0x54a854a8, 0x95809580, 0x96969600, 0xa85454a8, 0x80959580, 0xaa141414, 0x96960000,
    0xaaaa1414, 0xa05050a0, 0xa0a5a5a0, 0x96000000, 0x40804080, 0xa9a8a9a8, 0xaaaaaa44, 0x2a4a5254,
};
constexpr uint8_t ANCHOR_2[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                  15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
                                  15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
                                  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15};
constexpr uint8_t ANCHOR_3[64][2] = {
    {3, 15},  {3, 8},   {15, 8}, {15, 3}, {8, 15}, {3, 15},  {15, 3}, {15, 8},  {8, 15}, {8, 15},
    {6, 15},  {6, 15},  {6, 15}, {5, 15}, {3, 15}, {3, 8},   {3, 15}, {3, 8},   {8, 15}, {15, 3},
    {3, 15},  {3, 8},   {6, 15}, {10, 8}, {5, 3},  {8, 15},  {8, 6},  {6, 10},  {8, 15}, {5, 15},
    {15, 10}, {15, 8},  {8, 15}, {15, 3}, {3, 15}, {5, 10},  {6, 10}, {10, 8},  {8, 9},  {15, 10},
    {15, 6},  {3, 15},  {15, 8}, {5, 15}, {15, 3}, {15, 6},  {15, 6}, {15, 8},  {3, 15}, {15, 3},
    {5, 15},  {5, 15},  {5, 15}, {8, 15}, {5, 15}, {10, 15}, {5, 15}, {10, 15}, {8, 15}, {13, 15},
    {15, 3},  {12, 15}, {3, 15}, {3, 8}};

struct Bc7Mode {
    int subsets, partition_bits, rotation_bits, selector_bits, colour_bits, alpha_bits;
    int endpoint_pbits, shared_pbits, index_bits, index2_bits;
};

constexpr Bc7Mode BC7_MODES[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

constexpr uint8_t WEIGHTS_2[4] = {0, 21, 43, 64};
constexpr uint8_t WEIGHTS_3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t WEIGHTS_4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

const uint8_t* weights_for(int bits) {
    return bits == 2 ? WEIGHTS_2 : bits == 3 ? WEIGHTS_3 : WEIGHTS_4;
}

// The block's 128 bits read from the least significant bit of byte 0 on.
class BlockBits {
  public:
    explicit BlockBits(const uint8_t* block) {
        std::memcpy(&lo_, block, 8);
        std::memcpy(&hi_, block + 8, 8);
    }
    unsigned take(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++pos_) {
            const uint64_t word = pos_ < 64 ? lo_ : hi_;
            v |= static_cast<unsigned>(word >> (pos_ & 63) & 1) << i;
        }
        return v;
    }

  private:
    uint64_t lo_ = 0, hi_ = 0;  // little-endian hosts only, as everywhere in the library
    int pos_ = 0;
};

}  // namespace

void decode_bc7(const uint8_t* block, uint8_t* rgba) {
    int mode = 0;
    while (mode < 8 && !(block[0] >> mode & 1))
        ++mode;
    if (mode == 8) {  // reserved: transparent black
        std::memset(rgba, 0, 64);
        return;
    }
    const Bc7Mode& m = BC7_MODES[mode];
    BlockBits bits(block);
    bits.take(mode + 1);
    const unsigned partition = bits.take(m.partition_bits);
    const unsigned rotation = bits.take(m.rotation_bits);
    const unsigned selector = bits.take(m.selector_bits);
    const int endpoints = 2 * m.subsets;
    int e[6][4] = {};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < endpoints; ++i)
            e[i][c] = static_cast<int>(bits.take(m.colour_bits));
    for (int i = 0; i < endpoints; ++i)
        e[i][3] = m.alpha_bits ? static_cast<int>(bits.take(m.alpha_bits)) : 255;
    int colour_bits = m.colour_bits, alpha_bits = m.alpha_bits;
    if (m.endpoint_pbits || m.shared_pbits) {
        unsigned p[6];
        for (int i = 0; i < endpoints; ++i)
            p[i] = m.endpoint_pbits ? bits.take(1) : 0;
        if (m.shared_pbits)
            for (int s = 0; s < m.subsets; ++s)
                p[2 * s] = p[2 * s + 1] = bits.take(1);
        for (int i = 0; i < endpoints; ++i)
            for (int c = 0; c < (alpha_bits ? 4 : 3); ++c)
                e[i][c] = e[i][c] << 1 | static_cast<int>(p[i]);
        ++colour_bits;
        if (alpha_bits) ++alpha_bits;
    }
    for (int i = 0; i < endpoints; ++i)
        for (int c = 0; c < 4; ++c) {
            const int n = c < 3 ? colour_bits : alpha_bits;
            if (n == 0) continue;
            const int v = e[i][c] << (8 - n);
            e[i][c] = v | v >> n;
        }

    auto subset_of = [&](int px) -> int {
        if (m.subsets == 2) return PARTITIONS_2[partition] >> px & 1;
        if (m.subsets == 3) return PARTITIONS_3[partition] >> (2 * px) & 3;
        return 0;
    };
    auto is_anchor = [&](int px) {
        if (px == 0) return true;
        if (m.subsets == 2) return px == ANCHOR_2[partition];
        if (m.subsets == 3) return px == ANCHOR_3[partition][0] || px == ANCHOR_3[partition][1];
        return false;
    };
    unsigned index[16], index2[16] = {};
    for (int px = 0; px < 16; ++px)
        index[px] = bits.take(m.index_bits - (is_anchor(px) ? 1 : 0));
    if (m.index2_bits)
        for (int px = 0; px < 16; ++px)
            index2[px] = bits.take(m.index2_bits - (px == 0 ? 1 : 0));

    for (int px = 0; px < 16; ++px) {
        const int s = subset_of(px);
        const int* a = e[2 * s];
        const int* b = e[2 * s + 1];
        int colour_index = static_cast<int>(index[px]), alpha_index = colour_index;
        int cbits = m.index_bits, abits = m.index_bits;
        if (m.index2_bits) {
            alpha_index = static_cast<int>(index2[px]), abits = m.index2_bits;
            if (selector) std::swap(colour_index, alpha_index), std::swap(cbits, abits);
        }
        const int wc = weights_for(cbits)[colour_index], wa = weights_for(abits)[alpha_index];
        uint8_t* out = rgba + 4 * px;
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<uint8_t>(((64 - wc) * a[c] + wc * b[c] + 32) >> 6);
        out[3] = static_cast<uint8_t>(((64 - wa) * a[3] + wa * b[3] + 32) >> 6);
        if (rotation) std::swap(out[3], out[rotation - 1]);
    }
}

// --- BC6H --------------------------------------------------------------------------------

namespace {

// Where each mode keeps its endpoint bits, in stored order after the mode bits: a field
// (r, g, b of endpoints w, x, y, z) and a bit range, low to high or high to low as written;
// "d" is the partition.
struct Bc6Mode {
    int regions;
    bool transformed;
    int base_bits;
    int delta_bits[3];
    const char* layout;
};

constexpr Bc6Mode BC6_MODES[14] = {
    {2,
     true,
     10,
     {5, 5, 5},
     "gy4 by4 bz4 rw0-9 gw0-9 bw0-9 rx0-4 gz4 gy0-3 gx0-4 bz0 gz0-3 bx0-4 bz1 by0-3 ry0-4 bz2 "
     "rz0-4 bz3 d0-4"},
    {2,
     true,
     7,
     {6, 6, 6},
     "gy5 gz4 gz5 rw0-6 bz0 bz1 by4 gw0-6 by5 bz2 gy4 bw0-6 bz3 bz5 bz4 rx0-5 gy0-3 gx0-5 "
     "gz0-3 bx0-5 by0-3 ry0-5 rz0-5 d0-4"},
    {2,
     true,
     11,
     {5, 4, 4},
     "rw0-9 gw0-9 bw0-9 rx0-4 rw10 gy0-3 gx0-3 gw10 bz0 gz0-3 bx0-3 bw10 bz1 by0-3 ry0-4 bz2 "
     "rz0-4 bz3 d0-4"},
    {2,
     true,
     11,
     {4, 5, 4},
     "rw0-9 gw0-9 bw0-9 rx0-3 rw10 gz4 gy0-3 gx0-4 gw10 gz0-3 bx0-3 bw10 bz1 by0-3 ry0-3 bz0 "
     "bz2 rz0-3 gy4 bz3 d0-4"},
    {2,
     true,
     11,
     {4, 4, 5},
     "rw0-9 gw0-9 bw0-9 rx0-3 rw10 by4 gy0-3 gx0-3 gw10 bz0 gz0-3 bx0-4 bw10 by0-3 ry0-3 bz1 "
     "bz2 rz0-3 bz4 bz3 d0-4"},
    {2,
     true,
     9,
     {5, 5, 5},
     "rw0-8 by4 gw0-8 gy4 bw0-8 bz4 rx0-4 gz4 gy0-3 gx0-4 bz0 gz0-3 bx0-4 bz1 by0-3 ry0-4 bz2 "
     "rz0-4 bz3 d0-4"},
    {2,
     true,
     8,
     {6, 5, 5},
     "rw0-7 gz4 by4 gw0-7 bz2 gy4 bw0-7 bz3 bz4 rx0-5 gy0-3 gx0-4 bz0 gz0-3 bx0-4 bz1 by0-3 "
     "ry0-5 rz0-5 d0-4"},
    {2,
     true,
     8,
     {5, 6, 5},
     "rw0-7 bz0 by4 gw0-7 gy5 gy4 bw0-7 gz5 bz4 rx0-4 gz4 gy0-3 gx0-5 gz0-3 bx0-4 bz1 by0-3 "
     "ry0-4 bz2 rz0-4 bz3 d0-4"},
    {2,
     true,
     8,
     {5, 5, 6},
     "rw0-7 bz1 by4 gw0-7 by5 gy4 bw0-7 bz5 bz4 rx0-4 gz4 gy0-3 gx0-4 bz0 gz0-3 bx0-5 by0-3 "
     "ry0-4 bz2 rz0-4 bz3 d0-4"},
    {2,
     false,
     6,
     {6, 6, 6},
     "rw0-5 gz4 bz0 bz1 by4 gw0-5 gy5 by5 bz2 gy4 bw0-5 gz5 bz3 bz5 bz4 rx0-5 gy0-3 gx0-5 "
     "gz0-3 bx0-5 by0-3 ry0-5 rz0-5 d0-4"},
    {1, false, 10, {10, 10, 10}, "rw0-9 gw0-9 bw0-9 rx0-9 gx0-9 bx0-9"},
    {1, true, 11, {9, 9, 9}, "rw0-9 gw0-9 bw0-9 rx0-8 rw10 gx0-8 gw10 bx0-8 bw10"},
    {1, true, 12, {8, 8, 8}, "rw0-9 gw0-9 bw0-9 rx0-7 rw11-10 gx0-7 gw11-10 bx0-7 bw11-10"},
    {1, true, 16, {4, 4, 4}, "rw0-9 gw0-9 bw0-9 rx0-3 rw15-10 gx0-3 gw15-10 bx0-3 bw15-10"},
};

int bc6_mode_of(unsigned bits5, int& mode_bits) {
    if ((bits5 & 3) < 2) {
        mode_bits = 2;
        return static_cast<int>(bits5 & 3);
    }
    mode_bits = 5;
    switch (bits5) {
        case 2:
            return 2;
        case 6:
            return 3;
        case 10:
            return 4;
        case 14:
            return 5;
        case 18:
            return 6;
        case 22:
            return 7;
        case 26:
            return 8;
        case 30:
            return 9;
        case 3:
            return 10;
        case 7:
            return 11;
        case 11:
            return 12;
        case 15:
            return 13;
        default:
            return -1;  // reserved
    }
}

int sign_extend(int v, int bits) {
    return bits >= 32 ? v : (v ^ (1 << (bits - 1))) - (1 << (bits - 1));
}

int bc6_unquantize(int v, int bits, bool is_signed) {
    if (!is_signed) {
        if (bits >= 15) return v;
        if (v == 0) return 0;
        if (v == (1 << bits) - 1) return 0xFFFF;
        return ((v << 16) + 0x8000) >> bits;
    }
    if (bits >= 16) return v;
    const bool negative = v < 0;
    int m = negative ? -v : v;
    if (m == 0)
        m = 0;
    else if (m >= (1 << (bits - 1)) - 1)
        m = 0x7FFF;
    else
        m = ((m << 15) + 0x4000) >> (bits - 1);
    return negative ? -m : m;
}

// A half-precision value's bits as a float.
float half_to_float(unsigned h) {
    const unsigned sign = h >> 15 & 1, exponent = h >> 10 & 31, mantissa = h & 1023;
    float v;
    if (exponent == 0)
        v = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        v = mantissa ? 0.0f : std::numeric_limits<float>::infinity();
    else
        v = std::ldexp(static_cast<float>(mantissa | 1024), static_cast<int>(exponent) - 25);
    return sign ? -v : v;
}

}  // namespace

void decode_bc6h(const uint8_t* block, uint8_t* rgba, bool is_signed) {
    BlockBits bits(block);
    const unsigned low5 = block[0] & 31u;
    int mode_bits = 0;
    const int mode = bc6_mode_of(low5, mode_bits);
    if (mode < 0) {  // reserved: black
        for (int i = 0; i < 16; ++i)
            rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = 0, rgba[4 * i + 3] = 255;
        return;
    }
    bits.take(mode_bits);
    const Bc6Mode& m = BC6_MODES[mode];
    int e[4][3] = {};  // w, x, y, z; r, g, b
    unsigned partition = 0;
    for (const char* p = m.layout; *p;) {
        while (*p == ' ')
            ++p;
        if (!*p) break;
        const char channel = *p++;
        int* target = nullptr;
        unsigned* d = nullptr;
        if (channel == 'd') {
            d = &partition;
        } else {
            const char which = *p++;
            const int c = channel == 'r' ? 0 : channel == 'g' ? 1 : 2;
            target = &e[which == 'w' ? 0 : which == 'x' ? 1 : which == 'y' ? 2 : 3][c];
        }
        int from = 0;
        while (*p >= '0' && *p <= '9')
            from = from * 10 + (*p++ - '0');
        int to = from;
        if (*p == '-') {
            ++p;
            to = 0;
            while (*p >= '0' && *p <= '9')
                to = to * 10 + (*p++ - '0');
        }
        const int step = to >= from ? 1 : -1;
        for (int b = from;; b += step) {
            const unsigned bit = bits.take(1);
            if (d)
                *d |= bit << b;
            else
                *target |= static_cast<int>(bit) << b;
            if (b == to) break;
        }
    }
    const int endpoints = 2 * m.regions;
    const int mask = (1 << m.base_bits) - 1;
    if (is_signed)
        for (int c = 0; c < 3; ++c)
            e[0][c] = sign_extend(e[0][c], m.base_bits);
    for (int i = 1; i < endpoints; ++i)
        for (int c = 0; c < 3; ++c) {
            if (m.transformed) {
                const int delta = sign_extend(e[i][c], m.delta_bits[c]);
                e[i][c] = (e[0][c] + delta) & mask;
                if (is_signed) e[i][c] = sign_extend(e[i][c], m.base_bits);
            } else if (is_signed) {
                e[i][c] = sign_extend(e[i][c], m.base_bits);
            }
        }
    for (int i = 0; i < endpoints; ++i)
        for (int c = 0; c < 3; ++c)
            e[i][c] = bc6_unquantize(e[i][c], m.base_bits, is_signed);

    const int index_bits = m.regions == 2 ? 3 : 4;
    const uint8_t* weights = m.regions == 2 ? WEIGHTS_3 : WEIGHTS_4;
    for (int px = 0; px < 16; ++px) {
        const bool anchor = px == 0 || (m.regions == 2 && px == ANCHOR_2[partition]);
        const unsigned index = bits.take(index_bits - (anchor ? 1 : 0));
        const int s = m.regions == 2 ? PARTITIONS_2[partition] >> px & 1 : 0;
        const int w = weights[index];
        for (int c = 0; c < 3; ++c) {
            int v = ((64 - w) * e[2 * s][c] + w * e[2 * s + 1][c] + 32) >> 6;
            unsigned half;
            if (!is_signed) {
                half = static_cast<unsigned>((v * 31) >> 6);
            } else {
                v = v < 0 ? -((-v * 31) >> 5) : (v * 31) >> 5;
                half = v < 0 ? 0x8000u | static_cast<unsigned>(-v) : static_cast<unsigned>(v);
            }
            const float f = half_to_float(half);
            rgba[4 * px + c] = !(f > 0.0f) ? 0 : f >= 1.0f ? 255 : static_cast<uint8_t>(f * 255.0f);
        }
        rgba[4 * px + 3] = 255;
    }
}

}  // namespace imaging::codec::dxt
