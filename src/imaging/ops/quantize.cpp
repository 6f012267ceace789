// Quantizing: an image reduced to an adaptive palette of its own.
#include "imaging/ops/quantize.h"

#include "imaging/ops/adaptive_palette.h"
#include "imaging/ops/convert.h"

namespace imaging {

Image quantize(const Image& image, int colors, Dither dither) {
    check_palette_size(colors);
    const bool alpha = mode_info(image.mode()).has_alpha;
    ConvertOptions options;
    options.palette_kind = PaletteKind::Adaptive;
    options.colors = colors;
    options.dither = dither;
    return convert(image, alpha ? Mode::PA : Mode::P, options);
}

}  // namespace imaging
