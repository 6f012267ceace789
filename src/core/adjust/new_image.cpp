// New image: the dialog's values and the blank image.
#include "core/adjust/new_image.h"

#include "core/colorref.h"
#include "core/dialog_input.h"
#include "imaging/checked.h"

namespace core {

std::optional<Size> new_image_size(const NewImageTexts& texts) {
    const std::optional<long long> width = read_whole_number(texts.width, NEW_IMAGE_EDIT_CHARS);
    const std::optional<long long> height = read_whole_number(texts.height, NEW_IMAGE_EDIT_CHARS);
    if (!width || !height || !read_whole_number(texts.dpi_x, NEW_IMAGE_EDIT_CHARS) ||
        !read_whole_number(texts.dpi_y, NEW_IMAGE_EDIT_CHARS))
        return std::nullopt;
    // Five characters never exceed 99999, so both sides fit in int.
    if (*width < 1 || *height < 1) return std::nullopt;
    return Size{static_cast<int>(*width), static_cast<int>(*height)};
}

imaging::Image new_image(Size size, uint32_t bgcolor) {
    imaging::check_pixel_budget(size.width, size.height);
    const imaging::Rgb c = CR_TO_RGB(bgcolor);
    return imaging::Image::filled(imaging::Mode::RGB, size.width, size.height,
                                  imaging::Pixel::of({double(c.r), double(c.g), double(c.b)}));
}

}  // namespace core
