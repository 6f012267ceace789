// Conversion of document images to the 'RGB' / 'RGBA' input of the WebP and AVIF encoders.
#include "imaging/codecs/rgb_source.h"

#include "imaging/codecs/compose.h"

namespace imaging::codec {

const Image& rgb_source(const Image& image, Image& storage, std::string_view format) {
    require_mode(image,
                 {Mode::One, Mode::L, Mode::LA, Mode::P, Mode::PA, Mode::RGB, Mode::RGBA,
                  Mode::CMYK, Mode::I16},
                 format);
    const Mode mode = image.mode();
    if (mode == Mode::RGB || mode == Mode::RGBA) return image;
    const int w = image.width(), h = image.height();
    if (mode == Mode::CMYK) {
        storage = Image(Mode::RGB, w, h);
        for (int y = 0; y < h; ++y) {
            const uint8_t* __restrict s = image.row(y);
            uint8_t* __restrict d = storage.row(y);
            for (int x = 0; x < w; ++x) {
                const int k = 255 - s[4 * x + 3];
                for (int c = 0; c < 3; ++c)
                    d[3 * x + c] = static_cast<uint8_t>(((255 - s[4 * x + c]) * k + 127) / 255);
            }
        }
        return storage;
    }
    Image rgba = to_rgba(image);
    const InfoValue* t = image.info_get("transparency");
    const bool alpha =
        mode == Mode::LA || mode == Mode::PA || (mode == Mode::P && t && t->is_int());
    if (alpha) {
        storage = std::move(rgba);
        return storage;
    }
    storage = Image(Mode::RGB, w, h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* __restrict s = rgba.row(y);
        uint8_t* __restrict d = storage.row(y);
        for (int x = 0; x < w; ++x) {
            d[3 * x] = s[4 * x];
            d[3 * x + 1] = s[4 * x + 1];
            d[3 * x + 2] = s[4 * x + 2];
        }
    }
    return storage;
}

}  // namespace imaging::codec
