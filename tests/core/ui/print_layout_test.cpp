#include "core/ui/print_layout.h"

#include <gtest/gtest.h>

namespace {

using core::PageSetup;
using core::Rect;
using core::Size;

TEST(PrintLayout, ConvertsHundredthsOfAMillimetreRoundingHalvesToEven) {
    struct Case {
        int64_t units;
        int dpi;
        int pixels;
    } cases[] = {
        {1000, 600, 236}, {1500, 600, 354}, {21000, 600, 4961}, {29700, 600, 7016},
        {2540, 300, 300}, {127, 10, 0},     {381, 10, 2},       {635, 10, 2},
        {889, 10, 4},     {0, 600, 0},      {-381, 10, -2},     {21000, 4800, 39685},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::page_units_to_pixels(c.units, c.dpi), c.pixels)
            << c.units << " @ " << c.dpi;
}

TEST(PrintLayout, DefaultPageAt600DpiLeavesTheMarginsOut) {
    EXPECT_EQ(core::printable_area(PageSetup{}, 600, 600), Rect::from_edges(236, 354, 4725, 6662));
    // Each axis with its own resolution.
    EXPECT_EQ(core::printable_area(PageSetup{}, 600, 300), Rect::from_edges(236, 177, 4725, 3331));
}

TEST(PrintLayout, LandscapeWithOtherMarginsFollowsThePageSetup) {
    const PageSetup landscape{{29700, 21000}, 2000, 2000, 2000, 2000};
    EXPECT_EQ(core::printable_area(landscape, 600, 600), Rect::from_edges(472, 472, 6544, 4489));
}

TEST(PrintLayout, FitsThePictureKeepingItsShapeAndCentresIt) {
    const Rect area = core::printable_area(PageSetup{}, 600, 600);
    struct Case {
        Size image;
        Rect placed;
    } cases[] = {
        {{4000, 3000}, {236, 1825, 4489, 3366}},  // wider than the area: full width
        {{1000, 2000}, {903, 354, 3154, 6308}},   // taller: full height
        {{4489, 6308}, {236, 354, 4489, 6308}},   // the area's own shape fills it
        {{10000, 1}, {236, 3507, 4489, 1}},       // a hairline keeps one pixel
        {{1, 10000}, {2480, 354, 1, 6308}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::fit_into(area, c.image), c.placed)
            << c.image.width << "x" << c.image.height;
}

TEST(PrintLayout, NothingFitsIntoMarginsWiderThanThePaper) {
    const PageSetup crowded{{21000, 29700}, 11000, 1500, 11000, 1500};
    EXPECT_EQ(core::print_destination(crowded, 600, 600, {100, 100}), Rect{});
    EXPECT_EQ(core::print_destination(PageSetup{}, 600, 600, {0, 100}), Rect{});
}

}  // namespace
