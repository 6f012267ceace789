#include "core/browse/thumbnail_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using core::Size;

TEST(ThumbnailRules, FittedInTheBoxNeverEnlarged) {
    struct Case {
        Size picture, thumbnail;
    };
    const Case cases[] = {
        {{4000, 3000}, {120, 90}},                          // the box's own proportions
        {{3840, 2400}, {120, 75}},                          // wider: the width decides
        {{2400, 3840}, {56, 90}},                           // upright: the height decides (56.25)
        {{100, 50}, {100, 50}},                             // smaller than the box: as it is
        {{120, 90}, {120, 90}},    {{10000, 1}, {120, 1}},  // a sliver keeps a row
        {{1, 10000}, {1, 90}},     {{0, 100}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::thumbnail_size(c.picture), c.thumbnail)
            << c.picture.width << "x" << c.picture.height;
}

TEST(ThumbnailRules, EmbeddedThumbnailMustCoverAndKeepProportions) {
    struct Case {
        Size thumbnail, picture;
        bool fits;
    };
    const Case cases[] = {
        {{160, 120}, {4000, 3000}, true},   // the usual camera thumbnail
        {{120, 90}, {4000, 3000}, true},    // exactly the size shown
        {{119, 89}, {4000, 3000}, false},   // would be enlarged
        {{160, 120}, {3840, 2160}, false},  // 4:3 thumbnail of a 16:9 photo: black bars
        {{160, 90}, {3840, 2160}, true},
        {{120, 160}, {4000, 3000}, false},  // thumbnail of the photo before it was turned
        {{161, 120}, {4000, 3000}, true},   // within 2%
        {{0, 0}, {4000, 3000}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::embedded_thumbnail_fits(c.thumbnail, c.picture), c.fits)
            << c.thumbnail.width << "x" << c.thumbnail.height << " for " << c.picture.width << "x"
            << c.picture.height;
}

TEST(ThumbnailRules, SmallestJpegReductionThatStillCovers) {
    struct Case {
        Size picture;
        int denominator;
    };
    const Case cases[] = {
        {{4000, 3000}, 8},                  // 500 x 375
        {{960, 720}, 8},                    // 120 x 90 exactly
        {{959, 719}, 8},                    // an eighth rounds up to 120 x 90: still covers
        {{900, 700}, 4},                    // an eighth is 113 x 88
        {{479, 359}, 4},                    // a quarter rounds up to 120 x 90
        {{400, 300}, 2},                    // a quarter is 100 x 75
        {{200, 150}, 1},   {{100, 50}, 1},  // shown as it is
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::thumbnail_denominator(c.picture), c.denominator)
            << c.picture.width << "x" << c.picture.height;
}

TEST(ThumbnailRules, VisibleFirstThenOutwardsRightBeforeLeft) {
    using V = std::vector<size_t>;
    EXPECT_EQ(core::thumbnail_order(8, 3, 5), (V{3, 4, 5, 2, 6, 1, 7, 0}));
    EXPECT_EQ(core::thumbnail_order(4, 0, 2), (V{0, 1, 2, 3}));
    EXPECT_EQ(core::thumbnail_order(4, 3, 9), (V{3, 2, 1, 0}));  // view cut to the count
    EXPECT_EQ(core::thumbnail_order(0, 0, 5), V{});
    // Every index once, whatever the view.
    V order = core::thumbnail_order(1000, 500, 507);
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], i);
    EXPECT_EQ(order.size(), 1000u);
}

}  // namespace
