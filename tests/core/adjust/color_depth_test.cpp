#include "core/adjust/color_depth.h"

#include <gtest/gtest.h>

#include <set>

#include "core/bpp.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"

using core::DepthTarget;
using imaging::Image;
using imaging::Mode;
using imaging::Palette;
using imaging::Pixel;

namespace {

// A 'P' image whose palette has `entries` entries.
Image palette_image(int entries) {
    Image img(Mode::P, 4, 4);
    img.set_palette(Palette::greyscale(entries));
    return img;
}

// A 'RGB' picture of five colours, each appearing first in this order.
Image five_colours() {
    Image img = Image::filled(Mode::RGB, 5, 3, Pixel::of({10, 20, 30}));
    const double colours[4][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {250, 250, 250}};
    for (int i = 0; i < 4; ++i)
        img.put_pixel(i + 1, 0, Pixel::of({colours[i][0], colours[i][1], colours[i][2]}));
    return img;
}

void expect_same_pixels(const Image& a, const Image& b) {
    ASSERT_EQ(a.mode(), b.mode());
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.get_pixel(x, y), b.get_pixel(x, y)) << x << ", " << y;
}

TEST(ColorDepth, DialogStartDisablesTheImagesOwnFormAndAlphaTargetsWithoutAlpha) {
    using T = DepthTarget;
    const std::set<T> no_alpha{T::RGBA, T::LA, T::PA};
    auto with = [](std::set<T> s, T t) {
        s.insert(t);
        return s;
    };
    const struct {
        const char* name;
        Image image;
        std::set<T> disabled;
        T checked;
    } cases[] = {
        {"RGB", Image(Mode::RGB, 2, 2), with(no_alpha, T::RGB), T::L},
        {"RGBA", Image(Mode::RGBA, 2, 2), {T::RGBA}, T::RGB},
        {"LA", Image(Mode::LA, 2, 2), {T::LA}, T::RGB},
        {"PA", Image(Mode::PA, 2, 2), {T::PA}, T::RGB},
        {"L", Image(Mode::L, 2, 2), with(no_alpha, T::L), T::RGB},
        {"1", Image(Mode::One, 2, 2), with(no_alpha, T::One), T::RGB},
        {"CMYK", Image(Mode::CMYK, 2, 2), with(no_alpha, T::CMYK), T::RGB},
        {"P 2", palette_image(2), with(no_alpha, T::P2), T::RGB},
        {"P 16", palette_image(16), with(no_alpha, T::P16), T::RGB},
        {"P 4", palette_image(4), with(no_alpha, T::P256), T::RGB},
        {"P 256", palette_image(256), with(no_alpha, T::P256), T::RGB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const core::DepthDialogStart start = core::depth_dialog_start(c.image);
        for (int i = 0; i < core::DEPTH_TARGET_COUNT; ++i)
            EXPECT_EQ(start.enabled[i], !c.disabled.contains(static_cast<T>(i))) << i;
        EXPECT_EQ(start.checked, c.checked);
        EXPECT_TRUE(start.is_enabled(T::PCustom));
    }
}

TEST(ColorDepth, CustomCountReadsThreeCharactersAndClamps) {
    const struct {
        const wchar_t* text;
        std::optional<int> count;
    } cases[] = {
        {L"16", 16},    {L"1", 2},      {L"0", 2}, {L"-5", 2},   {L"999", 256}, {L"256", 256},
        {L"1000", 100}, {L"2567", 256}, {L"", {}}, {L"abc", {}}, {L"1.5", {}},  {L"12a4", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::custom_color_count(c.text), c.count) << testing::PrintToString(c.text);
}

TEST(ColorDepth, ForcePalSizeLengthensWithBlackAndKeepsPixels) {
    Image img = palette_image(5);
    img.put_pixel(1, 1, Pixel::of({4}));
    core::force_pal_size(img, 16);
    ASSERT_EQ(img.palette().size(), 16);
    EXPECT_EQ(img.palette().at(4), Palette::greyscale(5).at(4));
    for (int i = 5; i < 16; ++i)
        EXPECT_EQ(img.palette().at(i), (std::array<uint8_t, 3>{0, 0, 0})) << i;
    EXPECT_EQ(img.get_pixel(1, 1), Pixel::of({4}));
    EXPECT_EQ(core::get_bpp(img), 4);

    Image longer = palette_image(20);
    core::force_pal_size(longer, 16);
    EXPECT_EQ(longer.palette(), Palette::greyscale(20));
}

TEST(ColorDepth, PaletteTargetsOfAFewColourPicture) {
    const Image rgb = five_colours();
    const struct {
        DepthTarget target;
        int colors;
        int palette_size;
        int bpp;
        bool exact;
    } cases[] = {
        {DepthTarget::P256, 256, 256, 8, true},
        {DepthTarget::P16, 256, 16, 4, true},
        {DepthTarget::PCustom, 100, 100, 8, true},
        {DepthTarget::PCustom, 5, 5, 8, true},
        // Two colours are what the quantiser gives; the palette is not lengthened.
        {DepthTarget::P2, 256, 2, 1, false},
    };
    for (bool dither : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(c.target) << " " << c.colors
                                            << (dither ? " dithered" : ""));
            const Image p = core::change_depth(rgb, c.target, dither, c.colors);
            ASSERT_EQ(p.mode(), Mode::P);
            EXPECT_EQ(p.palette().size(), c.palette_size);
            EXPECT_EQ(core::get_bpp(p), c.bpp);
            if (c.exact) expect_same_pixels(imaging::convert(p, Mode::RGB), rgb);
        }
    }
}

TEST(ColorDepth, PaletteSourcesAreRequantisedFromTrueColour) {
    // A 16-entry palette whose picture uses three entries out of order: the result's palette
    // starts with the picture's colours as they appear, so it was chosen anew.
    Image p(Mode::P, 3, 1);
    Palette palette = Palette::greyscale(16);
    p.set_palette(palette);
    p.put_pixel(0, 0, Pixel::of({12}));
    p.put_pixel(1, 0, Pixel::of({5}));
    p.put_pixel(2, 0, Pixel::of({9}));
    const Image out = core::change_depth(p, DepthTarget::P16, false);
    ASSERT_EQ(out.palette().size(), 16);
    EXPECT_EQ(out.palette().at(0), palette.at(12));
    EXPECT_EQ(out.palette().at(1), palette.at(5));
    EXPECT_EQ(out.palette().at(2), palette.at(9));
    expect_same_pixels(imaging::convert(out, Mode::RGB), imaging::convert(p, Mode::RGB));

    // 'CMYK' and '1' go the same way.
    const Image cmyk = imaging::convert(five_colours(), Mode::CMYK);
    const Image from_cmyk = core::change_depth(cmyk, DepthTarget::P256, false);
    expect_same_pixels(imaging::convert(from_cmyk, Mode::RGB), imaging::convert(cmyk, Mode::RGB));
    Image one(Mode::One, 4, 1);
    one.put_pixel(1, 0, Pixel::of({255}));
    const Image from_one = core::change_depth(one, DepthTarget::P16, false);
    EXPECT_EQ(from_one.palette().size(), 16);
    expect_same_pixels(imaging::convert(from_one, Mode::RGB), imaging::convert(one, Mode::RGB));
}

TEST(ColorDepth, GreySourcesGetTheLibrarysGreyscalePalette) {
    Image l(Mode::L, 3, 1);
    l.put_pixel(1, 0, Pixel::of({255}));
    l.put_pixel(2, 0, Pixel::of({136}));
    const Image p16 = core::change_depth(l, DepthTarget::P16, false);
    EXPECT_EQ(p16.palette(), Palette::greyscale(16));
    EXPECT_EQ(p16.get_pixel(1, 0), Pixel::of({15}));
    EXPECT_EQ(core::change_depth(l, DepthTarget::P256, false).palette(), Palette::greyscale(256));
    EXPECT_EQ(core::change_depth(l, DepthTarget::PCustom, false, 7).palette(),
              Palette::greyscale(7));
}

// Transparency is the one thing a depth change must never alter when the target has alpha.
TEST(ColorDepth, AlphaTargetsKeepTheAlphaBandExactly) {
    Image rgba = imaging::put_alpha(five_colours(), 255);
    for (int x = 0; x < 5; ++x)
        rgba.put_pixel(x, 1, Pixel::of({double(40 * x), 30, 20, double(50 * x + 3)}));
    const Image alpha = imaging::get_channel(rgba, "A");
    const struct {
        DepthTarget target;
        Mode mode;
    } cases[] = {{DepthTarget::PA, Mode::PA}, {DepthTarget::LA, Mode::LA}};
    for (const auto& c : cases) {
        const Image out = core::change_depth(rgba, c.target, true);
        ASSERT_EQ(out.mode(), c.mode);
        expect_same_pixels(imaging::get_channel(out, "A"), alpha);
    }
    const Image la = core::change_depth(rgba, DepthTarget::LA, false);
    const Image pa = core::change_depth(la, DepthTarget::PA, false);
    EXPECT_EQ(pa.palette(), Palette::greyscale(256));
    expect_same_pixels(imaging::get_channel(pa, "A"), alpha);
    expect_same_pixels(imaging::get_channel(core::change_depth(pa, DepthTarget::RGBA, false), "A"),
                       alpha);

    for (DepthTarget t : {DepthTarget::RGB, DepthTarget::L, DepthTarget::CMYK, DepthTarget::One})
        EXPECT_FALSE(imaging::mode_info(core::change_depth(rgba, t, false).mode()).has_alpha);
}

TEST(ColorDepth, BlackAndWhiteFollowsTheDitherFlag) {
    const Image grey = Image::filled(Mode::L, 8, 8, Pixel::of({100}));
    const Image plain = core::change_depth(grey, DepthTarget::One, false);
    const Image dithered = core::change_depth(grey, DepthTarget::One, true);
    ASSERT_EQ(plain.mode(), Mode::One);
    int plain_white = 0, dithered_white = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            plain_white += plain.get_pixel(x, y).v[0] > 0;
            dithered_white += dithered.get_pixel(x, y).v[0] > 0;
        }
    EXPECT_EQ(plain_white, 0);
    EXPECT_GT(dithered_white, 10);
}

}  // namespace
