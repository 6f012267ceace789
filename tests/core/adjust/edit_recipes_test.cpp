#include "core/adjust/edit_recipes.h"

#include <gtest/gtest.h>

#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/filter_kernels.h"
#include "imaging/ops/invert.h"

using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

namespace {

// 8 x 6 colours and an alpha ramp, so that every band varies and no two bands agree.
Image sample_rgba() {
    Image img(Mode::RGBA, 8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            img.put_pixel(x, y,
                          Pixel::of({30.0 + 25 * x, 200.0 - 30 * y, 17.0 * (x + y), 40.0 * y}));
    return img;
}

Image sample(Mode mode) {
    const Image rgba = sample_rgba();
    if (mode == Mode::RGBA) return rgba.copy();
    if (mode == Mode::P || mode == Mode::PA) {
        imaging::ConvertOptions o;
        o.palette_kind = imaging::PaletteKind::Adaptive;
        o.dither = imaging::Dither::None;
        return imaging::convert(rgba, mode, o);
    }
    imaging::ConvertOptions o;
    o.dither = imaging::Dither::None;
    return imaging::convert(rgba, mode, o);
}

std::vector<uint8_t> bytes_of(const Image& img) {
    return {img.data(), img.data() + img.byte_size()};
}

std::vector<uint8_t> alpha_of(const Image& img) {
    return bytes_of(imaging::get_channel(img, "A"));
}

}  // namespace

TEST(EditRecipes, ModeOfTheResultForEveryRecipeAndDocumentMode) {
    using R = core::EditRecipe;
    constexpr Mode ALL[] = {Mode::One, Mode::L,   Mode::P,    Mode::LA,
                            Mode::PA,  Mode::RGB, Mode::RGBA, Mode::CMYK};
    // Expected result mode per document mode in the order of ALL; nullopt: nothing happens;
    // Mode::I stands for "the library refuses the mode".
    const std::optional<Mode> SAME[] = {Mode::One, Mode::L,   Mode::P,    Mode::LA,
                                        Mode::PA,  Mode::RGB, Mode::RGBA, Mode::CMYK};
    const std::optional<Mode> NO_BILEVEL[] = {std::nullopt, Mode::L,   Mode::P,    Mode::LA,
                                              Mode::PA,     Mode::RGB, Mode::RGBA, Mode::CMYK};
    const std::optional<Mode> REFUSE_BILEVEL[] = {Mode::I,  Mode::L,   Mode::P,    Mode::LA,
                                                  Mode::PA, Mode::RGB, Mode::RGBA, Mode::CMYK};
    struct Case {
        R recipe;
        const std::optional<Mode>* expected;
    } cases[] = {
        {R::invert, SAME},
        {R::auto_contrast, NO_BILEVEL},
        {R::equalize, NO_BILEVEL},
        {R::filter_blur, REFUSE_BILEVEL},
        {R::filter_contour, REFUSE_BILEVEL},
        {R::filter_emboss, REFUSE_BILEVEL},
        {R::filter_smooth, REFUSE_BILEVEL},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < std::size(ALL); ++i) {
            SCOPED_TRACE(::testing::Message() << "recipe " << static_cast<int>(c.recipe) << " mode "
                                              << imaging::mode_name(ALL[i]));
            const Image doc = sample(ALL[i]);
            if (c.expected[i] == Mode::I) {
                EXPECT_THROW(core::apply_edit_recipe(doc, c.recipe), imaging::ModeError);
                continue;
            }
            std::optional<Image> out = core::apply_edit_recipe(doc, c.recipe);
            ASSERT_EQ(out.has_value(), c.expected[i].has_value());
            if (!out) continue;
            EXPECT_EQ(out->mode(), *c.expected[i]);
            EXPECT_EQ(out->width(), doc.width());
            EXPECT_EQ(out->height(), doc.height());
            // The alpha channel comes back as it was, whatever the recipe did to the colours.
            if (imaging::mode_info(doc.mode()).has_alpha) {
                EXPECT_EQ(alpha_of(*out), alpha_of(doc));
            }
        }
    }
}

TEST(EditRecipes, PaletteImagesAreWorkedOnInColourAndReducedAgain) {
    const Image pa = sample(Mode::PA);
    std::optional<Image> out = core::apply_edit_recipe(pa, core::EditRecipe::invert);
    ASSERT_TRUE(out);
    // Few colours: the reduction keeps them exactly, so the colours are the inverted ones.
    const Image expected = imaging::invert(imaging::convert(pa, Mode::RGB));
    EXPECT_EQ(bytes_of(imaging::convert(*out, Mode::RGB)), bytes_of(expected));

    std::optional<Image> embossed = core::apply_edit_recipe(pa, core::EditRecipe::filter_emboss);
    ASSERT_TRUE(embossed);
    EXPECT_EQ(embossed->mode(), Mode::PA);
    const Image filtered =
        imaging::filter(imaging::convert(pa, Mode::RGB), imaging::BuiltinFilter::EMBOSS);
    EXPECT_EQ(bytes_of(imaging::convert(*embossed, Mode::RGB)), bytes_of(filtered));
    EXPECT_EQ(alpha_of(*embossed), alpha_of(pa));
}

TEST(EditRecipes, AlphaModesChangeTheirColoursOnly) {
    const Image rgba = sample(Mode::RGBA);
    std::optional<Image> inverted = core::apply_edit_recipe(rgba, core::EditRecipe::invert);
    ASSERT_TRUE(inverted);
    EXPECT_EQ(inverted->get_pixel(3, 2), Pixel::of({255 - 105.0, 255 - 140.0, 255 - 85.0, 80}));

    // A kernel sees the colours as they are (not premultiplied) and leaves alpha alone.
    std::optional<Image> blurred = core::apply_edit_recipe(rgba, core::EditRecipe::filter_blur);
    ASSERT_TRUE(blurred);
    const Image colour_blur =
        imaging::filter(imaging::convert(rgba, Mode::RGB), imaging::BuiltinFilter::BLUR);
    EXPECT_EQ(bytes_of(imaging::convert(*blurred, Mode::RGB)), bytes_of(colour_blur));
}

TEST(EditRecipes, CmykRunsKernelsOnInksButContourInColour) {
    const Image cmyk = sample(Mode::CMYK);
    std::optional<Image> contour = core::apply_edit_recipe(cmyk, core::EditRecipe::filter_contour);
    ASSERT_TRUE(contour);
    const Image via_rgb = imaging::convert(
        imaging::filter(imaging::convert(cmyk, Mode::RGB), imaging::BuiltinFilter::CONTOUR),
        Mode::CMYK);
    EXPECT_EQ(bytes_of(*contour), bytes_of(via_rgb));

    std::optional<Image> sharpened =
        core::apply_edit_recipe(cmyk, core::EditRecipe::filter_sharpen);
    ASSERT_TRUE(sharpened);
    EXPECT_EQ(bytes_of(*sharpened),
              bytes_of(imaging::filter(cmyk, imaging::BuiltinFilter::SHARPEN)));
}

TEST(EditRecipes, FixedFilterIndicesFollowTheMenu) {
    EXPECT_EQ(core::fixed_filter_recipe(0), core::EditRecipe::filter_blur);
    EXPECT_EQ(core::fixed_filter_recipe(4), core::EditRecipe::filter_emboss);
    EXPECT_EQ(core::fixed_filter_recipe(6), core::EditRecipe::filter_smooth);
    EXPECT_EQ(core::fixed_filter_recipe(7), std::nullopt);
    EXPECT_EQ(core::fixed_filter_recipe(-1), std::nullopt);
}

TEST(EditRecipes, ModeConversions) {
    struct Case {
        Mode from;
        std::optional<Mode> rgb, grey;
    } cases[] = {
        {Mode::One, Mode::RGB, Mode::L},     {Mode::L, Mode::RGB, std::nullopt},
        {Mode::LA, Mode::RGB, std::nullopt}, {Mode::P, Mode::RGB, Mode::L},
        {Mode::PA, Mode::RGB, Mode::L},      {Mode::RGB, std::nullopt, Mode::L},
        {Mode::RGBA, Mode::RGB, Mode::LA},   {Mode::CMYK, Mode::RGB, Mode::L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(imaging::mode_name(c.from));
        const Image img = sample(c.from);
        std::optional<Image> rgb = core::convert_to_rgb(img);
        std::optional<Image> grey = core::convert_to_grey(img);
        EXPECT_EQ(rgb ? std::optional<Mode>(rgb->mode()) : std::nullopt, c.rgb);
        EXPECT_EQ(grey ? std::optional<Mode>(grey->mode()) : std::nullopt, c.grey);
    }
    const Image rgba = sample(Mode::RGBA);
    EXPECT_EQ(alpha_of(*core::convert_to_grey(rgba)), alpha_of(rgba));
}

TEST(EditRecipes, AlphaExtractionAndRemoval) {
    struct Case {
        Mode from, removed;
    } cases[] = {{Mode::RGBA, Mode::RGB}, {Mode::LA, Mode::L}, {Mode::PA, Mode::P}};
    for (const Case& c : cases) {
        SCOPED_TRACE(imaging::mode_name(c.from));
        const Image img = sample(c.from);
        const Image alpha = core::extract_alpha(img);
        EXPECT_EQ(alpha.mode(), Mode::L);
        EXPECT_EQ(bytes_of(alpha), alpha_of(img));
        EXPECT_EQ(core::remove_alpha(img).mode(), c.removed);
    }
    const Image pa = sample(Mode::PA);
    EXPECT_EQ(core::remove_alpha(pa).palette(), pa.palette());  // the indices stay
    EXPECT_THROW(core::extract_alpha(sample(Mode::RGB)), imaging::ModeError);
    EXPECT_THROW(core::remove_alpha(sample(Mode::L)), imaging::ModeError);
}
