#include "imaging/ops/resize.h"

#include <gtest/gtest.h>

#include "imaging/pool.h"
#include "raw_fixture.h"

using namespace imaging;

namespace {

const Resample ALL_FILTERS[] = {Resample::Nearest, Resample::Box,     Resample::Bilinear,
                                Resample::Hamming, Resample::Bicubic, Resample::Lanczos};

// Every filter, both directions, on the modes with their own code paths: fixed-point weights
// and the pass order give the same bytes as Pillow 9.4.
TEST(Resize, MatchesReferenceForEveryFilterAndMode) {
    struct Size {
        int w, h;
    };
    for (Mode mode : {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA}) {
        const Image src = fixtures::source(mode);
        for (Resample f : ALL_FILTERS) {
            for (Size s : {Size{12, 9}, Size{47, 35}}) {
                const std::string name = "resize/" + std::string(mode_name(mode)) + "_" +
                                         std::string(resample_name(f)) + "_" + std::to_string(s.w) +
                                         "x" + std::to_string(s.h);
                const Image want = fixtures::load_raw(name, mode, s.w, s.h);
                EXPECT_EQ(fixtures::max_diff(resize(src, s.w, s.h, f), want), 0) << name;
            }
        }
    }
}

TEST(Resize, BoxSelectsAFractionalRegion) {
    const Image src = fixtures::source(Mode::RGB);
    for (Resample f : ALL_FILTERS) {
        const std::string name = "resize/RGB_" + std::string(resample_name(f)) + "_box_9x11";
        const Image want = fixtures::load_raw(name, Mode::RGB, 9, 11);
        EXPECT_EQ(fixtures::max_diff(resize(src, 9, 11, f, Box{3.5, 2.25, 20.75, 15.0}), want), 0)
            << name;
    }
}

TEST(Resize, ThreadsGiveTheSameResult) {
    Image big(Mode::RGBA, 1500, 900);
    for (size_t i = 0; i < big.byte_size(); ++i)
        big.data()[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    for (Resample f : {Resample::Bilinear, Resample::Lanczos}) {
        set_thread_count(1);
        const Image one = resize(big, 700, 1300, f);
        set_thread_count(2);
        const Image two = resize(big, 700, 1300, f);
        set_thread_count(0);
        EXPECT_EQ(fixtures::max_diff(one, two), 0);
    }
}

TEST(Resize, ConstantImageStaysConstantInWideModes) {
    for (Mode mode : {Mode::I, Mode::F, Mode::I16, Mode::CMYK}) {
        const Image src = Image::filled(mode, 9, 7, Pixel::of({1000, 50, 60, 70}));
        for (Resample f : ALL_FILTERS) {
            const Image out = resize(src, 4, 13, f);
            EXPECT_EQ(out.get_pixel(0, 0), src.get_pixel(0, 0)) << mode_name(mode);
            EXPECT_EQ(out.get_pixel(3, 12), src.get_pixel(0, 0)) << mode_name(mode);
        }
    }
}

TEST(Resize, PaletteModesOnlyWithNearest) {
    Image p(Mode::P, 4, 4);
    p.put_pixel(3, 3, Pixel::of({7}));
    const Image out = resize(p, 8, 8, Resample::Nearest);
    EXPECT_EQ(out.mode(), Mode::P);
    EXPECT_EQ(out.palette(), p.palette());
    EXPECT_EQ(out.get_pixel(7, 7), Pixel::of({7}));
    for (Mode mode : {Mode::One, Mode::P, Mode::PA})
        EXPECT_THROW(resize(Image(mode, 4, 4), 2, 2, Resample::Bilinear), ModeError);
}

TEST(Resize, RefusesBadSizesAndBoxes) {
    const Image src(Mode::RGB, 10, 10);
    EXPECT_THROW(resize(src, 0, 5), Error);
    EXPECT_THROW(resize(src, 5, -1), Error);
    EXPECT_THROW(resize(src, 5, 5, Resample::Bicubic, Box{-1, 0, 5, 5}), Error);
    EXPECT_THROW(resize(src, 5, 5, Resample::Bicubic, Box{0, 0, 11, 5}), Error);
    EXPECT_THROW(resize(src, 5, 5, Resample::Bicubic, Box{5, 0, 4, 5}), Error);
    EXPECT_THROW(resize(Image(), 5, 5), Error);
}

}  // namespace
