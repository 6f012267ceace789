// Colour depth conversion: which targets the colour depth dialog offers for an image, the
// colour count it reads, and the conversion of an image to the chosen target.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "imaging/image.h"

namespace core {

// The targets in the order the dialog looks for the checked one.
enum class DepthTarget {
    RGBA,
    CMYK,
    RGB,
    LA,
    PA,
    L,
    P256,
    P16,
    P2,
    One,
    PCustom,
};
inline constexpr int DEPTH_TARGET_COUNT = 11;

// Which targets the dialog enables when it opens, and which one starts checked.
struct DepthDialogStart {
    std::array<bool, DEPTH_TARGET_COUNT> enabled{};
    DepthTarget checked = DepthTarget::RGB;

    bool is_enabled(DepthTarget t) const { return enabled[static_cast<int>(t)]; }
};

// Alpha targets only for an image with alpha; the image's own form is not offered (for 'P'
// the palette size decides which of 256, 16 and 2 colours that is); 'L' starts checked for
// an 'RGB' image, 'RGB' for every other.
DepthDialogStart depth_dialog_start(const imaging::Image& image);

// How many characters of the custom colour count the dialog reads.
inline constexpr size_t CUSTOM_COLORS_CHARS = 3;

// The custom colour count from the edit's text: its first three characters as a whole number,
// clamped to 2..256; nothing when they hold no whole number.
std::optional<int> custom_color_count(std::wstring_view text);

// Lengthens the palette of a 'P' or 'PA' image to `size` entries with black ones; a longer
// palette and the pixels stay as they are. The bits per pixel reported for a 'P' image follow
// its palette length, so a picture quantised to 16 colours that holds only 5 still reports 4.
void force_pal_size(imaging::Image& image, int size);

// `image` converted to `target`. `dither` selects Floyd-Steinberg for the palette targets and
// '1'; `colors` (2..256) is the custom count. Alpha targets keep the source's alpha exactly.
// Throws imaging::ModeError for a source the library cannot convert.
imaging::Image change_depth(const imaging::Image& image, DepthTarget target, bool dither,
                            int colors = 256);

}  // namespace core
