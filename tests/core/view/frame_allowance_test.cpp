#include "core/view/frame_allowance.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/view/win_rect.h"

using core::FrameAllowance;
using core::FrameEdges;

namespace {

TEST(FrameAllowance, PerDpi) {
    struct Case {
        int dpi;
        FrameEdges edges;
        int statusbar;
        FrameAllowance without_toolbar;
    };
    // At 96 DPI the standard appearance gives the fixed allowances of the window fitting.
    const Case cases[] = {
        {96, {8, 51, 8, 8}, 23, {16, 82, 480}},      {120, {10, 64, 10, 10}, 29, {20, 103, 600}},
        {144, {12, 77, 12, 12}, 35, {24, 124, 720}}, {192, {16, 102, 16, 16}, 46, {32, 164, 960}},
        {0, {8, 51, 8, 8}, 23, {16, 82, 480}},  // unknown: as 96
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(core::standard_frame_edges(c.dpi), c.edges);
        EXPECT_EQ(core::standard_statusbar_height(c.dpi), c.statusbar);
        EXPECT_EQ(core::frame_allowance(c.edges, 0, c.statusbar, c.dpi), c.without_toolbar);
    }
    EXPECT_EQ(core::frame_allowance({8, 51, 8, 8}, 28, 23, 96).height, core::WIN_FRAME_HEIGHT + 28);
    EXPECT_EQ(core::frame_allowance({8, 51, 8, 8}, 0, 23, 96).width, core::WIN_FRAME_WIDTH);
    EXPECT_EQ(core::scale_for_dpi(-3, 144), -5);  // half away from zero, as MulDiv
}

TEST(FrameAllowance, ToolbarImagesByScale) {
    const std::pair<int, core::ToolbarImages> cases[] = {
        {0, {0, 16}},   {96, {0, 16}},  {120, {0, 16}}, {144, {1, 24}},
        {168, {1, 24}}, {192, {2, 32}}, {288, {2, 32}}};
    for (const auto& [dpi, images] : cases)
        EXPECT_EQ(core::toolbar_images_for_dpi(dpi), images) << dpi;
}

TEST(FrameAllowance, FittedWindowHoldsThePictureAtItsScale) {
    // A 1000 x 600 picture at 200 % on a 3840 x 2100 work area: the window is the picture plus
    // the allowance, so its canvas has exactly the picture's size.
    const FrameAllowance a = core::frame_allowance(core::standard_frame_edges(192), 56, 46, 192);
    const core::WinRect r =
        core::get_win_rect_for_image({1000, 600}, {100, 100}, {0, 0, 3840, 2100}, a);
    EXPECT_EQ(r.zoom, 1.0);
    EXPECT_EQ(r.width - a.width, 1000);
    EXPECT_EQ(r.height - a.height, 600);
    // A narrow picture keeps the menu bar on one line at that scale.
    EXPECT_EQ(core::get_win_rect_for_image({100, 100}, {0, 0}, {0, 0, 3840, 2100}, a).width, 960);
}

TEST(FrameAllowance, FittingOnAMonitorLeftOfThePrimary) {
    // Work area of a monitor left of the primary one: the window stays on it.
    const core::Rect left_monitor{-1280, 0, 1280, 1024};
    const core::WinRect r =
        core::get_win_rect_for_image({4000, 3000}, {-1200, 40}, left_monitor, 0);
    EXPECT_NEAR(r.zoom, (1024.0 - 5 - 82) / 3000, 1e-12);
    EXPECT_GE(r.x, -1280);
    EXPECT_LE(r.x + r.width, 0);
    EXPECT_LE(r.y + r.height, 1024);
    // From a default position it goes to the work area's own left edge, not to 0.
    EXPECT_EQ(core::get_win_rect_for_image({100, 50}, {-2147483647 - 1, 0}, left_monitor, 0).x,
              -1280);
}

}  // namespace
