#include "core/adjust/new_image.h"

#include <gtest/gtest.h>

#include "core/document/state.h"

using core::NewImageTexts;
using core::Size;
using imaging::Pixel;

namespace {

TEST(NewImage, AcceptsFiveCharactersOfWholeNumbersAndSidesOfAtLeastOne) {
    const struct {
        NewImageTexts texts;
        std::optional<Size> size;
    } cases[] = {
        {{L"640", L"480", L"72", L"72"}, Size{640, 480}},
        {{L"123456", L"10", L"72", L"72"}, Size{12345, 10}},
        {{L"1", L"1", L"-3", L"0"}, Size{1, 1}},  // the resolutions are only read
        {{L"0", L"480", L"72", L"72"}, std::nullopt},
        {{L"640", L"-480", L"72", L"72"}, std::nullopt},
        {{L"abc", L"480", L"72", L"72"}, std::nullopt},
        {{L"640", L"", L"72", L"72"}, std::nullopt},
        {{L"640", L"480", L"7x", L"72"}, std::nullopt},
        {{L"640", L"480", L"72", L""}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::new_image_size(c.texts), c.size)
            << testing::PrintToString(c.texts.width) << " x "
            << testing::PrintToString(c.texts.height);
}

TEST(NewImage, FilledWithTheBackgroundColour) {
    const imaging::Image white = core::new_image({3, 2}, core::BGCOLOR_NEW_DEFAULT);
    EXPECT_EQ(white.mode(), imaging::Mode::RGB);
    EXPECT_EQ(white.width(), 3);
    EXPECT_EQ(white.height(), 2);
    EXPECT_TRUE(white.format().empty());
    EXPECT_EQ(white.get_pixel(2, 1), Pixel::of({255, 255, 255}));
    // COLORREF 0x00BBGGRR: red in the low byte.
    const imaging::Image c = core::new_image({2, 2}, 0x00302010);
    EXPECT_EQ(c.get_pixel(0, 0), Pixel::of({0x10, 0x20, 0x30}));
    EXPECT_EQ(c.get_pixel(1, 1), Pixel::of({0x10, 0x20, 0x30}));
}

TEST(NewImage, SizesBeyondThePixelBudgetAreRefused) {
    EXPECT_THROW(core::new_image({99999, 99999}, 0), imaging::Error);
    EXPECT_THROW(core::new_image({0, 5}, 0), imaging::Error);
}

}  // namespace
