// The reduced copy that the adjustment dialogs preview on, and the slider arithmetic they share.
#pragma once

#include <optional>

#include "core/geometry.h"
#include "imaging/image.h"

namespace core {

// Longest side of a preview, in pixels.
inline constexpr int ADJUST_PREVIEW_MAX_SIZE = 256;

// The preview size of an image: the image's own when it fits 256 x 256, else the longer side
// 256 and the other one scaled and truncated, never below 1.
Size adjust_preview_size(Size image);

// The preview size for a view of `view` pixels, so that the preview grows with its dialog: the
// image reduced to fit the view, never smaller than adjust_preview_size(image) and never
// larger than the image itself (1:1).
Size adjust_preview_size(Size image, Size view);

// The picture an adjustment works on and the alpha it must keep, taken apart once.
struct AdjustSource {
    imaging::Image image;                 // no alpha band ('L' or 'RGB')
    std::optional<imaging::Image> alpha;  // 'L'
};

// A preview: the reduced picture without alpha and the reduced alpha, if any.
struct AdjustPreview {
    imaging::Image image;
    std::optional<imaging::Image> alpha;
    // The reduction: the preview's longer side over the source's (1 for a copy). A parameter
    // measured in pixels (a blur's radius) is multiplied by it, so that the preview looks as
    // the whole picture will.
    double scale = 1.0;
    // The picture with the alpha attached, as the dialog shows it.
    imaging::Image with_alpha(const imaging::Image& adjusted) const;
};

// The source reduced to the preview size (the library's default resampling), alpha and picture
// alike; a source that fits is copied.
AdjustPreview make_adjust_preview(const AdjustSource& source);
// The same at a size of adjust_preview_size(source, view).
AdjustPreview make_adjust_preview(const AdjustSource& source, Size size);

// The slider position a click in a slider's channel jumps to: the cursor's place between the
// two ends of the channel, 10 pixels inside the slider's window on either side, as 0..max.
// Positions outside the channel are clamped to its ends.
int page_click_position(int cursor_x, int slider_left, int slider_width, int max);

}  // namespace core
