// Preview copies for the adjustment dialogs.
#include "core/adjust/adjust_preview.h"

#include <algorithm>
#include <cmath>

#include "imaging/ops/channels.h"
#include "imaging/ops/resize.h"

namespace core {

using imaging::Image;

Size adjust_preview_size(Size image) {
    const int max = ADJUST_PREVIEW_MAX_SIZE;
    if (image.width <= max && image.height <= max) return image;
    const double ratio = static_cast<double>(image.width) / image.height;
    Size size{max, max};
    if (ratio > 1)
        size.height = static_cast<int>(std::trunc(max / ratio));
    else
        size.width = static_cast<int>(std::trunc(max * ratio));
    size.width = std::max(size.width, 1);
    size.height = std::max(size.height, 1);
    return size;
}

Image AdjustPreview::with_alpha(const Image& adjusted) const {
    if (!alpha) return adjusted.copy();
    return imaging::put_alpha(adjusted, *alpha);
}

AdjustPreview make_adjust_preview(const AdjustSource& source) {
    const Size size = adjust_preview_size({source.image.width(), source.image.height()});
    AdjustPreview preview;
    if (size.width == source.image.width() && size.height == source.image.height()) {
        preview.image = source.image.copy();
        if (source.alpha) preview.alpha = source.alpha->copy();
        return preview;
    }
    preview.image = imaging::resize(source.image, size.width, size.height);
    if (source.alpha) preview.alpha = imaging::resize(*source.alpha, size.width, size.height);
    return preview;
}

int page_click_position(int cursor_x, int slider_left, int slider_width, int max) {
    const int channel = slider_width - 20;
    if (channel <= 0) return 0;
    const double p = std::trunc(static_cast<double>(cursor_x - slider_left - 10) / channel * max);
    return static_cast<int>(std::clamp(p, 0.0, static_cast<double>(max)));
}

}  // namespace core
