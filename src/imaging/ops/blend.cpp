// Linear blend and multiplication of two images.
#include "imaging/ops/blend.h"

#include <string>

#include "imaging/ops/point_internal.h"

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

[[gnu::noinline]] void blend_kernel(const uint8_t* __restrict pa, const uint8_t* __restrict pb,
                                    uint8_t* __restrict po, size_t n, int32_t w) {
    detail::vector_loop(n, [&](size_t i) { po[i] = detail::blend_sample(pa[i], pb[i], w); });
}

[[gnu::noinline]] void multiply_kernel(const uint8_t* __restrict pa, const uint8_t* __restrict pb,
                                       uint8_t* __restrict po, size_t n) {
    detail::vector_loop(n, [&](size_t i) {
        po[i] = static_cast<uint8_t>(detail::div255(uint32_t{pa[i]} * pb[i]));
    });
}

}  // namespace

Image blend(const Image& a, const Image& b, double alpha) {
    require_pair(a, b,
                 {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::CMYK, Mode::YCbCr, Mode::HSV,
                  Mode::LAB, Mode::RGBX},
                 "blend");
    Image out = Image::uninitialized(a.mode(), a.width(), a.height());
    blend_kernel(a.data(), b.data(), out.data(), a.byte_size(), detail::blend_weight(alpha));
    return out;
}

Image multiply(const Image& a, const Image& b) {
    require_pair(a, b,
                 {Mode::One, Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::CMYK, Mode::RGBX},
                 "multiply");
    Image out = Image::uninitialized(a.mode(), a.width(), a.height());
    multiply_kernel(a.data(), b.data(), out.data(), a.byte_size());
    return out;
}

}  // namespace imaging
