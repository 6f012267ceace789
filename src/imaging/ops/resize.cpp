// Resize: separable convolution resampling (box, bilinear, Hamming, bicubic, Lanczos) and
// nearest-neighbour scaling.
//
// Each output pixel of an axis gets a precomputed span of source pixels and normalised
// weights; the kernel is stretched by the scale factor when shrinking so it acts as the
// low-pass filter that avoids aliasing. 8-bit images are filtered in fixed point (22 fraction
// bits, int32 accumulators; the headroom keeps 255 times the positive lobes of any of our
// kernels below 2^31), horizontally into a temporary of only the source rows the vertical pass
// reads, then vertically. Both hot loops run over four byte lanes at a time: RGB is widened to
// four bytes per pixel, and L and LA interleave four (two) rows into one four-lane row, so one
// simple kernel serves every 8-bit mode and the compiler vectorises it.
#include "imaging/ops/resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "imaging/checked.h"
#include "imaging/pool.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace imaging {
namespace {

// ---- Filters --------------------------------------------------------------------------------

struct Filter {
    double support;
    double (*fn)(double);
};

double box_kernel(double x) {
    return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0;
}

double triangle_kernel(double x) {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

double hamming_kernel(double x) {
    x = std::fabs(x);
    if (x == 0.0) return 1.0;
    if (x >= 1.0) return 0.0;
    x *= std::numbers::pi;
    return std::sin(x) / x * (0.54 + 0.46 * std::cos(x));
}

// Keys' cubic convolution with a = -0.5, the choice that reproduces quadratics exactly.
double bicubic_kernel(double x) {
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0) return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
    return 0.0;
}

double sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos_kernel(double x) {
    return (-3.0 < x && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0;
}

Filter filter_of(Resample r) {
    switch (r) {
        case Resample::Box:
            return {0.5, box_kernel};
        case Resample::Bilinear:
            return {1.0, triangle_kernel};
        case Resample::Hamming:
            return {1.0, hamming_kernel};
        case Resample::Bicubic:
            return {2.0, bicubic_kernel};
        case Resample::Lanczos:
            return {3.0, lanczos_kernel};
        case Resample::Nearest:
            break;
    }
    throw Error("resize: no convolution kernel for nearest");
}

// ---- Weights --------------------------------------------------------------------------------

// Per output pixel: first source pixel, number of source pixels, and `taps` weight slots.
struct Weights {
    int taps = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<double> w;
};

Weights compute_weights(int in_size, double in0, double in1, int out_size, const Filter& f) {
    const double scale = (in1 - in0) / out_size;
    const double filterscale = std::max(scale, 1.0);
    const double support = f.support * filterscale;
    Weights r;
    // A span never holds more pixels than the source has, which bounds the table for extreme
    // reductions (a 2^28 pixel row down to one pixel).
    r.taps = static_cast<int>(std::min(std::ceil(support) * 2.0 + 1.0, double(in_size)));
    r.first.resize(out_size);
    r.count.resize(out_size);
    r.w.assign(checked_mul(static_cast<size_t>(out_size), static_cast<size_t>(r.taps)), 0.0);
    const double ss = 1.0 / filterscale;
    for (int xx = 0; xx < out_size; ++xx) {
        const double center = in0 + (xx + 0.5) * scale;
        // Truncation (not floor) on purpose: a negative start is clamped to 0 just after.
        int xmin = static_cast<int>(center - support + 0.5);
        int xmax = static_cast<int>(center + support + 0.5);
        xmin = std::max(xmin, 0);
        xmax = std::min(xmax, in_size);
        const int n = std::clamp(xmax - xmin, 0, r.taps);
        double* k = &r.w[static_cast<size_t>(xx) * r.taps];
        double sum = 0.0;
        for (int x = 0; x < n; ++x) {
            k[x] = f.fn((x + xmin - center + 0.5) * ss);
            sum += k[x];
        }
        if (sum != 0.0)
            for (int x = 0; x < n; ++x)
                k[x] /= sum;
        r.first[xx] = xmin;
        r.count[xx] = n;
    }
    return r;
}

constexpr int PRECISION_BITS = 32 - 8 - 2;
constexpr int32_t HALF = 1 << (PRECISION_BITS - 1);

std::vector<int32_t> fixed_weights(const Weights& w) {
    std::vector<int32_t> out(w.w.size());
    for (size_t i = 0; i < w.w.size(); ++i) {
        const double v = w.w[i] * (1 << PRECISION_BITS);
        out[i] = static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
    }
    return out;
}

inline uint8_t clip8(int32_t v) {
    v >>= PRECISION_BITS;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// ---- 8-bit kernels --------------------------------------------------------------------------
//
// The horizontal kernel is written three times: plain C++ for any processor, and with SSE4.1
// and AVX2 intrinsics (32-bit multiplies and byte widening in one instruction), picked once by
// the CPU's features. The vertical kernel is one loop the compiler vectorises, compiled for
// the same three targets. Windows stays at 128 bits: GCC there does not align the stack for
// spilled 256-bit registers.

// Horizontal weights for the kernels: per output pixel, `taps2` (even) weights each repeated
// for the four lanes, so a vector of weights lines up with a vector of widened pixels.
struct HWeights {
    int taps2 = 0;
    std::vector<int32_t> k4;
};

HWeights expand_weights(const Weights& w, const std::vector<int32_t>& fixed) {
    HWeights h;
    h.taps2 = (w.taps + 1) & ~1;
    const size_t outs = w.first.size();
    h.k4.assign(checked_mul(outs, static_cast<size_t>(h.taps2), 4), 0);
    for (size_t x = 0; x < outs; ++x)
        for (int i = 0; i < w.count[x]; ++i)
            for (int l = 0; l < 4; ++l)
                h.k4[(x * h.taps2 + i) * 4 + l] = fixed[x * w.taps + i];
    return h;
}

struct HArgs {
    const uint8_t* in;  // one source row; with CIN 3 one byte past its end must be readable
    uint8_t* out;
    int out_w;
    const int* first;
    const int* count;
    const int32_t* k4;
    int taps2;
};

// out pixel x (COUT bytes) = sum over its span of weight * source pixel (CIN bytes apart),
// four lanes at once; the fourth lane of RGB is a neighbour's byte and is not stored.
template <int CIN, int COUT>
void hrow_base(const HArgs& a) {
    for (int x = 0; x < a.out_w; ++x) {
        const int32_t* k = a.k4 + static_cast<size_t>(x) * a.taps2 * 4;
        const uint8_t* p = a.in + static_cast<size_t>(a.first[x]) * CIN;
        int32_t acc[4] = {HALF, HALF, HALF, HALF};
        for (int i = 0; i < a.count[x]; ++i)
            for (int l = 0; l < COUT; ++l)
                acc[l] += k[4 * i] * p[CIN * i + l];
        for (int l = 0; l < COUT; ++l)
            a.out[static_cast<size_t>(x) * COUT + l] = clip8(acc[l]);
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define VELUMO_RESIZE_SIMD 1

[[gnu::target("sse4.1")]] inline void store_pixel(uint8_t* out, __m128i acc, int cout) {
    __m128i v = _mm_srai_epi32(acc, PRECISION_BITS);
    v = _mm_packs_epi32(v, v);   // saturates to int16
    v = _mm_packus_epi16(v, v);  // saturates to 0..255
    const uint32_t px = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    std::memcpy(out, &px, cout);
}

template <int CIN, int COUT>
[[gnu::target("sse4.1")]] void hrow_sse41(const HArgs& a) {
    for (int x = 0; x < a.out_w; ++x) {
        const int32_t* k = a.k4 + static_cast<size_t>(x) * a.taps2 * 4;
        const uint8_t* p = a.in + static_cast<size_t>(a.first[x]) * CIN;
        const int n = a.count[x];
        __m128i acc = _mm_set1_epi32(HALF);
        for (int i = 0; i < n; ++i) {
            int32_t px;
            std::memcpy(&px, p + CIN * i, 4);
            const __m128i v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(px));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + 4 * i));
            acc = _mm_add_epi32(acc, _mm_mullo_epi32(v, c));
        }
        store_pixel(a.out + static_cast<size_t>(x) * COUT, acc, COUT);
    }
}

#ifndef _WIN32
template <int CIN, int COUT>
[[gnu::target("avx2")]] void hrow_avx2(const HArgs& a) {
    for (int x = 0; x < a.out_w; ++x) {
        const int32_t* k = a.k4 + static_cast<size_t>(x) * a.taps2 * 4;
        const uint8_t* p = a.in + static_cast<size_t>(a.first[x]) * CIN;
        const int n = a.count[x];
        __m256i acc8 = _mm256_setzero_si256();
        int i = 0;
        for (; i + 1 < n; i += 2) {
            __m128i px;
            if constexpr (CIN == 4) {
                px = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * i));
            } else {
                int32_t lo, hi;
                std::memcpy(&lo, p + CIN * i, 4);
                std::memcpy(&hi, p + CIN * i + CIN, 4);
                px = _mm_insert_epi32(_mm_cvtsi32_si128(lo), hi, 1);
            }
            const __m256i v = _mm256_cvtepu8_epi32(px);
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k + 4 * i));
            acc8 = _mm256_add_epi32(acc8, _mm256_mullo_epi32(v, c));
        }
        __m128i acc =
            _mm_add_epi32(_mm256_castsi256_si128(acc8), _mm256_extracti128_si256(acc8, 1));
        acc = _mm_add_epi32(acc, _mm_set1_epi32(HALF));
        if (i < n) {
            int32_t px;
            std::memcpy(&px, p + CIN * i, 4);
            const __m128i v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(px));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + 4 * i));
            acc = _mm_add_epi32(acc, _mm_mullo_epi32(v, c));
        }
        store_pixel(a.out + static_cast<size_t>(x) * COUT, acc, COUT);
    }
}
#endif
#endif

struct VArgs {
    const uint8_t* const* rows;
    const int32_t* w;
    int n;
    uint8_t* out;
    size_t len;
};

// One output row of the vertical pass: out[i] = sum over k of w[k] * rows[k][i].
[[gnu::always_inline]] inline void vrow(const VArgs& a) {
    constexpr size_t CHUNK = 1024;  // accumulators stay in L1
    alignas(64) int32_t acc[CHUNK];
    for (size_t off = 0; off < a.len; off += CHUNK) {
        const size_t m = std::min(CHUNK, a.len - off);
        for (size_t i = 0; i < m; ++i)
            acc[i] = HALF;
        int k = 0;
        for (; k + 1 < a.n; k += 2) {
            const uint8_t* __restrict r0 = a.rows[k] + off;
            const uint8_t* __restrict r1 = a.rows[k + 1] + off;
            const int32_t c0 = a.w[k], c1 = a.w[k + 1];
            for (size_t i = 0; i < m; ++i)
                acc[i] += c0 * r0[i] + c1 * r1[i];
        }
        if (k < a.n) {
            const uint8_t* __restrict r0 = a.rows[k] + off;
            const int32_t c0 = a.w[k];
            for (size_t i = 0; i < m; ++i)
                acc[i] += c0 * r0[i];
        }
        uint8_t* __restrict o = a.out + off;
        for (size_t i = 0; i < m; ++i)
            o[i] = clip8(acc[i]);
    }
}

struct Kernels {
    void (*h33)(const HArgs&);
    void (*h44)(const HArgs&);
    void (*v)(const VArgs&);
};

void v_base(const VArgs& a) {
    vrow(a);
}

#ifdef VELUMO_RESIZE_SIMD
[[gnu::target("sse4.1")]] void v_sse41(const VArgs& a) {
    vrow(a);
}
#ifndef _WIN32
[[gnu::target("avx2")]] void v_avx2(const VArgs& a) {
    vrow(a);
}
#endif
#endif

const Kernels& kernels() {
    static const Kernels k = [] {
#ifdef VELUMO_RESIZE_SIMD
        __builtin_cpu_init();
#ifndef _WIN32
        if (__builtin_cpu_supports("avx2"))
            return Kernels{hrow_avx2<3, 3>, hrow_avx2<4, 4>, v_avx2};
#endif
        if (__builtin_cpu_supports("sse4.1"))
            return Kernels{hrow_sse41<3, 3>, hrow_sse41<4, 4>, v_sse41};
#endif
        return Kernels{hrow_base<3, 3>, hrow_base<4, 4>, v_base};
    }();
    return k;
}

// Straight to premultiplied alpha with exact rounding of v * a / 255.
inline uint8_t mul255(unsigned v, unsigned a) {
    const unsigned t = v * a + 128;
    return static_cast<uint8_t>(((t >> 8) + t) >> 8);
}

void premultiply(const uint8_t* __restrict in, uint8_t* __restrict out, int n, int channels) {
    for (int x = 0; x < n; ++x, in += channels, out += channels) {
        const unsigned a = in[channels - 1];
        for (int c = 0; c < channels - 1; ++c)
            out[c] = mul255(in[c], a);
        out[channels - 1] = static_cast<uint8_t>(a);
    }
}

// Back to straight alpha; truncating division, clamped (filtering can push a colour above its
// alpha).
void unpremultiply(uint8_t* p, int n, int channels) {
    for (int x = 0; x < n; ++x, p += channels) {
        const unsigned a = p[channels - 1];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < channels - 1; ++c)
            p[c] = static_cast<uint8_t>(std::min(255u, 255u * p[c] / a));
    }
}

struct Plan {
    int out_w, out_h;
    bool need_h, need_v;
    Weights hw, vw;
    std::vector<int32_t> vk;
    HWeights hk;
    int ybox_first = 0, ybox_rows = 0;  // source rows the vertical pass reads
};

Image resample_8bit(const Image& in, Plan& plan) {
    const Kernels& kern = kernels();
    const int C = in.pixel_size();
    const bool alpha = in.mode() == Mode::LA || in.mode() == Mode::RGBA;
    const int in_w = in.width();
    const int out_w = plan.out_w, out_h = plan.out_h;
    Image out(in.mode(), out_w, out_h);

    std::vector<uint8_t> temp;
    std::vector<const uint8_t*> trows(plan.ybox_rows);
    const int first = plan.ybox_first;
    const size_t out_row_bytes = checked_mul(static_cast<size_t>(out_w), C);

    if (plan.need_h) {
        // Rows the horizontal pass writes: the temporary, or the output when no vertical pass.
        std::vector<uint8_t*> dst(plan.ybox_rows);
        if (plan.need_v) {
            temp.resize(checked_mul(out_row_bytes, static_cast<size_t>(plan.ybox_rows)));
            for (int r = 0; r < plan.ybox_rows; ++r)
                dst[r] = temp.data() + static_cast<size_t>(r) * out_row_bytes;
        } else {
            for (int r = 0; r < plan.ybox_rows; ++r)
                dst[r] = out.row(first + r);
        }
        for (int r = 0; r < plan.ybox_rows; ++r)
            trows[r] = dst[r];
        const int group = (C == 1) ? 4 : (C == 2 ? 2 : 1);  // rows interleaved into 4 lanes
        const int groups = (plan.ybox_rows + group - 1) / group;
        const size_t in4_bytes = checked_add(checked_mul(static_cast<size_t>(in_w), 4), 4);
        const size_t out4_bytes = checked_mul(static_cast<size_t>(out_w), 4);
        const int last_row = in.height() - 1;
        parallel_rows(groups, rows_per_band(checked_mul(in4_bytes, group)),
                      [&](int64_t g0, int64_t g1) {
                          std::vector<uint8_t> in4(in4_bytes), out4(out4_bytes);
                          HArgs a{nullptr,
                                  nullptr,
                                  out_w,
                                  plan.hw.first.data(),
                                  plan.hw.count.data(),
                                  plan.hk.k4.data(),
                                  plan.hk.taps2};
                          for (int g = static_cast<int>(g0); g < g1; ++g) {
                              const int r0 = g * group;
                              const int rn = std::min(group, plan.ybox_rows - r0);
                              const uint8_t* s = in.row(first + r0);
                              if (C == 3) {
                                  // The kernel reads four bytes per pixel: fine inside the buffer,
                                  // but the image's last row needs a copy with one byte of slack.
                                  if (first + r0 == last_row) {
                                      std::memcpy(in4.data(), s, static_cast<size_t>(in_w) * 3);
                                      s = in4.data();
                                  }
                                  a.in = s;
                                  a.out = dst[r0];
                                  kern.h33(a);
                                  continue;
                              }
                              if (C == 4) {
                                  if (alpha) {
                                      premultiply(s, in4.data(), in_w, 4);
                                      s = in4.data();
                                  }
                                  a.in = s;
                                  a.out = dst[r0];
                                  kern.h44(a);
                                  continue;
                              }
                              // L: four rows in the four lanes; LA: two rows of two lanes each.
                              if (rn < group) std::memset(in4.data(), 0, in4_bytes);
                              for (int j = 0; j < rn; ++j) {
                                  const uint8_t* sj = in.row(first + r0 + j);
                                  uint8_t* d = in4.data() + j * C;
                                  if (C == 1) {
                                      for (int x = 0; x < in_w; ++x)
                                          d[4 * x] = sj[x];
                                  } else if (alpha) {
                                      for (int x = 0; x < in_w; ++x) {
                                          d[4 * x] = mul255(sj[2 * x], sj[2 * x + 1]);
                                          d[4 * x + 1] = sj[2 * x + 1];
                                      }
                                  } else {
                                      for (int x = 0; x < in_w; ++x) {
                                          d[4 * x] = sj[2 * x];
                                          d[4 * x + 1] = sj[2 * x + 1];
                                      }
                                  }
                              }
                              a.in = in4.data();
                              a.out = out4.data();
                              kern.h44(a);
                              for (int j = 0; j < rn; ++j) {
                                  uint8_t* d = dst[r0 + j];
                                  const uint8_t* o = out4.data() + j * C;
                                  if (C == 1) {
                                      for (int x = 0; x < out_w; ++x)
                                          d[x] = o[4 * x];
                                  } else {
                                      for (int x = 0; x < out_w; ++x) {
                                          d[2 * x] = o[4 * x];
                                          d[2 * x + 1] = o[4 * x + 1];
                                      }
                                  }
                              }
                          }
                      });
    } else if (alpha) {
        // Vertical pass only, but it must still see premultiplied samples.
        temp.resize(checked_mul(out_row_bytes, static_cast<size_t>(plan.ybox_rows)));
        for (int r = 0; r < plan.ybox_rows; ++r) {
            uint8_t* d = temp.data() + static_cast<size_t>(r) * out_row_bytes;
            premultiply(in.row(first + r), d, in_w, C);
            trows[r] = d;
        }
    } else {
        for (int r = 0; r < plan.ybox_rows; ++r)
            trows[r] = in.row(first + r);
    }

    if (plan.need_v) {
        const int taps = plan.vw.taps;
        parallel_rows(out_h, rows_per_band(checked_mul(out_row_bytes, taps)),
                      [&](int64_t y0, int64_t y1) {
                          for (int y = static_cast<int>(y0); y < y1; ++y) {
                              kern.v(VArgs{trows.data() + (plan.vw.first[y] - first),
                                           plan.vk.data() + static_cast<size_t>(y) * taps,
                                           plan.vw.count[y], out.row(y), out_row_bytes});
                          }
                      });
    }
    if (alpha) {
        parallel_rows(out_h, rows_per_band(out_row_bytes), [&](int64_t y0, int64_t y1) {
            for (int y = static_cast<int>(y0); y < y1; ++y)
                unpremultiply(out.row(y), out_w, C);
        });
    }
    return out;
}

// ---- 32-bit and 16-bit kernels --------------------------------------------------------------

template <class T>
T store(double v) {
    if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(v);
    } else {
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
        constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
        v = v >= 0 ? v + 0.5 : v - 0.5;                       // halves away from zero
        if (!(v > lo)) return std::numeric_limits<T>::min();  // also NaN
        if (v >= hi) return std::numeric_limits<T>::max();
        return static_cast<T>(v);
    }
}

template <class T>
Image resample_wide(const Image& in, Plan& plan) {
    const int out_w = plan.out_w, out_h = plan.out_h;
    const int first = plan.ybox_first;
    Image out(in.mode(), out_w, out_h);
    // Intermediate rows in the image's own sample type, as the 8-bit path rounds to bytes.
    std::vector<T> temp;
    std::vector<const T*> trows(plan.ybox_rows);
    if (plan.need_h) {
        std::vector<T*> dst(plan.ybox_rows);
        if (plan.need_v) {
            temp.resize(checked_mul(static_cast<size_t>(out_w), plan.ybox_rows));
            for (int r = 0; r < plan.ybox_rows; ++r)
                dst[r] = temp.data() + static_cast<size_t>(r) * out_w;
        } else {
            for (int r = 0; r < plan.ybox_rows; ++r)
                dst[r] = out.row_as<T>(first + r);
        }
        for (int r = 0; r < plan.ybox_rows; ++r) {
            const T* s = in.row_as<T>(first + r);
            T* d = dst[r];
            for (int x = 0; x < out_w; ++x) {
                const double* k = &plan.hw.w[static_cast<size_t>(x) * plan.hw.taps];
                const T* p = s + plan.hw.first[x];
                double acc = 0.0;
                for (int i = 0; i < plan.hw.count[x]; ++i)
                    acc += p[i] * k[i];
                d[x] = store<T>(acc);
            }
            trows[r] = d;
        }
    } else {
        for (int r = 0; r < plan.ybox_rows; ++r)
            trows[r] = in.row_as<T>(first + r);
    }
    if (plan.need_v) {
        for (int y = 0; y < out_h; ++y) {
            const double* k = &plan.vw.w[static_cast<size_t>(y) * plan.vw.taps];
            const T* const* rows = trows.data() + (plan.vw.first[y] - first);
            const int n = plan.vw.count[y];
            T* d = out.row_as<T>(y);
            for (int x = 0; x < out_w; ++x) {
                double acc = 0.0;
                for (int i = 0; i < n; ++i)
                    acc += rows[i][x] * k[i];
                d[x] = store<T>(acc);
            }
        }
    }
    return out;
}

// ---- Nearest --------------------------------------------------------------------------------

// Source index of each output pixel: the pixel under the output pixel's centre.
std::vector<int> nearest_index(int in_size, double in0, double in1, int out_size) {
    std::vector<int> idx(out_size);
    const double scale = (in1 - in0) / out_size;
    for (int i = 0; i < out_size; ++i) {
        const double v = in0 + (i + 0.5) * scale;
        idx[i] = std::clamp(static_cast<int>(std::floor(v)), 0, in_size - 1);
    }
    return idx;
}

// Pixels [0, wide) of 3 bytes move as 4-byte words (the fourth byte is overwritten by the next
// pixel, and a source pixel in `wide` is never the last of its row); the rest byte by byte.
template <int N>
void nearest_row(const uint8_t* __restrict s, uint8_t* __restrict d, const int* xs, int w,
                 int wide) {
    int x = 0;
    if constexpr (N == 3)
        for (; x < wide; ++x)
            std::memcpy(d + static_cast<size_t>(x) * N, s + static_cast<size_t>(xs[x]) * N, 4);
    for (; x < w; ++x)
        std::memcpy(d + static_cast<size_t>(x) * N, s + static_cast<size_t>(xs[x]) * N, N);
}

Image resize_nearest(const Image& in, int w, int h, const Box& b) {
    Image out = Image::uninitialized(in.mode(), w, h);
    const auto xs = nearest_index(in.width(), b.x0, b.x1, w);
    const auto ys = nearest_index(in.height(), b.y0, b.y1, h);
    const int bpp = in.pixel_size();
    // Output pixels that may move 4 bytes: not the row's last, nor one reading the source
    // row's last pixel (the indices never decrease, so those come at the end).
    int wide = w - 1;
    while (wide > 0 && xs[wide - 1] >= in.width() - 1)
        --wide;
    // A row that repeats the source row of the one above copies it, inside a band.
    parallel_rows(h, rows_per_band(checked_mul(out.stride(), 2)), [&](int64_t y0, int64_t y1) {
        for (int y = static_cast<int>(y0); y < y1; ++y) {
            const uint8_t* s = in.row(ys[y]);
            uint8_t* d = out.row(y);
            if (y > y0 && ys[y] == ys[y - 1]) {
                std::memcpy(d, out.row(y - 1), out.stride());
                continue;
            }
            switch (bpp) {
                case 1:
                    nearest_row<1>(s, d, xs.data(), w, wide);
                    break;
                case 2:
                    nearest_row<2>(s, d, xs.data(), w, wide);
                    break;
                case 3:
                    nearest_row<3>(s, d, xs.data(), w, wide);
                    break;
                default:
                    nearest_row<4>(s, d, xs.data(), w, wide);
                    break;
            }
        }
    });
    return out;
}

}  // namespace

std::string_view resample_name(Resample filter) {
    switch (filter) {
        case Resample::Nearest:
            return "nearest";
        case Resample::Box:
            return "box";
        case Resample::Bilinear:
            return "bilinear";
        case Resample::Hamming:
            return "hamming";
        case Resample::Bicubic:
            return "bicubic";
        case Resample::Lanczos:
            return "lanczos";
    }
    return "?";
}

Image resize(const Image& image, int width, int height, Resample filter, std::optional<Box> box) {
    require_pixels(image, "resize");
    if (filter == Resample::Nearest) {
        require_mode(
            image,
            {Mode::One, Mode::L, Mode::P, Mode::LA, Mode::PA, Mode::RGB, Mode::RGBA, Mode::CMYK,
             Mode::I, Mode::F, Mode::I16, Mode::YCbCr, Mode::HSV, Mode::LAB, Mode::RGBX},
            "resize");
    } else {
        require_mode(image,
                     {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::RGBX, Mode::CMYK, Mode::I,
                      Mode::F, Mode::I16, Mode::YCbCr, Mode::HSV, Mode::LAB},
                     "resize");
    }
    if (width < 1 || height < 1)
        throw Error("resize: size must be at least 1 x 1, got " + std::to_string(width) + " x " +
                    std::to_string(height));
    check_pixel_budget(width, height);
    const Box b = box.value_or(
        Box{0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())});
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) ||
        !std::isfinite(b.y1))
        throw Error("resize: box must be finite");
    if (b.x0 < 0 || b.y0 < 0) throw Error("resize: box offset can't be negative");
    if (b.x1 > image.width() || b.y1 > image.height())
        throw Error("resize: box can't exceed original image size");
    if (b.x1 - b.x0 < 0 || b.y1 - b.y0 < 0) throw Error("resize: box can't be empty");

    auto finish = [&](Image out) {
        if (image.mode() == Mode::P || image.mode() == Mode::PA) out.set_palette(image.palette());
        out.info() = image.info();
        return out;
    };
    const bool whole =
        b == Box{0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
    if (whole && width == image.width() && height == image.height()) return image.copy();
    if (filter == Resample::Nearest) return finish(resize_nearest(image, width, height, b));

    const Filter f = filter_of(filter);
    Plan plan;
    plan.out_w = width;
    plan.out_h = height;
    plan.need_h = width != image.width() || b.x0 != 0 || b.x1 != width;
    plan.need_v = height != image.height() || b.y0 != 0 || b.y1 != height;
    if (plan.need_h) plan.hw = compute_weights(image.width(), b.x0, b.x1, width, f);
    if (plan.need_v) {
        plan.vw = compute_weights(image.height(), b.y0, b.y1, height, f);
        plan.ybox_first = plan.vw.first[0];
        plan.ybox_rows = plan.vw.first[height - 1] + plan.vw.count[height - 1] - plan.ybox_first;
    } else {
        plan.ybox_first = 0;
        plan.ybox_rows = image.height();
    }
    // With the horizontal pass alone the output has the source's rows; with both the vertical
    // pass reads only the rows of its spans.
    const bool is8 =
        image.mode() != Mode::I && image.mode() != Mode::F && image.mode() != Mode::I16;
    if (is8) {
        if (plan.need_h) plan.hk = expand_weights(plan.hw, fixed_weights(plan.hw));
        if (plan.need_v) plan.vk = fixed_weights(plan.vw);
        return finish(resample_8bit(image, plan));
    }
    switch (image.mode()) {
        case Mode::I:
            return finish(resample_wide<int32_t>(image, plan));
        case Mode::F:
            return finish(resample_wide<float>(image, plan));
        default:
            return finish(resample_wide<uint16_t>(image, plan));
    }
}

}  // namespace imaging
