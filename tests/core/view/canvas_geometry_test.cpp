#include "core/view/canvas_geometry.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/ui/status_texts.h"

using core::AxisLayout;
using core::ScrollBarInfo;
using core::ScrollRequest;
using core::Size;

namespace {

TEST(CanvasGeometry, FitZoomShrinksButNeverEnlarges) {
    struct Case {
        Size canvas, bitmap;
        double zoom;
        Size shown;
    } cases[] = {
        {{400, 400}, {100, 50}, 1.0, {100, 50}},
        {{400, 300}, {1000, 500}, 0.4, {400, 200}},
        {{400, 300}, {500, 1000}, 0.3, {150, 300}},
        // A canvas with no area yet (minimised window) must not give a zoom of 0, from which
        // zooming in could never come back.
        {{0, 0}, {1000, 500}, 1.0, {1000, 500}},
        {{400, 300}, {0, 0}, 1.0, {0, 0}},
    };
    for (const Case& c : cases) {
        const double zoom = core::fit_zoom(c.canvas, c.bitmap);
        EXPECT_DOUBLE_EQ(zoom, c.zoom);
        EXPECT_EQ(core::zoomed_size(c.bitmap, zoom), c.shown);
    }
}

TEST(CanvasGeometry, ZoomSteps) {
    double zoom = 1.0;
    for (int i = 0; i < 3; ++i)
        zoom = core::zoom_in(zoom);
    EXPECT_NEAR(zoom, 1.728, 1e-12);
    EXPECT_EQ(core::zoom_text(zoom), "173 %");
    EXPECT_NEAR(core::zoom_out(core::zoom_in(0.37)), 0.37, 1e-12);
}

TEST(CanvasGeometry, ZoomingOutToNothingAndBackRestoresTheSize) {
    const Size bitmap{10, 10};
    double zoom = 1.0;
    for (int i = 0; i < 13; ++i)
        zoom = core::zoom_out(zoom);
    EXPECT_EQ(core::zoomed_size(bitmap, zoom), (Size{0, 0}));
    for (int i = 0; i < 13; ++i)
        zoom = core::zoom_in(zoom);
    EXPECT_EQ(core::zoomed_size(bitmap, zoom), bitmap);
}

TEST(CanvasGeometry, ZoomedSizeOfAHugeZoomDoesNotOverflow) {
    EXPECT_EQ(core::zoomed_size({1000, 1000}, 1e300).width, 2147483647);
}

TEST(CanvasGeometry, LayoutOfOneAxis) {
    struct Case {
        int outer, image;
        double scroll;
        AxisLayout expected;
    } cases[] = {
        // Fits: centred, position reset; 5 and 7 free pixels round half to even.
        {400, 395, 0.7, {2, 0.0, 0, {395, 401, -2}}},
        {400, 393, -1.0, {4, 0.0, 0, {393, 401, -4}}},
        // Exactly as long as the canvas: at 0, no travel.
        {400, 400, 0.5, {0, 0.5, 0, {400, 401, 0}}},
        // Longer: -1 shows the start, +1 the end, 0 the middle.
        {400, 1000, -1.0, {0, -1.0, 600, {1000, 401, 0}}},
        {400, 1000, 1.0, {-600, 1.0, 600, {1000, 401, 600}}},
        {400, 1000, 0.0, {-300, 0.0, 600, {1000, 401, 300}}},
        {400, 1001, 0.0, {-300, 0.0, 601, {1001, 401, 300}}},  // -300.5
        {400, 1003, 0.0, {-302, 0.0, 603, {1003, 401, 302}}},  // -301.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outer << " " << c.image << " " << c.scroll);
        EXPECT_EQ(core::layout_axis(c.outer, c.image, c.scroll), c.expected);
    }
}

TEST(CanvasGeometry, ScrollOffsetAndPosition) {
    EXPECT_EQ(core::scroll_offset(600, -1.0), 0);
    EXPECT_EQ(core::scroll_offset(600, 0.0), 300);
    EXPECT_EQ(core::scroll_offset(600, 1.0), 600);
    EXPECT_EQ(core::scroll_offset(5, 0.0), 2);
    EXPECT_EQ(core::scroll_offset(0, 0.7), 0);
    EXPECT_DOUBLE_EQ(core::scroll_position(150, 600), -0.5);
    EXPECT_DOUBLE_EQ(core::scroll_position(0, 0), 0.0);
}

TEST(CanvasGeometry, ScrollBarRequests) {
    const int max = 600;
    const double at0 = -1.0, at5 = 2.0 * 5 / max - 1, at6 = 2.0 * 6 / max - 1, at600 = 1.0;
    struct Case {
        ScrollRequest request;
        int thumb;
        double scroll;
        std::optional<int> offset;  // the new offset, or no move
    } cases[] = {
        {ScrollRequest::PageDown, 0, at0, 50},
        {ScrollRequest::PageUp, 0, at0, std::nullopt},  // clamped to where it is
        {ScrollRequest::LineUp, 0, at600, 595},
        {ScrollRequest::LineDown, 0, at600, std::nullopt},
        {ScrollRequest::PageUp, 0, at6, 0},
        {ScrollRequest::ThumbTrack, 0, at6, std::nullopt},  // a 0 thumb is ignored from 6 on
        {ScrollRequest::ThumbTrack, 0, at5, 0},             // and taken at 5
        {ScrollRequest::ThumbPosition, 300, at0, 300},
        {ScrollRequest::ThumbTrack, 900, at0, 600},
        {ScrollRequest::ThumbTrack, 600, at600, std::nullopt},
        {ScrollRequest::EndScroll, 300, at0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.request) << " " << c.thumb);
        const std::optional<double> s = core::scroll_request(c.request, c.thumb, c.scroll, max);
        ASSERT_EQ(s.has_value(), c.offset.has_value());
        if (s) {
            EXPECT_EQ(core::scroll_offset(max, *s), *c.offset);
        }
    }
    // No travel: nothing moves, nothing divides by zero.
    EXPECT_EQ(core::scroll_request(ScrollRequest::PageDown, 0, 0.0, 0), std::nullopt);
    EXPECT_EQ(core::scroll_request(ScrollRequest::ThumbTrack, 40, 0.0, 0), std::nullopt);
}

TEST(CanvasGeometry, WheelScrollsOnePageOnlyWhenTheImageIsTaller) {
    EXPECT_EQ(core::wheel_request(-120, 0), std::nullopt);
    EXPECT_EQ(core::wheel_request(-120, 300), ScrollRequest::PageDown);
    EXPECT_EQ(core::wheel_request(-960, 300), ScrollRequest::PageDown);
    EXPECT_EQ(core::wheel_request(120, 300), ScrollRequest::PageUp);
}

TEST(CanvasGeometry, DragToPan) {
    EXPECT_FALSE(core::drag_starts(0, 0));
    EXPECT_TRUE(core::drag_starts(0, 1));
    EXPECT_TRUE(core::drag_starts(40, 0));
    // Mouse 30 pixels left of the press: the view shows 30 pixels further right.
    EXPECT_EQ(core::scroll_offset(600, *core::drag_position(100, 50, 20, 600)), 130);
    // Past an edge the drag stops at the edge.
    EXPECT_DOUBLE_EQ(*core::drag_position(100, 50, 500, 600), -1.0);
    EXPECT_DOUBLE_EQ(*core::drag_position(100, 500, 0, 600), 1.0);
    EXPECT_EQ(core::drag_position(0, 50, 20, 0), std::nullopt);
}

}  // namespace
