// Linear blend and multiplication of two images.
#include "imaging/ops/blend.h"

#include <string>

#include "imaging/ops/point_internal.h"
#include "imaging/ops/simd.h"
#include "imaging/pool.h"

namespace imaging {
namespace {

void require_pair(const Image& a, const Image& b, std::initializer_list<Mode> modes,
                  std::string_view op) {
    require_mode(a, modes, op);
    if (b.mode() != a.mode())
        throw ModeError(std::string(op) + ": modes differ (" + std::string(a.mode_name()) +
                        " and " + std::string(b.mode_name()) + ")");
    if (b.width() != a.width() || b.height() != a.height())
        throw Error(std::string(op) + ": sizes differ (" + std::to_string(a.width()) + " x " +
                    std::to_string(a.height()) + " and " + std::to_string(b.width()) + " x " +
                    std::to_string(b.height()) + ")");
}

[[gnu::always_inline]] inline void blend_body(const uint8_t* __restrict pa,
                                              const uint8_t* __restrict pb, uint8_t* __restrict po,
                                              size_t n, int32_t w) {
    detail::vector_loop(n, [&](size_t i) { po[i] = detail::blend_sample(pa[i], pb[i], w); });
}

[[gnu::always_inline]] inline void multiply_body(const uint8_t* __restrict pa,
                                                 const uint8_t* __restrict pb,
                                                 uint8_t* __restrict po, size_t n) {
    detail::vector_loop(n, [&](size_t i) {
        po[i] = static_cast<uint8_t>(detail::div255(uint32_t{pa[i]} * pb[i]));
    });
}

// The blend multiplies 32-bit lanes, which the baseline target lacks (SSE4.1 has it), so an
// AVX2 build is picked at run time where the processor has it. Windows stays at the baseline:
// GCC there does not align the stack for spilled 256-bit registers.
#if IMAGING_X86_SIMD && !defined(_WIN32)
#define BLEND_AVX2 1
[[gnu::noinline, gnu::target("avx2")]] void blend_avx2(const uint8_t* __restrict pa,
                                                       const uint8_t* __restrict pb,
                                                       uint8_t* __restrict po, size_t n,
                                                       int32_t w) {
    blend_body(pa, pb, po, n, w);
}

[[gnu::noinline, gnu::target("avx2")]] void multiply_avx2(const uint8_t* __restrict pa,
                                                          const uint8_t* __restrict pb,
                                                          uint8_t* __restrict po, size_t n) {
    multiply_body(pa, pb, po, n);
}
#else
#define BLEND_AVX2 0
#endif

[[gnu::noinline]] void blend_kernel(const uint8_t* __restrict pa, const uint8_t* __restrict pb,
                                    uint8_t* __restrict po, size_t n, int32_t w) {
#if BLEND_AVX2
    if (detail::cpu_has_avx2()) return blend_avx2(pa, pb, po, n, w);
#endif
    blend_body(pa, pb, po, n, w);
}

[[gnu::noinline]] void multiply_kernel(const uint8_t* __restrict pa, const uint8_t* __restrict pb,
                                       uint8_t* __restrict po, size_t n) {
#if BLEND_AVX2
    if (detail::cpu_has_avx2()) return multiply_avx2(pa, pb, po, n);
#endif
    multiply_body(pa, pb, po, n);
}

}  // namespace

Image blend(const Image& a, const Image& b, double alpha) {
    require_pair(a, b,
                 {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::CMYK, Mode::YCbCr, Mode::HSV,
                  Mode::LAB, Mode::RGBX},
                 "blend");
    Image out = Image::uninitialized(a.mode(), a.width(), a.height());
    const int32_t w = detail::blend_weight(alpha);
    parallel_range(a.byte_size(), 3, [&](size_t s, size_t e) {
        blend_kernel(a.data() + s, b.data() + s, out.data() + s, e - s, w);
    });
    return out;
}

Image multiply(const Image& a, const Image& b) {
    require_pair(a, b,
                 {Mode::One, Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::CMYK, Mode::RGBX},
                 "multiply");
    Image out = Image::uninitialized(a.mode(), a.width(), a.height());
    parallel_range(a.byte_size(), 3, [&](size_t s, size_t e) {
        multiply_kernel(a.data() + s, b.data() + s, out.data() + s, e - s);
    });
    return out;
}

}  // namespace imaging
