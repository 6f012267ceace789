// The one-click edits of the Edit, Image and Filter menus as recipes per document mode: which
// mode an operation runs in, how the result gets back to the document's mode, and what happens
// to the alpha channel. The operations themselves are the image library's.
#pragma once

#include <optional>

#include "imaging/image.h"

namespace core {

// The edits that run through the per-mode table. The seven fixed filters come in the order of
// their menu items (`action_filter` index 0..6).
enum class EditRecipe {
    invert,
    auto_contrast,
    equalize,
    filter_blur,
    filter_contour,
    filter_detail,
    filter_edge_enhance,
    filter_emboss,
    filter_sharpen,
    filter_smooth,
};

// The recipe of fixed filter `index` (0..6); nullopt outside that range.
std::optional<EditRecipe> fixed_filter_recipe(int index);

// The document image after `recipe`, in the document's mode family:
// - the alpha channel of 'LA', 'RGBA' and 'PA' is saved first and put back unchanged at the
//   end, so 'PA' comes back as 'PA' with its former alpha;
// - 'P' and 'PA' are worked on as 'RGB' and reduced to an adaptive palette of up to 256
//   colours without dithering;
// - 'CMYK' is worked on as 'RGB' and converted back, except that the fixed filters other than
//   CONTOUR run on the inks directly;
// - 'LA' and 'RGBA' are worked on without alpha ('L', 'RGB') by the point operations and with
//   it by the filters.
// Nothing (nullopt) where the edit has no meaning: auto contrast and equalize of a '1' image.
// Throws imaging::ModeError where the library refuses the mode (a fixed filter on '1').
std::optional<imaging::Image> apply_edit_recipe(const imaging::Image& image, EditRecipe recipe);

// The image as 'RGB' (alpha dropped without compositing); nothing when it already is 'RGB'.
std::optional<imaging::Image> convert_to_rgb(const imaging::Image& image);
// The image as grey: 'RGBA' becomes 'LA' with the same alpha, every other mode 'L' ('PA' thus
// loses its alpha); nothing for 'L' and 'LA'.
std::optional<imaging::Image> convert_to_grey(const imaging::Image& image);
// The alpha channel as an 'L' image; ModeError for a mode without alpha.
imaging::Image extract_alpha(const imaging::Image& image);
// The image without its alpha channel: 'RGBA' to 'RGB', 'LA' to 'L', 'PA' to 'P'; ModeError
// for a mode without alpha.
imaging::Image remove_alpha(const imaging::Image& image);

}  // namespace core
