#include "core/view/animation.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/ui/status_texts.h"

namespace {

TEST(Animation, IntervalFromTheFramesDuration) {
    struct Case {
        const char* name;
        std::optional<imaging::InfoValue> duration;
        int interval;
    } cases[] = {
        {"integer", imaging::InfoValue{70}, 70},
        {"fraction dropped", imaging::InfoValue{70.9}, 70},
        {"absent", std::nullopt, 100},
        // Not a usable timer interval: the default instead of a spinning or wrapped timer.
        {"zero", imaging::InfoValue{0}, 100},
        {"below one", imaging::InfoValue{0.5}, 100},
        {"negative", imaging::InfoValue{-40}, 100},
        {"not a number", imaging::InfoValue{"70"}, 100},
        {"huge", imaging::InfoValue{1e12}, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::Image img(imaging::Mode::P, 2, 2);
        if (c.duration) img.info_set("duration", *c.duration);
        EXPECT_EQ(core::animation_interval(img), c.interval);
    }
}

TEST(Animation, FrameStepsWrapBothWays) {
    struct Case {
        int current, n, count, target;
    } cases[] = {
        {9, 1, 10, 0},    // next on the last of 10 frames: "1 / 10"
        {2, -10, 12, 4},  // ten back from the third of 12: "5 / 12"
        {0, -1, 4, 3},   {0, -10, 4, 2},
        {3, 10, 4, 1},   {1, 1, 0, 0},  // no frames: nothing to wrap into
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " + " << c.n << " of " << c.count);
        EXPECT_EQ(core::skip_frames_target(c.current, c.n, c.count), c.target);
    }
    EXPECT_EQ(core::frames_text(core::skip_frames_target(9, 1, 10), 10), "1 / 10");
    EXPECT_EQ(core::frames_text(core::skip_frames_target(2, -10, 12), 12), "5 / 12");
}

}  // namespace
