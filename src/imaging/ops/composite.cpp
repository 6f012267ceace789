// Mask composite and alpha "over" composite.
#include "imaging/ops/composite.h"

#include <memory>
#include <string>

#include "imaging/checked.h"
#include "imaging/ops/point_internal.h"
#include "imaging/ops/simd.h"
#include "imaging/pool.h"

namespace imaging {
namespace {

void require_same_size(const Image& a, const Image& b, std::string_view op, std::string_view what) {
    if (b.width() != a.width() || b.height() != a.height())
        throw Error(std::string(op) + ": " + std::string(what) + " size " +
                    std::to_string(b.width()) + " x " + std::to_string(b.height()) +
                    " differs from " + std::to_string(a.width()) + " x " +
                    std::to_string(a.height()));
}

void require_same_mode(const Image& a, const Image& b, std::string_view op) {
    if (b.mode() != a.mode())
        throw ModeError(std::string(op) + ": modes differ (" + std::string(a.mode_name()) +
                        " and " + std::string(b.mode_name()) + ")");
}

// One row: mask samples are `mstep` bytes apart.
template <int BANDS, int MSTEP>
[[gnu::always_inline]] inline void mix_body(const uint8_t* __restrict a,
                                            const uint8_t* __restrict b,
                                            const uint8_t* __restrict m, int mstep,
                                            uint8_t* __restrict o, int width) {
    if (MSTEP) mstep = MSTEP;
    for (int x = 0; x < width; ++x) {
        const uint32_t k = m[x * mstep];
        for (int c = 0; c < BANDS; ++c)
            o[BANDS * x + c] = static_cast<uint8_t>(
                detail::div255(a[BANDS * x + c] * k + b[BANDS * x + c] * (255 - k)));
    }
}

// A one-band mask (the usual 'L' or '1') with its step fixed lets the compiler vectorise the
// row; with AVX2, picked at run time, it regroups the 3-byte pixels too. Windows stays at the
// baseline: GCC there does not align the stack for spilled 256-bit registers.
#if IMAGING_X86_SIMD && !defined(_WIN32)
template <int BANDS>
[[gnu::noinline, gnu::target("avx2")]] void mix_avx2(const uint8_t* __restrict a,
                                                     const uint8_t* __restrict b,
                                                     const uint8_t* __restrict m,
                                                     uint8_t* __restrict o, int width) {
    mix_body<BANDS, 1>(a, b, m, 1, o, width);
}
#endif

template <int BANDS>
[[gnu::noinline]] void mix_row(const uint8_t* __restrict a, const uint8_t* __restrict b,
                               const uint8_t* __restrict m, int mstep, uint8_t* __restrict o,
                               int width) {
    if (mstep != 1) return mix_body<BANDS, 0>(a, b, m, mstep, o, width);
#if IMAGING_X86_SIMD && !defined(_WIN32)
    if (detail::cpu_has_avx2()) return mix_avx2<BANDS>(a, b, m, o, width);
#endif
    mix_body<BANDS, 1>(a, b, m, 1, o, width);
}

void select_row(const uint8_t* __restrict a, const uint8_t* __restrict b,
                const uint8_t* __restrict m, int mstep, uint8_t* __restrict o, int width,
                int bands) {
    for (int x = 0; x < width; ++x, a += bands, b += bands, o += bands, m += mstep) {
        const uint8_t* s = *m >= 128 ? a : b;
        for (int c = 0; c < bands; ++c)
            o[c] = s[c];
    }
}

// Weights in units of 1/255^2: the source brings sa * 255, the destination what the source
// leaves of its own alpha. The source's share of the mix in 16-bit fixed point and the result's
// alpha depend on the two alphas only, so both come from tables made once: one division per
// alpha pair instead of one per pixel.
struct OverTables {
    uint32_t share[256][256];
    uint8_t alpha[256][256];
};

const OverTables& over_tables() {
    static const std::unique_ptr<OverTables> tables = [] {
        auto t = std::make_unique<OverTables>();
        for (uint32_t sa = 0; sa < 256; ++sa)
            for (uint32_t da = 0; da < 256; ++da) {
                const uint32_t ws = sa * 255;
                const uint32_t total = ws + da * (255 - sa);
                t->share[sa][da] = total ? (ws << 16) / total : 0;
                t->alpha[sa][da] = static_cast<uint8_t>(detail::div255(total));
            }
        return t;
    }();
    return *tables;
}

// Straight-alpha "over" for one pixel with colour bands c0..cn-1 followed by alpha.
template <int COLOURS>
[[gnu::noinline]] void over_row(const uint8_t* __restrict d, const uint8_t* __restrict s,
                                uint8_t* __restrict o, int width) {
    constexpr int N = COLOURS + 1;
    const OverTables& t = over_tables();
    for (int x = 0; x < width; ++x, d += N, s += N, o += N) {
        const uint32_t sa = s[COLOURS];
        const uint32_t da = d[COLOURS];
        if (sa == 0) {
            for (int c = 0; c < N; ++c)
                o[c] = d[c];
        } else if (sa == 255) {
            for (int c = 0; c < N; ++c)
                o[c] = s[c];
        } else if (da == 255) {
            for (int c = 0; c < COLOURS; ++c)
                o[c] = static_cast<uint8_t>(detail::div255(s[c] * sa + d[c] * (255 - sa)));
            o[COLOURS] = 255;
        } else {
            const uint32_t share = t.share[sa][da];
            for (int c = 0; c < COLOURS; ++c)
                o[c] = static_cast<uint8_t>((s[c] * share + d[c] * (65536 - share) + 32768) >> 16);
            o[COLOURS] = t.alpha[sa][da];
        }
    }
}

}  // namespace

Image composite(const Image& a, const Image& b, const Image& mask) {
    static constexpr std::string_view OP = "composite";
    require_mode(a,
                 {Mode::One, Mode::L, Mode::P, Mode::LA, Mode::PA, Mode::RGB, Mode::RGBA,
                  Mode::CMYK, Mode::RGBX},
                 OP);
    require_same_mode(a, b, OP);
    require_same_size(a, b, OP, "second image");
    require_mode(mask, {Mode::One, Mode::L, Mode::LA, Mode::RGBA}, "composite mask");
    require_same_size(a, mask, OP, "mask");

    Image out = Image::uninitialized(a.mode(), a.width(), a.height());
    if (mode_info(b.mode()).has_palette) out.set_palette(b.palette());
    const int mstep = mask.pixel_size();
    const int moffset = mask.mode() == Mode::LA ? 1 : (mask.mode() == Mode::RGBA ? 3 : 0);
    const bool select = a.mode() == Mode::One || a.mode() == Mode::P || a.mode() == Mode::PA;
    const int w = a.width();
    parallel_for_rows(a.height(), checked_mul(a.stride(), 4), [&](int y) {
        const uint8_t* m = mask.row(y) + moffset;
        if (select) {
            select_row(a.row(y), b.row(y), m, mstep, out.row(y), w, a.bands());
            return;
        }
        switch (a.bands()) {
            case 1:
                mix_row<1>(a.row(y), b.row(y), m, mstep, out.row(y), w);
                break;
            case 2:
                mix_row<2>(a.row(y), b.row(y), m, mstep, out.row(y), w);
                break;
            case 3:
                mix_row<3>(a.row(y), b.row(y), m, mstep, out.row(y), w);
                break;
            default:
                mix_row<4>(a.row(y), b.row(y), m, mstep, out.row(y), w);
                break;
        }
    });
    return out;
}

Image alpha_composite(const Image& dst, const Image& src) {
    static constexpr std::string_view OP = "alpha_composite";
    require_mode(dst, {Mode::RGBA, Mode::LA}, OP);
    require_same_mode(dst, src, OP);
    require_same_size(dst, src, OP, "source");
    Image out = Image::uninitialized(dst.mode(), dst.width(), dst.height());
    parallel_for_rows(dst.height(), checked_mul(dst.stride(), 3), [&](int y) {
        if (dst.mode() == Mode::RGBA)
            over_row<3>(dst.row(y), src.row(y), out.row(y), dst.width());
        else
            over_row<1>(dst.row(y), src.row(y), out.row(y), dst.width());
    });
    return out;
}

}  // namespace imaging
