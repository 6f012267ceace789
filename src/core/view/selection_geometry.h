// Arithmetic of the selection rectangle on the canvas's bitmap view: the rubber band, moving,
// following the zoom, and zoom-to-rectangle. All rectangles are in view coordinates (image
// pixels x zoom, the image's top-left corner at 0, 0) and are outer rectangles of the
// selection window.
#pragma once

#include <optional>

#include "core/geometry.h"

namespace core {

// The selection window's client area lies this far inside its outer rectangle on each side.
inline constexpr int SELECTION_BORDER = 3;

// The selection rectangle from the selection window's client position and size (what its
// move and size messages report).
Rect selection_rect_from_client(Point client_pos, Size client_size);

// The rubber band from `start` to the mouse at `mouse` in a view of size `view`: on each axis
// it runs from the mouse to the start when the mouse is before the start (stopping at 0), else
// from the start towards the mouse (stopping at the view's edge). Never negative in size.
Rect band_rect(Point start, Point mouse, Size view);
// A band is shown only once it has both a width and a height.
inline bool band_visible(const Rect& band) {
    return band.width > 0 && band.height > 0;
}

// The top-left corner of a selection of size `selection` being moved: the mouse at `mouse`
// (view coordinates) holds it at `grip` (selection client coordinates of the press). The
// selection stays inside the view; one larger than the view stays at 0 on that axis.
Point moved_selection(Point mouse, Point grip, Size selection, Size view);

// The selection after the canvas zoom changed by `factor` (new zoom / old zoom), so that it
// covers the same image pixels: each member scaled and rounded.
Rect rescale_selection(const Rect& selection, double factor);

// The selection in image pixels: each member divided by the zoom and rounded.
Rect selection_in_image(const Rect& selection, double zoom);

// The image pixels that Copy takes from a selection: each member divided by the zoom and
// truncated, so the region never reaches past the pixels under the selection.
Rect copy_region(const Rect& selection, double zoom);

// The box that Crop cuts from a selection, each edge divided by the zoom; the crop itself
// rounds the edges to whole pixels.
struct CropBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CropBox&) const = default;
};
CropBox crop_box(const Rect& selection, double zoom);

// What a zoom gesture does: the new zoom and the normalised scroll positions to go to.
struct ZoomToRect {
    double zoom = 1.0;
    double scroll_x = 0.0;
    double scroll_y = 0.0;
};

// Zoom to the marked rectangle `selection` on a view of size `view` at `zoom`, in a canvas
// with client size `canvas`: the new zoom makes the marked image area fill the canvas along
// the axis that limits it, and the selection's place within its free travel on each axis
// (0 at the left or top, 1 at the right or bottom) becomes the scroll position 2 c - 1.
// nullopt, meaning "change nothing", for an empty selection, one spanning the whole view on
// an axis (no free travel), a zoom that is not positive, or a canvas without area.
std::optional<ZoomToRect> zoom_to_rect(const Rect& selection, Size view, Size canvas, double zoom);

}  // namespace core
