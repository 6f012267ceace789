#include "core/view/monitor_placement.h"

#include <gtest/gtest.h>

#include <vector>

using core::Rect;

namespace {

// Work areas of monitor layouts (taskbar at the bottom of the primary one).
const std::vector<Rect> SINGLE{{0, 0, 1920, 1040}};
// A second monitor left of the primary one, at 150 % and smaller.
const std::vector<Rect> LEFT_OF_PRIMARY{{0, 0, 1920, 1040}, {-1280, 0, 1280, 1024}};
// A second monitor above, its bottom edge on the primary's top.
const std::vector<Rect> ABOVE{{0, 0, 2560, 1400}, {320, -1080, 1920, 1080}};
// Two side by side, the second lower (its top at 200).
const std::vector<Rect> STAGGERED{{0, 0, 1920, 1040}, {1920, 200, 1920, 1080}};

TEST(MonitorPlacement, KeptWhenItsCaptionIsWithinReachOtherwiseBroughtToTheNearest) {
    struct Case {
        const char* name;
        const std::vector<Rect>* monitors;
        Rect window;
        Rect placed;
    };
    const Case cases[] = {
        {"on the primary", &SINGLE, {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"partly off the left edge", &SINGLE, {-40, 60, 700, 500}, {-40, 60, 700, 500}},
        {"on the left monitor: negative kept",
         &LEFT_OF_PRIMARY,
         {-1200, 50, 800, 600},
         {-1200, 50, 800, 600}},
        {"left monitor unplugged", &SINGLE, {-1200, 50, 800, 600}, {0, 50, 800, 600}},
        {"on the monitor above", &ABOVE, {400, -900, 1000, 700}, {400, -900, 1000, 700}},
        {"monitor above unplugged", &SINGLE, {400, -900, 1000, 700}, {400, 0, 1000, 700}},
        {"caption above every screen", &SINGLE, {300, -500, 800, 600}, {300, 0, 800, 600}},
        {"only 30 px of caption on screen", &SINGLE, {1890, 100, 800, 600}, {1120, 100, 800, 600}},
        {"far off to the right, staggered",
         &STAGGERED,
         {5000, 300, 800, 600},
         {3040, 300, 800, 600}},
        {"in the gap above the lower monitor",
         &STAGGERED,
         {2000, 20, 800, 600},
         {1920 + 80, 200, 800, 600}},
        {"larger than the nearest monitor",
         &LEFT_OF_PRIMARY,
         {-5000, 0, 1600, 1200},
         {-1280, 0, 1280, 1024}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::bring_onto_monitors(c.window, *c.monitors), c.placed) << c.name;
    EXPECT_EQ(core::bring_onto_monitors({-9000, 5, 10, 10}, {}), (Rect{-9000, 5, 10, 10}));
}

TEST(MonitorPlacement, TheMonitorAWindowIsOn) {
    EXPECT_EQ(core::monitor_of({-1200, 50, 800, 600}, LEFT_OF_PRIMARY), 1);
    // Across both: the larger share wins.
    EXPECT_EQ(core::monitor_of({-300, 50, 800, 600}, LEFT_OF_PRIMARY), 0);
    EXPECT_EQ(core::monitor_of({-500, 50, 800, 600}, LEFT_OF_PRIMARY), 1);
    // On none: the nearest.
    EXPECT_EQ(core::monitor_of({5000, 300, 100, 100}, STAGGERED), 1);
    EXPECT_EQ(core::monitor_of({400, -2000, 100, 100}, ABOVE), 1);
    EXPECT_EQ(core::monitor_of({0, 0, 10, 10}, {}), -1);
}

}  // namespace
