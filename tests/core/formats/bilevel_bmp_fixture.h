// 1-bit BMP files built in memory, with the two palette entries given: 8 x 4 pixels, index 1
// where (x + 2 * y) % 3 == 0 and index 0 elsewhere, rows stored bottom-up as Windows writes them.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/codecs/io.h"

namespace velumo_test {

using BmpColour = std::array<uint8_t, 3>;  // R, G, B

inline constexpr int BILEVEL_BMP_WIDTH = 8;
inline constexpr int BILEVEL_BMP_HEIGHT = 4;

inline int bilevel_bmp_index(int x, int y) {
    return (x + 2 * y) % 3 == 0 ? 1 : 0;
}

inline imaging::Bytes bilevel_bmp(BmpColour entry0, BmpColour entry1) {
    using imaging::codec::put_u16le;
    using imaging::codec::put_u32le;
    constexpr int W = BILEVEL_BMP_WIDTH, H = BILEVEL_BMP_HEIGHT;
    constexpr uint32_t STRIDE = 4;  // one byte of pixels, padded to four
    constexpr uint32_t OFFSET = 14 + 40 + 2 * 4;
    imaging::Bytes bmp = {'B', 'M'};
    put_u32le(bmp, OFFSET + STRIDE * H);
    put_u32le(bmp, 0);
    put_u32le(bmp, OFFSET);
    put_u32le(bmp, 40);
    put_u32le(bmp, W);
    put_u32le(bmp, H);
    put_u16le(bmp, 1);
    put_u16le(bmp, 1);  // bits per pixel
    put_u32le(bmp, 0);  // BI_RGB
    put_u32le(bmp, STRIDE * H);
    put_u32le(bmp, 2835);
    put_u32le(bmp, 2835);
    put_u32le(bmp, 2);  // colours used
    put_u32le(bmp, 0);
    for (const BmpColour& c : {entry0, entry1})
        bmp.insert(bmp.end(), {c[2], c[1], c[0], 0});
    for (int y = H - 1; y >= 0; --y) {
        uint8_t bits = 0;
        for (int x = 0; x < W; ++x)
            bits = static_cast<uint8_t>(bits | bilevel_bmp_index(x, y) << (7 - x));
        bmp.insert(bmp.end(), {bits, 0, 0, 0});
    }
    return bmp;
}

}  // namespace velumo_test
