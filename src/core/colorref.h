// Colour values: COLORREF integers (0x00BBGGRR, red in the low byte) as settings and Windows
// calls use them, and (R, G, B) triples as image operations use them.
#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace core {

constexpr imaging::Rgb CR_TO_RGB(uint32_t c) {
    return {static_cast<uint8_t>(c & 255), static_cast<uint8_t>((c >> 8) & 255),
            static_cast<uint8_t>((c >> 16) & 255)};
}

constexpr uint32_t RGB_TO_CR(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16);
}

constexpr uint32_t RGB_TO_CR(imaging::Rgb c) {
    return RGB_TO_CR(c.r, c.g, c.b);
}

}  // namespace core
