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

Size adjust_preview_size(Size image, Size view) {
    const Size least = adjust_preview_size(image);
    if (least.width == image.width && least.height == image.height) return image;
    if (view.width <= 0 || view.height <= 0) return least;
    const double fit = std::min(static_cast<double>(view.width) / image.width,
                                static_cast<double>(view.height) / image.height);
    if (fit >= 1) return image;
    const Size fitted{std::max(static_cast<int>(std::trunc(image.width * fit)), 1),
                      std::max(static_cast<int>(std::trunc(image.height * fit)), 1)};
    if (fitted.width <= least.width && fitted.height <= least.height) return least;
    return fitted;
}

Image AdjustPreview::with_alpha(const Image& adjusted) const {
    if (!alpha) return adjusted.copy();
    return imaging::put_alpha(adjusted, *alpha);
}

AdjustPreview make_adjust_preview(const AdjustSource& source) {
    return make_adjust_preview(source,
                               adjust_preview_size({source.image.width(), source.image.height()}));
}

AdjustPreview make_adjust_preview(const AdjustSource& source, Size size) {
    AdjustPreview preview;
    if (size.width == source.image.width() && size.height == source.image.height()) {
        preview.image = source.image.copy();
        if (source.alpha) preview.alpha = source.alpha->copy();
        return preview;
    }
    preview.image = imaging::resize(source.image, size.width, size.height);
    if (source.alpha) preview.alpha = imaging::resize(*source.alpha, size.width, size.height);
    preview.scale = source.image.width() >= source.image.height()
                        ? static_cast<double>(size.width) / source.image.width()
                        : static_cast<double>(size.height) / source.image.height();
    return preview;
}

int page_click_position(int cursor_x, int slider_left, int slider_width, int max) {
    const int channel = slider_width - 20;
    if (channel <= 0) return 0;
    const double p = std::trunc(static_cast<double>(cursor_x - slider_left - 10) / channel * max);
    return static_cast<int>(std::clamp(p, 0.0, static_cast<double>(max)));
}

}  // namespace core
