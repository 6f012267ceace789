// Resize: the size arithmetic of the resize dialog (percent to pixels, aspect ratio, the upper
// limit) and the resize operation itself.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.h"
#include "imaging/image.h"

namespace core {

// The resampling methods in the dialog's list order.
inline constexpr std::array<std::string_view, 6> RESAMPLE_FILTERS{"Bicubic", "Bilinear", "Box",
                                                                  "Hamming", "Lanczos",  "Nearest"};
// Largest side in pixels the edits accept in pixel mode.
inline constexpr long long MAX_SIZE = 9999;
// How many characters of each size edit the dialog reads.
inline constexpr size_t RESIZE_EDIT_CHARS = 7;
// The sharpening pass after resizing, as a sharpness enhancement factor.
inline constexpr double RESIZE_SHARPEN_FACTOR = 2.0;

// round(value x numerator / denominator) to the nearest integer, halves to even; exact in
// integers (no floating-point error at the halves). `denominator` > 0.
long long round_ratio(long long value, long long numerator, long long denominator);

// What the dialog writes after the user changed one size edit: the value to write back into
// the same edit (the limit) and the value for the other edit (the kept aspect ratio). Either
// is nothing when that edit keeps its text.
struct SizeEditUpdate {
    std::optional<long long> same;
    std::optional<long long> other;
    bool operator==(const SizeEditUpdate&) const = default;
};

// The reaction to a change of the width edit (`is_width`) or the height edit, given its text:
// an empty edit or one that holds no whole number changes nothing; in pixel mode a value above
// MAX_SIZE is replaced by it; with `preserve` the other side follows the image's own aspect
// ratio (the image's pixel size, also in percent mode).
SizeEditUpdate size_edit_changed(std::wstring_view text, bool is_width, bool is_pixels,
                                 bool preserve, Size image);

// The size in pixels the dialog confirms from its two edits' texts: in percent mode each side
// is round(image side x percent / 100), halves to even. Nothing when an edit holds no whole
// number or a side is below 1. The result may still be too large for the pixel budget (and
// for int: the sides are 64-bit; see fits_pixel_budget).
struct ResizeTarget {
    long long width = 0;
    long long height = 0;
    bool operator==(const ResizeTarget&) const = default;
};
std::optional<ResizeTarget> resize_target(std::wstring_view width_text,
                                          std::wstring_view height_text, bool is_pixels,
                                          Size image);

// "Current size: 800 x 600 Pixels" and the like.
std::wstring size_label(std::wstring_view prefix, Size size);

// `image` resized as the resize command does: '1' through 'L', 'P' through 'RGB' and 'PA'
// through 'RGBA' (palette indices cannot be interpolated), resampled with the method at
// `method` in RESAMPLE_FILTERS, then sharpened with factor 2.0 when asked. Throws
// imaging::Error for a size outside the pixel budget or a method index out of range.
imaging::Image resize_image(const imaging::Image& image, Size size, int method, bool sharpen);

}  // namespace core
