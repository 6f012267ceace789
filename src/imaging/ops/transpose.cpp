// Transpose: pixels moved whole. Quarter turns and diagonal mirrors walk the image in square
// tiles so that both the rows read and the rows written stay in cache.
#include "imaging/ops/transpose.h"

#include <algorithm>
#include <cstring>

namespace imaging {
namespace {

constexpr int TILE = 64;

// Destination position of source (x, y) for an image of w x h.
struct Map {
    bool swap;                // output is h x w
    bool mirror_x, mirror_y;  // applied to the output coordinates
};

Map map_of(Transpose op) {
    switch (op) {
        case Transpose::FLIP_LEFT_RIGHT:
            return {false, true, false};
        case Transpose::FLIP_TOP_BOTTOM:
            return {false, false, true};
        case Transpose::ROTATE_180:
            return {false, true, true};
        case Transpose::TRANSPOSE:
            return {true, false, false};
        case Transpose::ROTATE_90:
            return {true, false, true};  // (x, y) -> (y, w-1-x)
        case Transpose::ROTATE_270:
            return {true, true, false};  // (x, y) -> (h-1-y, x)
        case Transpose::TRANSVERSE:
            return {true, true, true};
    }
    return {false, false, false};
}

template <int N>
void move_tiles(const Image& in, Image& out, const Map& m) {
    const int w = in.width(), h = in.height();
    const int ow = out.width(), oh = out.height();
    for (int ty = 0; ty < h; ty += TILE) {
        const int ty1 = std::min(h, ty + TILE);
        for (int tx = 0; tx < w; tx += TILE) {
            const int tx1 = std::min(w, tx + TILE);
            for (int y = ty; y < ty1; ++y) {
                const uint8_t* __restrict s = in.row(y);
                // Output column (swap) is the source row.
                const int ox = m.mirror_x ? ow - 1 - y : y;
                for (int x = tx; x < tx1; ++x) {
                    const int oy = m.mirror_y ? oh - 1 - x : x;
                    std::memcpy(out.row(oy) + static_cast<size_t>(ox) * N,
                                s + static_cast<size_t>(x) * N, N);
                }
            }
        }
    }
}

template <int N>
void flip_rows(const Image& in, Image& out, const Map& m) {
    const int w = in.width(), h = in.height();
    for (int y = 0; y < h; ++y) {
        const uint8_t* __restrict s = in.row(y);
        uint8_t* __restrict d = out.row(m.mirror_y ? h - 1 - y : y);
        if (!m.mirror_x) {
            std::memcpy(d, s, in.stride());
            continue;
        }
        for (int x = 0; x < w; ++x)
            std::memcpy(d + static_cast<size_t>(w - 1 - x) * N, s + static_cast<size_t>(x) * N, N);
    }
}

template <int N>
void run(const Image& in, Image& out, const Map& m) {
    if (m.swap)
        move_tiles<N>(in, out, m);
    else
        flip_rows<N>(in, out, m);
}

}  // namespace

Image transpose(const Image& image, Transpose op) {
    const Map m = map_of(op);
    Image out(image.mode(), m.swap ? image.height() : image.width(),
              m.swap ? image.width() : image.height());
    if (image.mode() == Mode::P || image.mode() == Mode::PA) out.set_palette(image.palette());
    out.info() = image.info();
    if (image.empty()) return out;
    switch (image.pixel_size()) {
        case 1:
            run<1>(image, out, m);
            break;
        case 2:
            run<2>(image, out, m);
            break;
        case 3:
            run<3>(image, out, m);
            break;
        default:
            run<4>(image, out, m);
            break;
    }
    return out;
}

}  // namespace imaging
