#include "imaging/ops/enhance.h"

#include <gtest/gtest.h>

#include <functional>

using namespace imaging;

namespace {

Image grey(std::initializer_list<int> values) {
    Image img(Mode::L, static_cast<int>(values.size()), 1);
    int x = 0;
    for (int v : values)
        img.row(0)[x++] = static_cast<uint8_t>(v);
    return img;
}

// 5 x 5 grey 100 with 150 in the centre.
Image spot() {
    Image img = Image::filled(Mode::L, 5, 5, Pixel::of({100}));
    img.put_pixel(2, 2, Pixel::of({150}));
    return img;
}

using EnhanceFn = std::function<Image(const Image&, double)>;

}  // namespace

static Image light_pair() {
    return grey({100, 200});
}
static Image mean_100() {
    return grey({50, 150});
}
// Its grey level is 119.
static Image orange() {
    return Image::filled(Mode::RGB, 2, 1, Pixel::of({200, 100, 0}));
}
static Image grey_pair() {
    return grey({30, 60});
}

TEST(Enhance, FactorsAgainstHandComputation) {
    using B = Enhancement;
    struct Case {
        const char* name;
        EnhanceFn fn;
        Enhancement kind;
        Image (*make)();
        double factor;
        Pixel at_a, at_b;  // pixels (0, 0) and (1, 0)
    } cases[] = {
        {"brightness 0", enhance_brightness, B::Brightness, light_pair, 0, Pixel::of({0}),
         Pixel::of({0})},
        {"brightness 1", enhance_brightness, B::Brightness, light_pair, 1, Pixel::of({100}),
         Pixel::of({200})},
        {"brightness 2", enhance_brightness, B::Brightness, light_pair, 2, Pixel::of({200}),
         Pixel::of({255})},
        {"contrast 0", enhance_contrast, B::Contrast, mean_100, 0, Pixel::of({100}),
         Pixel::of({100})},
        {"contrast 0.5", enhance_contrast, B::Contrast, mean_100, 0.5, Pixel::of({75}),
         Pixel::of({125})},
        {"contrast 2", enhance_contrast, B::Contrast, mean_100, 2, Pixel::of({0}),
         Pixel::of({200})},
        {"color 0", enhance_color, B::Color, orange, 0, Pixel::of({119, 119, 119}),
         Pixel::of({119, 119, 119})},
        {"color 1", enhance_color, B::Color, orange, 1, Pixel::of({200, 100, 0}),
         Pixel::of({200, 100, 0})},
        {"color 2", enhance_color, B::Color, orange, 2, Pixel::of({255, 81, 0}),
         Pixel::of({255, 81, 0})},
        {"color of grey", enhance_color, B::Color, grey_pair, 2, Pixel::of({30}), Pixel::of({60})},
    };
    for (auto& c : cases) {
        Image in = c.make();
        Image out = c.fn(in, c.factor);
        EXPECT_EQ(out.get_pixel(0, 0), c.at_a) << c.name;
        EXPECT_EQ(out.get_pixel(1, 0), c.at_b) << c.name;
        Image prepared = Enhancer(c.kind, in).enhance(c.factor);
        EXPECT_EQ(prepared.get_pixel(0, 0), c.at_a) << c.name << " (prepared)";
    }
}

TEST(Enhance, SharpnessAwayFromSmoothedImage) {
    // Smoothed: centre (8 * 100 + 5 * 150) / 13 = 119, its neighbours 1350 / 13 = 104; the
    // border is its own degenerate.
    struct Case {
        double factor;
        int centre, neighbour;
    } cases[] = {{0, 119, 104}, {1, 150, 100}, {2, 181, 96}};
    for (const auto& c : cases) {
        Image outs[] = {enhance_sharpness(spot(), c.factor),
                        Enhancer(Enhancement::Sharpness, spot()).enhance(c.factor)};
        for (const Image& out : outs) {
            EXPECT_EQ(out.get_pixel(2, 2).v[0], c.centre) << c.factor;
            EXPECT_EQ(out.get_pixel(1, 1).v[0], c.neighbour) << c.factor;
            EXPECT_EQ(out.get_pixel(3, 2).v[0], c.neighbour) << c.factor;
            EXPECT_EQ(out.get_pixel(0, 2).v[0], 100) << c.factor;
            EXPECT_EQ(out.get_pixel(4, 4).v[0], 100) << c.factor;
        }
    }
    // Too small for a kernel: nothing changes.
    EXPECT_EQ(enhance_sharpness(grey({0, 255}), 2).get_pixel(1, 0).v[0], 255);
}

TEST(Enhance, AlphaNeverChanges) {
    Image rgba(Mode::RGBA, 70, 3);
    for (size_t i = 0; i < rgba.byte_size(); ++i)
        rgba.data()[i] = static_cast<uint8_t>(i * 37);
    for (EnhanceFn fn : {EnhanceFn(enhance_brightness), EnhanceFn(enhance_contrast),
                         EnhanceFn(enhance_color), EnhanceFn(enhance_sharpness)}) {
        for (double factor : {0.0, 0.3, 2.0}) {
            Image out = fn(rgba, factor);
            ASSERT_EQ(out.mode(), Mode::RGBA);
            for (size_t i = 3; i < rgba.byte_size(); i += 4)
                ASSERT_EQ(out.data()[i], rgba.data()[i]) << factor;
        }
    }
    Image la = Image::filled(Mode::LA, 4, 4, Pixel::of({80, 33}));
    EXPECT_EQ(enhance_brightness(la, 2).get_pixel(3, 3), Pixel::of({160, 33}));
}

TEST(Enhance, RefusesOtherModes) {
    for (Mode mode : {Mode::One, Mode::P, Mode::CMYK, Mode::I})
        EXPECT_THROW(enhance_contrast(Image(mode, 2, 2), 1.0), ModeError) << mode_name(mode);
    EXPECT_THROW(Enhancer(Enhancement::Color, Image(Mode::PA, 1, 1)), ModeError);
}
