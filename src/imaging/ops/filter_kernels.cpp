// Filter kernels: single-precision convolution of every band with border pixels kept.
#include "imaging/ops/filter_kernels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/pool.h"

namespace imaging {
namespace {

// The coefficient tables that image editors have shipped for decades (Pillow's ImageFilter
// lists the same values).
const Kernel BUILTIN[] = {
    {5, {1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1}, 16, 0},
    {3, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 255},
    {3, {0, -1, 0, -1, 10, -1, 0, -1, 0}, 6, 0},
    {3, {-1, -1, -1, -1, 10, -1, -1, -1, -1}, 2, 0},
    {3, {-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1, 0},
    {3, {-1, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 128},
    {3, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0},
    {3, {-2, -2, -2, -2, 32, -2, -2, -2, -2}, 16, 0},
    {3, {1, 1, 1, 1, 5, 1, 1, 1, 1}, 13, 0},
    {5, {1, 1, 1, 1, 1, 1, 5, 5, 5, 1, 1, 5, 44, 5, 1, 1, 5, 5, 5, 1, 1, 1, 1, 1, 1}, 100, 0},
};

const char* const NAMES[] = {"BLUR",   "CONTOUR",    "DETAIL",  "EDGE_ENHANCE", "EDGE_ENHANCE_MORE",
                             "EMBOSS", "FIND_EDGES", "SHARPEN", "SMOOTH",       "SMOOTH_MORE"};

// Rounds halves up and clamps to 0..255; written without branches so the row loop vectorises.
inline uint8_t clip8(float v) {
    v = v + 0.5f;
    v = v < 0.0f ? 0.0f : v;
    v = v > 255.0f ? 255.0f : v;
    return static_cast<uint8_t>(static_cast<int>(v));
}

// One output row of an N x N kernel: rows[j] is the source row j - N/2 below the pixel's,
// k the normalised coefficients with row r applied to rows[N-1-r]. d = bytes per pixel.
template <int N>
[[gnu::always_inline]] inline void kernel_row(const uint8_t* const* rows, uint8_t* __restrict out,
                                              const float* k, float offset, int d, size_t begin,
                                              size_t end) {
    constexpr int R = N / 2;
    for (size_t i = begin; i < end; ++i) {
        float ss = offset;
        for (int r = 0; r < N; ++r) {
            const uint8_t* __restrict in = rows[N - 1 - r];
            // One kernel row's products summed first, then added: the order of the common
            // implementations, so single-precision results match theirs.
            float s = static_cast<float>(in[i - static_cast<ptrdiff_t>(R) * d]) * k[r * N];
            for (int c = 1; c < N; ++c)
                s += static_cast<float>(in[i + static_cast<ptrdiff_t>(c - R) * d]) * k[r * N + c];
            ss += s;
        }
        out[i] = clip8(ss);
    }
}

using RowFn = void (*)(const uint8_t* const*, uint8_t*, const float*, float, int, size_t, size_t);

template <int N>
void kernel_row_base(const uint8_t* const* rows, uint8_t* out, const float* k, float offset, int d,
                     size_t begin, size_t end) {
    kernel_row<N>(rows, out, k, offset, d, begin, end);
}

// The same loop compiled for wider vectors, chosen by the CPU's features (AVX2 does not imply
// fused multiply-add, so results stay identical). Windows stays at 128 bits: GCC there does
// not align the stack for spilled 256-bit registers.
#if defined(__GNUC__) && defined(__x86_64__)
template <int N>
[[gnu::target("sse4.1")]] void kernel_row_sse41(const uint8_t* const* rows, uint8_t* out,
                                                const float* k, float offset, int d, size_t begin,
                                                size_t end) {
    kernel_row<N>(rows, out, k, offset, d, begin, end);
}
#ifndef _WIN32
template <int N>
[[gnu::target("avx2")]] void kernel_row_avx2(const uint8_t* const* rows, uint8_t* out,
                                             const float* k, float offset, int d, size_t begin,
                                             size_t end) {
    kernel_row<N>(rows, out, k, offset, d, begin, end);
}
#endif
#endif

RowFn row_kernel(int n) {
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
#ifndef _WIN32
    if (__builtin_cpu_supports("avx2")) return n == 3 ? kernel_row_avx2<3> : kernel_row_avx2<5>;
#endif
    if (__builtin_cpu_supports("sse4.1")) return n == 3 ? kernel_row_sse41<3> : kernel_row_sse41<5>;
#endif
    return n == 3 ? kernel_row_base<3> : kernel_row_base<5>;
}

}  // namespace

const Kernel& builtin_kernel(BuiltinFilter filter) {
    return BUILTIN[static_cast<int>(filter)];
}

std::string_view builtin_filter_name(BuiltinFilter filter) {
    return NAMES[static_cast<int>(filter)];
}

Image filter(const Image& image, BuiltinFilter f) {
    return filter(image, builtin_kernel(f));
}

Image filter(const Image& image, const Kernel& kernel) {
    require_mode(image, {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::RGBX, Mode::CMYK},
                 "filter");
    if (kernel.size != 3 && kernel.size != 5) throw Error("filter: kernel size must be 3 or 5");
    const int n = kernel.size, border = n / 2;
    const float scale = kernel.scale == 0 ? 1.0f : kernel.scale;
    float k[25];
    for (int i = 0; i < n * n; ++i)
        k[i] = kernel.coefficients[i] / scale;

    Image out = image.copy();  // borders keep their pixels
    const int w = image.width(), h = image.height();
    const int d = image.pixel_size();
    if (w <= 2 * border || h <= 2 * border) return out;
    const size_t begin = static_cast<size_t>(border) * d;
    const size_t end = static_cast<size_t>(w - border) * d;
    const RowFn run = row_kernel(n);
    parallel_for_rows(h - 2 * border, static_cast<int64_t>(image.stride()) * (n + 1), [&](int i) {
        const int y = border + i;
        const uint8_t* rows[5];
        for (int j = 0; j < n; ++j)
            rows[j] = image.row(y - border + j);
        run(rows, out.row(y), k, kernel.offset, d, begin, end);
    });
    return out;
}

Image convolve(const Image& image, int size, std::span<const double> coefficients, double scale,
               double offset) {
    if (size != 3 && size != 5) throw Error("convolve: kernel size must be 3 or 5");
    if (coefficients.size() != static_cast<size_t>(size * size))
        throw Error("convolve: a " + std::to_string(size) + " x " + std::to_string(size) +
                    " kernel needs " + std::to_string(size * size) + " coefficients");
    Kernel k;
    k.size = size;
    for (int i = 0; i < size * size; ++i)
        k.coefficients[i] = static_cast<float>(coefficients[i]);
    k.scale = static_cast<float>(scale);
    k.offset = static_cast<float>(offset);
    return filter(image, k);
}

}  // namespace imaging
