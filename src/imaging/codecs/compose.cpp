// Frame composition for the animated formats.
#include "imaging/codecs/compose.h"

#include <algorithm>
#include <cstring>

namespace imaging::codec {

Rect clip_rect(const Image& canvas, Rect r) {
    int x0 = std::clamp(r.x, 0, canvas.width());
    int y0 = std::clamp(r.y, 0, canvas.height());
    // 64-bit sums: offsets and sizes come from files and may be near INT_MAX.
    int x1 = static_cast<int>(std::clamp<int64_t>(int64_t{r.x} + r.width, x0, canvas.width()));
    int y1 = static_cast<int>(std::clamp<int64_t>(int64_t{r.y} + r.height, y0, canvas.height()));
    return {x0, y0, x1 - x0, y1 - y0};
}

Image to_rgba(const Image& src) {
    require_mode(
        src, {Mode::One, Mode::L, Mode::P, Mode::LA, Mode::PA, Mode::RGB, Mode::RGBA, Mode::I16},
        "to RGBA");
    Image out(Mode::RGBA, src.width(), src.height());
    const InfoValue* t = src.info_get("transparency");
    int key = t && t->is_int() ? static_cast<int>(t->as_int()) : -1;
    int key_r = -1, key_g = -1, key_b = -1;
    if (t && t->is_list() && t->as_list().size() == 3) {
        auto v = t->as_ints();
        key_r = static_cast<int>(v[0]), key_g = static_cast<int>(v[1]);
        key_b = static_cast<int>(v[2]);
    }
    uint8_t lut[256][4];
    if (src.mode() == Mode::P || src.mode() == Mode::PA) {
        const Palette& pal = src.palette();
        for (int i = 0; i < 256; ++i) {
            // Indices past the palette show as black, as most viewers do.
            bool in = i < pal.size();
            lut[i][0] = in ? pal.rgb[3 * i] : 0;
            lut[i][1] = in ? pal.rgb[3 * i + 1] : 0;
            lut[i][2] = in ? pal.rgb[3 * i + 2] : 0;
            lut[i][3] = i == key ? 0 : 255;
        }
    }
    for (int y = 0; y < src.height(); ++y) {
        const uint8_t* s = src.row(y);
        uint8_t* d = out.row(y);
        const int w = src.width();
        switch (src.mode()) {
            case Mode::One:
            case Mode::L:
                for (int x = 0; x < w; ++x) {
                    d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = s[x];
                    d[4 * x + 3] = s[x] == key ? 0 : 255;
                }
                break;
            case Mode::I16: {
                const auto* s16 = src.row_as<uint16_t>(y);
                for (int x = 0; x < w; ++x) {
                    d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = static_cast<uint8_t>(s16[x] >> 8);
                    d[4 * x + 3] = s16[x] == key ? 0 : 255;
                }
                break;
            }
            case Mode::LA:
                for (int x = 0; x < w; ++x) {
                    d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = s[2 * x];
                    d[4 * x + 3] = s[2 * x + 1];
                }
                break;
            case Mode::P:
                for (int x = 0; x < w; ++x)
                    std::memcpy(d + 4 * x, lut[s[x]], 4);
                break;
            case Mode::PA:
                for (int x = 0; x < w; ++x) {
                    std::memcpy(d + 4 * x, lut[s[2 * x]], 3);
                    d[4 * x + 3] = s[2 * x + 1];
                }
                break;
            case Mode::RGB:
                for (int x = 0; x < w; ++x) {
                    d[4 * x] = s[3 * x];
                    d[4 * x + 1] = s[3 * x + 1];
                    d[4 * x + 2] = s[3 * x + 2];
                    bool keyed =
                        s[3 * x] == key_r && s[3 * x + 1] == key_g && s[3 * x + 2] == key_b;
                    d[4 * x + 3] = keyed ? 0 : 255;
                }
                break;
            default:  // RGBA
                std::memcpy(d, s, 4 * static_cast<size_t>(w));
                break;
        }
    }
    return out;
}

void paste(Image& canvas, const Image& src, int x, int y, bool blend) {
    Rect r = clip_rect(canvas, {x, y, src.width(), src.height()});
    if (r.width == 0 || r.height == 0) return;
    const size_t bpp = static_cast<size_t>(canvas.pixel_size());
    blend = blend && canvas.mode() == Mode::RGBA;
    for (int yy = r.y; yy < r.y + r.height; ++yy) {
        const uint8_t* s = src.row(yy - y) + (r.x - x) * bpp;
        uint8_t* d = canvas.row(yy) + r.x * bpp;
        if (!blend) {
            std::memcpy(d, s, r.width * bpp);
            continue;
        }
        for (int i = 0; i < r.width; ++i, s += 4, d += 4) {
            unsigned sa = s[3];
            if (sa == 255) {
                std::memcpy(d, s, 4);
            } else if (sa != 0) {
                // Straight-alpha "over": out_a = sa + da (1 - sa); colour weighted by alpha.
                unsigned da = d[3] * (255 - sa) / 255;
                unsigned oa = sa + da;
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uint8_t>((s[c] * sa + d[c] * da + oa / 2) / oa);
                d[3] = static_cast<uint8_t>(oa);
            }
        }
    }
}

void fill_rect(Image& canvas, Rect rect, const uint8_t* pixel) {
    Rect r = clip_rect(canvas, rect);
    const size_t bpp = static_cast<size_t>(canvas.pixel_size());
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint8_t* d = canvas.row(y) + r.x * bpp;
        for (int x = 0; x < r.width; ++x, d += bpp)
            std::memcpy(d, pixel, bpp);
    }
}

Image crop_rect(const Image& canvas, Rect rect) {
    Rect r = clip_rect(canvas, rect);
    Image out(canvas.mode(), r.width, r.height);
    // A frame outside the canvas saves nothing (an empty image has no rows to copy into).
    if (r.width < 1 || r.height < 1) return out;
    const size_t bpp = static_cast<size_t>(canvas.pixel_size());
    for (int y = 0; y < r.height; ++y)
        std::memcpy(out.row(y), canvas.row(r.y + y) + r.x * bpp, r.width * bpp);
    return out;
}

void restore_rect(Image& canvas, const Image& saved, Rect rect) {
    Rect r = clip_rect(canvas, rect);
    if (saved.width() != r.width || saved.height() != r.height || r.width < 1 || r.height < 1)
        return;
    const size_t bpp = static_cast<size_t>(canvas.pixel_size());
    for (int y = 0; y < r.height; ++y)
        std::memcpy(canvas.row(r.y + y) + r.x * bpp, saved.row(y), r.width * bpp);
}

}  // namespace imaging::codec
