#include "imaging/ops/filter_kernels.h"

#include <gtest/gtest.h>

#include "raw_fixture.h"

using namespace imaging;

namespace {

TEST(FilterKernels, BuiltinsMatchReference) {
    const std::pair<BuiltinFilter, const char*> all[] = {
        {BuiltinFilter::BLUR, "blur"},
        {BuiltinFilter::CONTOUR, "contour"},
        {BuiltinFilter::DETAIL, "detail"},
        {BuiltinFilter::EDGE_ENHANCE, "edge_enhance"},
        {BuiltinFilter::EDGE_ENHANCE_MORE, "edge_enhance_more"},
        {BuiltinFilter::EMBOSS, "emboss"},
        {BuiltinFilter::FIND_EDGES, "find_edges"},
        {BuiltinFilter::SHARPEN, "sharpen"},
        {BuiltinFilter::SMOOTH, "smooth"},
        {BuiltinFilter::SMOOTH_MORE, "smooth_more"},
    };
    for (Mode mode : {Mode::L, Mode::RGB, Mode::CMYK}) {
        const Image src = fixtures::source(mode);
        for (auto [f, name] : all) {
            const std::string file = "filter/" + std::string(mode_name(mode)) + "_" + name;
            const Image want = fixtures::load_raw(file, mode, 31, 23);
            EXPECT_EQ(fixtures::max_diff(filter(src, f), want), 0) << file;
        }
    }
}

TEST(FilterKernels, ConvolveTakesGeneralKernelsAndKeepsBorders) {
    Image src(Mode::L, 5, 5);
    src.put_pixel(2, 2, Pixel::of({100}));
    src.put_pixel(0, 0, Pixel::of({7}));
    // Shift right by one: the first column of the coefficient rows weighs the left neighbour.
    const double shift[9] = {0, 0, 0, 1, 0, 0, 0, 0, 0};
    const Image out = convolve(src, 3, shift, 0, 0);
    EXPECT_EQ(out.get_pixel(3, 2), Pixel::of({100}));
    EXPECT_EQ(out.get_pixel(2, 2), Pixel::of({0}));
    EXPECT_EQ(out.get_pixel(0, 0), Pixel::of({7}));  // border kept
    const double brighten[9] = {0, 0, 0, 0, 2, 0, 0, 0, 0};
    EXPECT_EQ(convolve(src, 3, brighten, 1, 10).get_pixel(2, 2), Pixel::of({210}));
    EXPECT_THROW(convolve(src, 4, shift, 1, 0), Error);
    EXPECT_THROW(convolve(src, 5, shift, 1, 0), Error);
}

TEST(FilterKernels, RefusesPaletteAndBilevel) {
    for (Mode mode : {Mode::One, Mode::P, Mode::PA, Mode::I, Mode::F})
        EXPECT_THROW(filter(Image(mode, 4, 4), BuiltinFilter::BLUR), ModeError);
}

}  // namespace
