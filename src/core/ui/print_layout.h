// Where a printed picture lands: the page set-up's paper and margins (hundredths of a
// millimetre) turned into printer pixels, and the picture fitted into what they leave.
#pragma once

#include <cstdint>

#include "core/geometry.h"

namespace core {

// Paper and margins as the page set-up dialog gives them, in hundredths of a millimetre.
struct PageSetup {
    Size paper{21000, 29700};  // A4
    int margin_left = 1000;
    int margin_top = 1500;
    int margin_right = 1000;
    int margin_bottom = 1500;
};

// Hundredths of a millimetre as printer pixels at `dpi`, rounded to the nearest pixel with
// halves to even. Exact: no floating-point error decides a half.
int page_units_to_pixels(int64_t hundredths_mm, int dpi);

// The area inside the margins in printer pixels: left and top margins converted, right and
// bottom edges the converted paper size less the converted margins.
Rect printable_area(const PageSetup& page, int dpi_x, int dpi_y);

// An image of `image` pixels scaled into `area` keeping its aspect ratio: filling the width
// when the image is relatively wider, else the height, and centred along the other axis
// (sizes and offsets rounded down, never below one pixel). Empty when `area` or the image is.
Rect fit_into(const Rect& area, Size image);

// Where the picture goes on a page of a printer with that resolution.
inline Rect print_destination(const PageSetup& page, int dpi_x, int dpi_y, Size image) {
    return fit_into(printable_area(page, dpi_x, dpi_y), image);
}

}  // namespace core
