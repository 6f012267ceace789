#include "core/view/win_rect.h"

#include <gtest/gtest.h>

#include "core/document/state.h"

using core::get_win_rect_for_image;
using core::Point;
using core::Rect;
using core::Size;

namespace {

struct Case {
    const char* name;
    Size image;
    Point start;
    Rect work_area;
    int toolbar_height;
    double zoom;
    Rect window;
};

constexpr Rect FULL_HD{0, 0, 1920, 1040};
constexpr int DEF = core::WINDOW_COORD_DEFAULT;

const Case CASES[] = {
    // maxW = 1920 - 21 = 1899, maxH = 1040 - 5 - 82 = 953: height limits, 953 / 3000.
    {"large photo", {4000, 3000}, {100, 100}, FULL_HD, 0, 953.0 / 3000, {100, 5, 1286, 1035}},
    // The toolbar adds its height to the frame: maxH = 925.
    {"with toolbar", {4000, 3000}, {100, 100}, FULL_HD, 28, 925.0 / 3000, {100, 5, 1249, 1035}},
    // Width limits: 8000 x 0.237375 = 1899 exactly, 1000 x 0.237375 = 237.375.
    {"panorama", {8000, 1000}, {DEF, DEF}, FULL_HD, 0, 1899.0 / 8000, {0, 5, 1915, 319}},
    {"small image, minimum width", {100, 50}, {100, 100}, FULL_HD, 0, 1.0, {100, 100, 480, 132}},
    {"pushed back inside", {100, 50}, {1800, 1000}, FULL_HD, 0, 1.0, {1440, 908, 480, 132}},
    {"stored default position", {100, 50}, {DEF, DEF}, FULL_HD, 0, 1.0, {0, 5, 480, 132}},
    {"no pixels", {0, 0}, {10, 10}, FULL_HD, 0, 1.0, {10, 10, 480, 82}},
    // No room at all: the zoom stays positive (1 / 100) instead of turning negative.
    {"tiny work area", {100, 50}, {300, 300}, {0, 0, 10, 10}, 0, 0.01, {0, 5, 480, 82}},
};

TEST(WinRect, FitsTheWindowToTheImage) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        const core::WinRect r =
            get_win_rect_for_image(c.image, c.start, c.work_area, c.toolbar_height);
        EXPECT_NEAR(r.zoom, c.zoom, 1e-12);
        EXPECT_EQ((Rect{r.x, r.y, r.width, r.height}), c.window);
    }
}

TEST(WinRect, LargePhotoZoomToFourPlaces) {
    const core::WinRect r = get_win_rect_for_image({4000, 3000}, {0, 0}, FULL_HD, 0);
    EXPECT_NEAR(r.zoom, 0.3177, 5e-5);
}

}  // namespace
