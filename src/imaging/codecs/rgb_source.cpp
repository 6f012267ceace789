// Conversion of document images to the 'RGB' / 'RGBA' input of the WebP and AVIF encoders.
#include "imaging/codecs/rgb_source.h"

#include "imaging/ops/convert.h"

namespace imaging::codec {

const Image& rgb_source(const Image& image, Image& storage, std::string_view format) {
    require_mode(image,
                 {Mode::One, Mode::L, Mode::LA, Mode::P, Mode::PA, Mode::RGB, Mode::RGBA,
                  Mode::CMYK, Mode::I16},
                 format);
    const Mode mode = image.mode();
    if (mode == Mode::RGB || mode == Mode::RGBA) return image;
    const InfoValue* t = image.info_get("transparency");
    const bool alpha =
        mode == Mode::LA || mode == Mode::PA || (mode == Mode::P && t && t->is_int());
    storage = convert(image, alpha ? Mode::RGBA : Mode::RGB);
    return storage;
}

}  // namespace imaging::codec
