#include "core/view/zoom_at_point.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/view/canvas_state.h"

using core::CanvasState;
using core::Point;
using core::Size;

namespace {

// The picture pixel (in the picture's own coordinates) under canvas pixel `at`.
double picture_x(const CanvasState& c, const core::CanvasLayout& l, int at) {
    return (at - l.h.view_pos) / c.zoom();
}
double picture_y(const CanvasState& c, const core::CanvasLayout& l, int at) {
    return (at - l.v.view_pos) / c.zoom();
}

TEST(ZoomAtPoint, ThePointUnderThePointerStaysWithinAPixel) {
    struct Case {
        const char* name;
        Size bitmap;
        double zoom_before;
        double scroll_x, scroll_y;
        Point at;
        double zoom_after;
    };
    const Size canvas{400, 300};
    const Case cases[] = {
        {"in from just larger", {1000, 800}, 0.5, 0, 0, {100, 80}, 0.6},
        {"in at 100 % near a corner", {1000, 800}, 1.0, -0.5, 0.4, {390, 10}, 1.2},
        {"out, still larger", {1000, 800}, 2.0, 0.2, -0.7, {200, 150}, 1.0 / 1.2 * 2.0},
        {"far in", {640, 480}, 1.0, 0, 0, {33, 250}, 8.0},
        {"fraction of a step", {1000, 800}, 1.0, 0.1, 0.1, {123, 211}, 1.0 * std::pow(1.2, 0.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasState s;
        s.load(c.bitmap, false, c.zoom_before, canvas);
        s.scroll_to(core::Axis::Horizontal, c.scroll_x, canvas);
        const core::CanvasLayout before = *s.scroll_to(core::Axis::Vertical, c.scroll_y, canvas);
        const double px = picture_x(s, before, c.at.x), py = picture_y(s, before, c.at.y);
        const core::CanvasLayout after = *s.zoom_at(c.zoom_after, c.at, canvas);
        EXPECT_DOUBLE_EQ(s.zoom(), c.zoom_after);
        // Within one screen pixel: the view's place is a whole pixel.
        EXPECT_NEAR(picture_x(s, after, c.at.x) * s.zoom(), px * s.zoom(), 1.0);
        EXPECT_NEAR(picture_y(s, after, c.at.y) * s.zoom(), py * s.zoom(), 1.0);
    }
}

TEST(ZoomAtPoint, PictureEdgesAndFittingWin) {
    const Size canvas{400, 300};
    CanvasState s;
    s.load({1000, 800}, false, 1.0, canvas);
    // Zoomed out until it fits: centred, whatever the pointer.
    core::CanvasLayout l = *s.zoom_at(0.3, {10, 10}, canvas);
    EXPECT_EQ(l.view_pos(), (Point{50, 30}));
    EXPECT_EQ(s.scroll_x(), 0.0);
    // Zooming in at the very left edge of a centred picture keeps its left edge in view.
    l = *s.zoom_at(1.0, {50, 150}, canvas);
    // The picture's left edge was under the pointer; enlarged past the canvas it cannot start
    // inside it, so it starts at the canvas's edge.
    EXPECT_EQ(s.scroll_x(), -1.0);
    EXPECT_EQ(l.h.view_pos, 0);
    // An empty state has nothing to zoom.
    CanvasState empty;
    EXPECT_FALSE(empty.zoom_at(2.0, {0, 0}, canvas));
}

TEST(ZoomAtPoint, WheelZoomStepsFractionsAndLimits) {
    EXPECT_DOUBLE_EQ(core::wheel_zoom(1.0, 120), 1.2);
    EXPECT_DOUBLE_EQ(core::wheel_zoom(1.0, -240), 1.0 / 1.44);
    // A quarter notch is a quarter of a step; four of them make a step.
    double z = 1.0;
    for (int i = 0; i < 4; ++i)
        z = core::wheel_zoom(z, 30);
    EXPECT_NEAR(z, 1.2, 1e-12);
    EXPECT_DOUBLE_EQ(core::wheel_zoom(1.5, 0), 1.5);
    EXPECT_DOUBLE_EQ(core::wheel_zoom(30.0, 1200), core::WHEEL_ZOOM_MAX);
    EXPECT_DOUBLE_EQ(core::wheel_zoom(0.03, -1200), core::WHEEL_ZOOM_MIN);
    // Beyond a limit already (zoom commands have none): not pushed further, not pulled back.
    EXPECT_DOUBLE_EQ(core::wheel_zoom(50.0, 120), 50.0);
    EXPECT_DOUBLE_EQ(core::wheel_zoom(50.0, -120), 50.0 / 1.2);
}

}  // namespace
