// The canvas's view state.
#include "core/view/canvas_state.h"

#include "core/view/zoom_at_point.h"

namespace core {

CanvasLayout CanvasState::load(Size bitmap, bool zoom_to_fit, std::optional<double> zoom,
                               Size outer) {
    initialized_ = true;
    has_bitmap_ = true;
    bitmap_ = bitmap;
    const double z = zoom_to_fit ? fit_zoom(outer, bitmap) : zoom.value_or(1.0);
    return *set_zoom(z, outer);
}

std::optional<CanvasLayout> CanvasState::update(Size bitmap, bool zoom_to_fit, Size outer) {
    if (!initialized_) return load(bitmap, zoom_to_fit, std::nullopt, outer);
    return std::nullopt;
}

void CanvasState::clear() {
    *this = CanvasState{};
}

std::optional<CanvasLayout> CanvasState::set_zoom(double zoom, Size outer) {
    zoom_ = zoom;
    image_ = zoomed_size(bitmap_, zoom_);
    return layout(outer);
}

std::optional<CanvasLayout> CanvasState::zoom_at(double zoom, Point at, Size outer) {
    if (!has_bitmap_) return std::nullopt;
    const Size after = zoomed_size(bitmap_, zoom);
    scroll_x_ = scroll_keeping_point(outer.width, image_.width, scroll_x_, after.width, at.x);
    scroll_y_ = scroll_keeping_point(outer.height, image_.height, scroll_y_, after.height, at.y);
    return set_zoom(zoom, outer);
}

std::optional<CanvasLayout> CanvasState::layout(Size outer) {
    if (!has_bitmap_) return std::nullopt;
    const CanvasLayout l = layout_canvas(outer, image_, scroll_x_, scroll_y_);
    scroll_x_ = l.h.scroll;
    scroll_y_ = l.v.scroll;
    scroll_max_x_ = l.h.scroll_max;
    scroll_max_y_ = l.v.scroll_max;
    return l;
}

std::optional<CanvasLayout> CanvasState::scroll_to(Axis axis, double s, Size outer) {
    (axis == Axis::Horizontal ? scroll_x_ : scroll_y_) = s;
    return layout(outer);
}

std::optional<double> CanvasState::scroll_request(Axis axis, ScrollRequest request, int thumb) {
    const bool h = axis == Axis::Horizontal;
    std::optional<double> s = core::scroll_request(request, thumb, h ? scroll_x_ : scroll_y_,
                                                   h ? scroll_max_x_ : scroll_max_y_);
    if (s) (h ? scroll_x_ : scroll_y_) = *s;
    return s;
}

int CanvasState::scroll_offset_px(Axis axis) const {
    return axis == Axis::Horizontal ? scroll_offset(scroll_max_x_, scroll_x_)
                                    : scroll_offset(scroll_max_y_, scroll_y_);
}

}  // namespace core
