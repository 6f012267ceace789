// The 'RGB' or 'RGBA' form of an image, for encoders whose libraries take only those (WebP,
// AVIF).
#pragma once

#include "imaging/image.h"

namespace imaging::codec {

// `image` itself when it is 'RGB' or 'RGBA'; otherwise a converted copy kept in `storage`:
// 'LA', 'PA' and 'P' with an integer `transparency` entry become 'RGBA', '1', 'L', 'P', 'I;16'
// and 'CMYK' become 'RGB', all through the library's conversion. Other modes are a
// ModeError naming `format`.
const Image& rgb_source(const Image& image, Image& storage, std::string_view format);

}  // namespace imaging::codec
