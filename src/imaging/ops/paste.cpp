// Paste: clipped row copies, or a per-sample blend through a mask.
#include "imaging/ops/paste.h"

#include <algorithm>
#include <cstring>

namespace imaging {
namespace {

inline uint8_t div255(unsigned v) {
    v += 128;
    return static_cast<uint8_t>((v + (v >> 8)) >> 8);
}

}  // namespace

void paste(Image& dst, const Image& src, int x, int y, const Image* mask) {
    if (dst.mode() != src.mode())
        throw ModeError("paste: mode " + std::string(src.mode_name()) + " into " +
                        std::string(dst.mode_name()) + " not supported");
    int mask_step = 0, mask_offset = 0;
    if (mask) {
        require_mode(*mask, {Mode::One, Mode::L, Mode::LA, Mode::RGBA}, "paste mask");
        require_mode(dst,
                     {Mode::One, Mode::L, Mode::P, Mode::LA, Mode::PA, Mode::RGB, Mode::RGBA,
                      Mode::CMYK, Mode::RGBX, Mode::YCbCr, Mode::HSV, Mode::LAB},
                     "paste with mask");
        if (mask->width() != src.width() || mask->height() != src.height())
            throw Error("paste: mask size differs from the image's");
        mask_step = mask->pixel_size();
        mask_offset = mask_step - 1;  // the alpha of LA and RGBA, the value of '1' and L
    }
    // Clip the source rectangle to the destination, in 64-bit so no sum overflows.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + src.width(), dst.width());
    const int64_t y1 = std::min<int64_t>(int64_t{y} + src.height(), dst.height());
    if (x0 >= x1 || y0 >= y1) return;
    const int bpp = src.pixel_size();
    const int n = static_cast<int>(x1 - x0);
    const int sx = static_cast<int>(x0 - x);
    const bool indexed = dst.mode() == Mode::P || dst.mode() == Mode::PA;
    for (int64_t yy = y0; yy < y1; ++yy) {
        const int sy = static_cast<int>(yy - y);
        const uint8_t* __restrict s = src.row(sy) + static_cast<size_t>(sx) * bpp;
        uint8_t* __restrict d = dst.row(static_cast<int>(yy)) + static_cast<size_t>(x0) * bpp;
        if (!mask) {
            std::memcpy(d, s, static_cast<size_t>(n) * bpp);
            continue;
        }
        const uint8_t* mrow = mask->row(sy) + static_cast<size_t>(sx) * mask_step + mask_offset;
        for (int i = 0; i < n; ++i) {
            const unsigned m = mrow[static_cast<size_t>(i) * mask_step];
            uint8_t* dp = d + static_cast<size_t>(i) * bpp;
            const uint8_t* sp = s + static_cast<size_t>(i) * bpp;
            if (indexed) {
                if (m >= 128) std::memcpy(dp, sp, bpp);
                continue;
            }
            for (int c = 0; c < bpp; ++c)
                dp[c] = div255(dp[c] * (255 - m) + sp[c] * m);
        }
    }
}

}  // namespace imaging
