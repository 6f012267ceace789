// The canvas's view state without its window: which bitmap size it shows, at which zoom and
// scroll position, and how far it can scroll. The canvas window owns one, forwards its
// operations here with its current outer size, and applies the returned layout (move the
// bitmap view, set the scroll bars); it emits the zoom and scroll events itself.
#pragma once

#include <optional>

#include "core/geometry.h"
#include "core/view/canvas_geometry.h"

namespace core {

enum class Axis { Horizontal, Vertical };

class CanvasState {
  public:
    bool initialized() const { return initialized_; }
    bool has_bitmap() const { return has_bitmap_; }
    double zoom() const { return zoom_; }
    Size bitmap_size() const { return bitmap_; }
    // The bitmap at the zoom, truncated: the size of the bitmap view.
    Size image_size() const { return image_; }
    double scroll_x() const { return scroll_x_; }
    double scroll_y() const { return scroll_y_; }
    int scroll_max_x_px() const { return scroll_max_x_; }
    int scroll_max_y_px() const { return scroll_max_y_; }

    // A new bitmap of size `bitmap`: at the zoom that fits `outer` (never enlarging) with
    // `zoom_to_fit`, else at `zoom` or 1. Scroll positions are kept; the layout resets them on
    // an axis where the image fits. The zoom changed (event due).
    CanvasLayout load(Size bitmap, bool zoom_to_fit, std::optional<double> zoom, Size outer);

    // A replacement bitmap of the same size keeps zoom and scroll: returns nullopt. Before the
    // first load it is a load with `zoom_to_fit` instead and returns that layout (zoom event
    // due).
    std::optional<CanvasLayout> update(Size bitmap, bool zoom_to_fit, Size outer);

    // Back to empty: zoom 1 (event due), scroll 0, no bitmap.
    void clear();

    // The zoom operations; each returns the new layout, or nullopt without a bitmap. The
    // scroll positions stay, so the same part of the image stays in view.
    std::optional<CanvasLayout> set_zoom(double zoom, Size outer);
    std::optional<CanvasLayout> zoom_in(Size outer) {
        return set_zoom(core::zoom_in(zoom_), outer);
    }
    std::optional<CanvasLayout> zoom_out(Size outer) {
        return set_zoom(core::zoom_out(zoom_), outer);
    }
    std::optional<CanvasLayout> zoom_original_size(Size outer) { return set_zoom(1.0, outer); }
    // A new zoom around canvas pixel `at`: the picture point under it stays there (as far as
    // the picture's edges allow; a picture that fits is centred).
    std::optional<CanvasLayout> zoom_at(double zoom, Point at, Size outer);

    // Layout for the canvas's outer size (after a resize or any change); nullopt without a
    // bitmap. Updates the scroll positions of fitting axes and the scroll maxima.
    std::optional<CanvasLayout> layout(Size outer);

    // Sets a normalised position directly (followers of another canvas; no event).
    std::optional<CanvasLayout> scroll_to(Axis axis, double s, Size outer);

    // A scroll-bar request on an axis: the new position, set here, or nullopt when the view
    // does not move (no event). The caller then lays out and emits the scroll event.
    std::optional<double> scroll_request(Axis axis, ScrollRequest request, int thumb);

    // Pixel offset of an axis's current position (what a drag starts from).
    int scroll_offset_px(Axis axis) const;

  private:
    bool initialized_ = false;
    bool has_bitmap_ = false;
    double zoom_ = 1.0;
    Size bitmap_;
    Size image_;
    double scroll_x_ = 0.0;
    double scroll_y_ = 0.0;
    int scroll_max_x_ = 0;
    int scroll_max_y_ = 0;
};

}  // namespace core
