// Nearest palette colours, and mapping an RGB picture onto a palette with or without dithering.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.h"
#include "imaging/ops/dither.h"

namespace imaging {

// Finds the palette entry nearest to a colour: squared Euclidean distance in RGB, the lowest
// index wins a tie. Exact, but fast on whole images: for each 8 x 8 x 8 cell of the colour cube
// that a picture touches it keeps, once, the few entries that can be nearest to some colour of
// that cell, so a pixel is compared with those only.
class PaletteMatcher {
  public:
    explicit PaletteMatcher(const Palette& palette);

    int nearest(uint8_t r, uint8_t g, uint8_t b) {
        const unsigned cell = ((r >> 3u) << 10u) | ((g >> 3u) << 5u) | (b >> 3u);
        unsigned count = counts_[cell];
        if (count == 0) count = fill_cell(cell);
        const uint8_t* list = candidates_.data() + offsets_[cell];
        if (count == 1) return list[0];
        return search(list, count, r, g, b);
    }

    int size() const { return size_; }

  private:
    unsigned fill_cell(unsigned cell);
    int search(const uint8_t* list, unsigned count, int r, int g, int b) const;

    int size_;
    int32_t red_[256], green_[256], blue_[256];
    bool duplicate_[256];  // a colour seen at a lower index, which always wins the tie
    // Per cell of the 32 x 32 x 32 grid: number of candidates (0 while not yet computed) and
    // where their indices start in candidates_.
    std::vector<uint16_t> counts_;
    std::vector<uint32_t> offsets_;
    std::vector<uint8_t> candidates_;
};

// Index of the palette entry nearest to `colour` (squared Euclidean, lowest index on a tie);
// -1 for an empty palette.
int get_closest_palette_color(const Palette& palette, Rgb colour);

// What the program needs for a picked colour: for 'L' and 'LA' images the grey value
// 0.299 R + 0.587 G + 0.114 B rounded half to even; for palette images the nearest entry of the
// image's palette, as a conversion to that palette would choose it. Other modes: ModeError.
int get_closest_palette_color(const Image& image, Rgb colour);

// The Web palette: 256 entries, black at 0..9 and 226..255, the cube of 0, 51, ..., 255 at
// 10 + r + 6 g + 36 b (r, g, b the levels 0..5).
Palette web_palette();

// Maps an 'RGB' image onto `palette` ('P' result carrying that palette). Floyd-Steinberg
// dithering spreads each pixel's error onto its unvisited neighbours (7/16 right, 3/16 below
// left, 5/16 below, 1/16 below right).
Image map_to_palette(const Image& rgb, const Palette& palette, Dither dither);

// As map_to_palette with the Web palette, computed directly from the levels.
Image map_to_web_palette(const Image& rgb, Dither dither);

}  // namespace imaging
