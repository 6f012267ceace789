// Dithering: how a reduction to fewer colours spreads the error it makes.
#pragma once

#include <cstdint>

namespace imaging {

enum class Dither : uint8_t { None, FloydSteinberg };

}  // namespace imaging
