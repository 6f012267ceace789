#include "core/ui/print_layout.h"

#include <algorithm>

namespace core {

int page_units_to_pixels(int64_t hundredths_mm, int dpi) {
    // 2540 hundredths of a millimetre make an inch.
    constexpr int64_t PER_INCH = 2540;
    const int64_t scaled = hundredths_mm * dpi;
    int64_t quotient = scaled / PER_INCH;
    int64_t remainder = scaled % PER_INCH;
    if (remainder < 0) {  // floor division for negative values
        remainder += PER_INCH;
        --quotient;
    }
    if (2 * remainder > PER_INCH || (2 * remainder == PER_INCH && quotient % 2 != 0)) ++quotient;
    return static_cast<int>(quotient);
}

Rect printable_area(const PageSetup& page, int dpi_x, int dpi_y) {
    const int left = page_units_to_pixels(page.margin_left, dpi_x);
    const int top = page_units_to_pixels(page.margin_top, dpi_y);
    const int right = page_units_to_pixels(page.paper.width, dpi_x) -
                      page_units_to_pixels(page.margin_right, dpi_x);
    const int bottom = page_units_to_pixels(page.paper.height, dpi_y) -
                       page_units_to_pixels(page.margin_bottom, dpi_y);
    return Rect::from_edges(left, top, right, bottom);
}

Rect fit_into(const Rect& area, Size image) {
    if (area.width <= 0 || area.height <= 0 || image.width <= 0 || image.height <= 0) return {};
    const int64_t w_img = image.width, h_img = image.height;
    const int64_t w_area = area.width, h_area = area.height;
    // W / H > RW / RH, compared without division.
    if (w_img * h_area > w_area * h_img) {
        const int h = static_cast<int>(std::max<int64_t>(1, w_area * h_img / w_img));
        return {area.x, area.y + (area.height - h) / 2, area.width, h};
    }
    const int w = static_cast<int>(std::max<int64_t>(1, h_area * w_img / h_img));
    return {area.x + (area.width - w) / 2, area.y, w, area.height};
}

}  // namespace core
