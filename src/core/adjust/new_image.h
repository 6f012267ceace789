// New image: the values the new-image dialog accepts and the blank image it makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/geometry.h"
#include "imaging/image.h"

namespace core {

// How many characters of each edit the dialog reads.
inline constexpr size_t NEW_IMAGE_EDIT_CHARS = 5;

// The texts of the dialog's four edits.
struct NewImageTexts {
    std::wstring_view width;
    std::wstring_view height;
    std::wstring_view dpi_x;
    std::wstring_view dpi_y;
};

// The size the dialog confirms: the first five characters of every edit must be a whole
// number (the resolutions are only checked, the image carries none) and both sides at least
// 1. Nothing otherwise. The size may still exceed the pixel budget.
std::optional<Size> new_image_size(const NewImageTexts& texts);

// A blank 'RGB' image of `size`, every pixel the COLORREF `bgcolor`. Throws imaging::Error
// for a size outside the pixel budget or without the memory for it.
imaging::Image new_image(Size size, uint32_t bgcolor);

}  // namespace core
