#include "core/view/selection_geometry.h"

#include <gtest/gtest.h>

#include "core/ui/status_texts.h"

using core::Point;
using core::Rect;
using core::Size;

namespace {

TEST(SelectionGeometry, RubberBandIsClampedToTheView) {
    const Point start{50, 40};
    const Size view{200, 100};
    struct Case {
        Point mouse;
        Rect band;
    } cases[] = {
        {{10, 10}, {10, 10, 40, 30}},     // up and left: ends at the start point
        {{-20, -5}, {0, 0, 50, 40}},      // beyond the top-left edges
        {{300, 300}, {50, 40, 150, 60}},  // beyond the bottom-right edges
        {{60, 45}, {50, 40, 10, 5}},     {{50, 90}, {50, 40, 0, 50}},  // no width: stays hidden
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mouse.x << ", " << c.mouse.y);
        EXPECT_EQ(core::band_rect(start, c.mouse, view), c.band);
    }
    EXPECT_FALSE(core::band_visible(core::band_rect(start, start, view)));
    EXPECT_TRUE(core::band_visible(core::band_rect(start, {51, 41}, view)));
}

TEST(SelectionGeometry, StatusTextInImagePixels) {
    // At zoom 0.5, a band drawn from (10, 20) to (110, 70) in view coordinates.
    const Rect band = core::band_rect({10, 20}, {110, 70}, {1000, 1000});
    EXPECT_EQ(core::selection_text(band, 0.5), "20, 40  200 x 100");
    // Division by the zoom rounds half to even: 5 / 2 = 2.5 -> 2, 15 / 2 = 7.5 -> 8.
    EXPECT_EQ(core::selection_text({5, 15, 3, 1}, 2.0), "2, 8  2 x 0");
}

TEST(SelectionGeometry, RectFromTheSelectionWindowsClientArea) {
    EXPECT_EQ(core::selection_rect_from_client({13, 23}, {94, 44}), (Rect{10, 20, 100, 50}));
}

TEST(SelectionGeometry, FollowsTheZoom) {
    EXPECT_EQ(core::rescale_selection({100, 50, 200, 100}, 1.2), (Rect{120, 60, 240, 120}));
    EXPECT_EQ(core::rescale_selection({5, 15, 25, 35}, 0.5), (Rect{2, 8, 12, 18}));
}

TEST(SelectionGeometry, MovingStaysInsideTheView) {
    const Size view{200, 100};
    const Size sel{50, 40};
    const Point grip{10, 10};
    EXPECT_EQ(core::moved_selection({100, 60}, grip, sel, view), (Point{90, 50}));
    EXPECT_EQ(core::moved_selection({5, 5}, grip, sel, view), (Point{0, 0}));
    EXPECT_EQ(core::moved_selection({300, 300}, grip, sel, view), (Point{150, 60}));
    // Wider than the view (after rounding on a zoom change): held at 0, never negative.
    EXPECT_EQ(core::moved_selection({300, 30}, grip, {250, 40}, view), (Point{0, 20}));
}

TEST(SelectionGeometry, ZoomToRectangle) {
    struct Case {
        const char* name;
        Rect selection;
        Size view, canvas;
        double zoom;
        double new_zoom, scroll_x, scroll_y;
    } cases[] = {
        // The left half of an image filling the view: the top-left quarter at zoom 2.
        {"top-left quarter", {0, 0, 500, 250}, {1000, 500}, {1000, 500}, 1.0, 2.0, -1.0, -1.0},
        {"centre", {250, 125, 500, 250}, {1000, 500}, {800, 600}, 1.0, 1.6, 0.0, 0.0},
        // Already zoomed in: the marked area is 250 x 125 image pixels.
        {"bottom-right", {1500, 750, 500, 250}, {2000, 1000}, {1000, 500}, 2.0, 4.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto z = core::zoom_to_rect(c.selection, c.view, c.canvas, c.zoom);
        ASSERT_TRUE(z.has_value());
        EXPECT_DOUBLE_EQ(z->zoom, c.new_zoom);
        EXPECT_DOUBLE_EQ(z->scroll_x, c.scroll_x);
        EXPECT_DOUBLE_EQ(z->scroll_y, c.scroll_y);
    }
}

TEST(SelectionGeometry, ZoomToRectangleThatCannotBeComputedChangesNothing) {
    const Size view{1000, 500}, canvas{1000, 500};
    EXPECT_EQ(core::zoom_to_rect({0, 10, 1000, 100}, view, canvas, 1.0),
              std::nullopt);  // full width
    EXPECT_EQ(core::zoom_to_rect({10, 0, 100, 500}, view, canvas, 1.0),
              std::nullopt);                                                         // full height
    EXPECT_EQ(core::zoom_to_rect({10, 10, 0, 0}, view, canvas, 1.0), std::nullopt);  // a click
    EXPECT_EQ(core::zoom_to_rect({10, 10, 100, 100}, view, {0, 0}, 1.0), std::nullopt);
    EXPECT_EQ(core::zoom_to_rect({10, 10, 100, 100}, view, canvas, 0.0), std::nullopt);
}

TEST(SelectionGeometry, CopyRegionTruncatesAndCropBoxDivides) {
    struct Case {
        Rect selection;
        double zoom;
        Rect copy;
    } cases[] = {
        {{11, 21, 101, 51}, 0.5, {22, 42, 202, 102}},
        {{10, 20, 100, 50}, 1.0, {10, 20, 100, 50}},
        // 1.5: 7 / 1.5 = 4.67 and 31 / 1.5 = 20.67, both truncated.
        {{7, 3, 31, 2}, 1.5, {4, 2, 20, 1}},
        // Thinner than one image pixel: an empty region.
        {{6, 6, 1, 40}, 2.0, {3, 3, 0, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::copy_region(c.selection, c.zoom), c.copy);
    EXPECT_EQ(core::crop_box({11, 21, 101, 51}, 0.5), (core::CropBox{22, 42, 224, 144}));
    EXPECT_EQ(core::copy_region({1, 1, 1, 1}, 0.0), Rect{});
}

}  // namespace
