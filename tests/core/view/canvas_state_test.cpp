#include "core/view/canvas_state.h"

#include <gtest/gtest.h>

using core::Axis;
using core::CanvasLayout;
using core::CanvasState;
using core::Point;
using core::ScrollBarInfo;
using core::ScrollRequest;
using core::Size;

namespace {

const Size CANVAS{400, 300};

TEST(CanvasState, LoadWithZoomToFitCentresTheShrunkImage) {
    CanvasState c;
    const CanvasLayout l = c.load({1000, 500}, true, std::nullopt, CANVAS);
    EXPECT_DOUBLE_EQ(c.zoom(), 0.4);
    EXPECT_EQ(c.image_size(), (Size{400, 200}));
    EXPECT_EQ(l.view_pos(), (Point{0, 50}));
    EXPECT_EQ(l.h.bar, (ScrollBarInfo{400, 401, 0}));
    EXPECT_EQ(l.v.bar, (ScrollBarInfo{200, 301, -50}));
    EXPECT_EQ(c.scroll_max_x_px(), 0);
    EXPECT_EQ(c.scroll_max_y_px(), 0);
}

TEST(CanvasState, LoadingKeepsTheScrollPositionUnlessTheImageFits) {
    CanvasState c;
    c.load({2000, 1000}, false, 1.0, CANVAS);
    EXPECT_EQ(c.scroll_to(Axis::Horizontal, 1.0, CANVAS)->view_pos().x, -1600);
    EXPECT_EQ(c.load({2000, 1000}, false, std::nullopt, CANVAS).view_pos().x, -1600);
    c.load({100, 100}, false, std::nullopt, CANVAS);
    EXPECT_EQ(c.scroll_x(), 0.0);
    EXPECT_EQ(c.load({2000, 1000}, false, std::nullopt, CANVAS).view_pos().x, -800);
}

TEST(CanvasState, UpdateBeforeTheFirstLoadIsALoad) {
    CanvasState c;
    ASSERT_TRUE(c.update({1000, 500}, true, CANVAS).has_value());
    EXPECT_DOUBLE_EQ(c.zoom(), 0.4);
    c.zoom_in(CANVAS);
    const double zoom = c.zoom();
    EXPECT_FALSE(c.update({1000, 500}, true, CANVAS).has_value());  // keeps zoom and scroll
    EXPECT_EQ(c.zoom(), zoom);
}

TEST(CanvasState, ClearReturnsToEmpty) {
    CanvasState c;
    c.load({2000, 1000}, false, 2.0, CANVAS);
    c.scroll_to(Axis::Vertical, 0.5, CANVAS);
    c.clear();
    EXPECT_FALSE(c.initialized());
    EXPECT_EQ(c.zoom(), 1.0);
    EXPECT_EQ(c.scroll_y(), 0.0);
    EXPECT_FALSE(c.layout(CANVAS).has_value());
    EXPECT_FALSE(c.zoom_in(CANVAS).has_value());  // no layout without a bitmap
}

TEST(CanvasState, ScrollRequestThenZoomKeepsTheNormalisedPosition) {
    CanvasState c;
    c.load({2000, 1000}, false, std::nullopt, CANVAS);  // centred: offset 800 of 1600
    EXPECT_EQ(c.scroll_offset_px(Axis::Horizontal), 800);
    const auto s = c.scroll_request(Axis::Horizontal, ScrollRequest::PageDown, 0);
    ASSERT_TRUE(s.has_value());
    EXPECT_DOUBLE_EQ(*s, 0.0625);  // 850 of 1600
    EXPECT_EQ(c.layout(CANVAS)->view_pos().x, -850);
    // At 1.2 the image is 2400 wide: (-2000 - 0.0625 x 2000) / 2 = -1062.5, rounded to even.
    const auto l = c.zoom_in(CANVAS);
    EXPECT_EQ(c.image_size(), (Size{2400, 1200}));
    EXPECT_EQ(l->view_pos().x, -1062);
    EXPECT_DOUBLE_EQ(c.scroll_x(), 0.0625);
    // A request that cannot move emits nothing.
    c.scroll_to(Axis::Vertical, -1.0, CANVAS);
    EXPECT_FALSE(c.scroll_request(Axis::Vertical, ScrollRequest::LineUp, 0).has_value());
}

}  // namespace
