#include "core/adjust/color_balance.h"

#include <gtest/gtest.h>

#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"

using core::BalancePositions;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

namespace {

Image picture(int width = 10, int height = 6) {
    Image rgb(Mode::RGB, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.put_pixel(x, y, Pixel::of({double(x * 25), double(y * 40), 100}));
    return rgb;
}

Image alpha_of(const Image& picture) {
    Image alpha(Mode::L, picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            alpha.put_pixel(x, y, Pixel::of({double((x * 31 + y * 17) % 256)}));
    return alpha;
}

}  // namespace

TEST(ColorBalanceTest, SlidersPullTowardBlackOrWhite) {
    struct Case {
        int s, c, mapped;
    };
    const Case cases[] = {
        {0, 200, 0},     {100, 200, 200}, {200, 7, 255},  {50, 200, 100},
        {150, 100, 178}, {-40, 90, 0},    {999, 90, 255},  // beyond the slider: its ends
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::balance_lut(c.s)[static_cast<size_t>(c.c)], c.mapped)
            << "s " << c.s << " c " << c.c;
    EXPECT_EQ(core::balance_text(0), L"-100");
    EXPECT_EQ(core::balance_text(100), L"0");
    EXPECT_EQ(core::balance_text(200), L"100");
}

TEST(ColorBalanceTest, MiddlePositionsLeaveAnRgbPictureAsItIs) {
    const Image rgb = picture();
    const Image out = core::apply_color_balance(rgb, {100, 100, 100});
    ASSERT_EQ(out.mode(), Mode::RGB);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            ASSERT_EQ(out.get_pixel(x, y), rgb.get_pixel(x, y));
}

TEST(ColorBalanceTest, EachModeComesBackInItsFormWithItsAlpha) {
    const Image rgb = picture();
    const Image alpha = alpha_of(rgb);
    struct Case {
        Image doc;
        Mode result;
    };
    Case cases[] = {
        {imaging::put_alpha(rgb, alpha), Mode::RGBA},
        {imaging::put_alpha(imaging::convert(rgb, Mode::L), alpha), Mode::RGBA},
        {imaging::put_alpha(imaging::convert(rgb, Mode::P), alpha), Mode::PA},
        {imaging::convert(rgb, Mode::CMYK), Mode::CMYK},
        {imaging::convert(rgb, Mode::L), Mode::P},
        {imaging::convert(rgb, Mode::One), Mode::P},
        {imaging::convert(rgb, Mode::P), Mode::P},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(imaging::mode_name(c.doc.mode()));
        const Image out = core::apply_color_balance(c.doc, {0, 150, 200});
        ASSERT_EQ(out.mode(), c.result);
        if (imaging::mode_info(c.result).has_alpha) {
            const Image out_alpha = imaging::get_channel(out, "A");
            for (int y = 0; y < rgb.height(); ++y)
                for (int x = 0; x < rgb.width(); ++x)
                    ASSERT_EQ(out_alpha.get_pixel(x, y), alpha.get_pixel(x, y));
        }
    }
    // Red at 0 and blue at 200: no red, full blue.
    const Image cmyk = core::apply_color_balance(imaging::convert(rgb, Mode::CMYK), {0, 100, 200});
    const Image back = imaging::convert(cmyk, Mode::RGB);
    EXPECT_EQ(back.get_pixel(4, 2), Pixel::of({0, 80, 255}));
}

TEST(ColorBalanceTest, PreviewMapsOnlyTheMovedChannelAndResetsAll) {
    const Image rgb = picture();
    core::BalancePreview preview(core::make_adjust_preview({rgb.copy(), alpha_of(rgb)}));
    preview.set(0, 0);
    preview.set(2, 200);
    Image shown = preview.image();
    ASSERT_EQ(shown.mode(), Mode::RGBA);
    EXPECT_EQ(shown.get_pixel(4, 2), Pixel::of({0, 80, 255, double((4 * 31 + 2 * 17) % 256)}));
    // After a reset, moving green shows red unadjusted.
    preview.reset();
    preview.set(1, 50);
    shown = preview.image();
    EXPECT_EQ(shown.get_pixel(4, 2), Pixel::of({100, 40, 100, double((4 * 31 + 2 * 17) % 256)}));
}
