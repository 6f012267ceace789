// PDF writing: pages, information and resolution as poppler reads them, and the pixels it
// renders back for every page kind (JPEG grey, RGB and CMYK; Flate bilevel and indexed).
#include <gtest/gtest.h>

#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Pdf, PopplerReadsPagesAndInformation) {
    if (!have_tool("/usr/bin/pdfinfo")) GTEST_SKIP();
    auto dir = temp_dir("pdf");
    Image first = smooth(Mode::RGB, 144, 72), second = pattern(Mode::P);
    SaveOptions options{
        {"title", "Rock (and) roll"}, {"author", "Zoë"}, {"resolution", 144}, {"save_all", 1}};
    options.append_images.push_back(&second);
    save_file(first, dir / "a.pdf", "", options);
    const std::string info = run("/usr/bin/pdfinfo " + (dir / "a.pdf").string() + " 2>&1");
    EXPECT_NE(info.find("Title:           Rock (and) roll"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Zoë"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       72 x 36 pts"), std::string::npos) << info;
    EXPECT_EQ(info.find("Syntax Error"), std::string::npos) << info;
}

TEST(Pdf, PagesRenderBack) {
    if (!have_tool("/usr/bin/pdftoppm")) GTEST_SKIP();
    auto dir = temp_dir("pdf_render");
    struct Case {
        Image image;
        double min_psnr;
    };
    // poppler turns CMYK into RGB with its own ink model, not the naive one.
    Case cases[] = {{smooth(Mode::RGB), 30},
                    {smooth(Mode::L), 30},
                    {convert(smooth(Mode::RGB), Mode::CMYK), 18},
                    {pattern(Mode::P), 99},
                    {pattern(Mode::One), 99},
                    {smooth(Mode::RGBA), 30}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Image& image = cases[i].image;
        auto pdf = dir / ("p" + std::to_string(i) + ".pdf");
        save_file(image, pdf);
        run("/usr/bin/pdftoppm -r 288 -singlefile " + pdf.string() + " " +
            (dir / ("p" + std::to_string(i))).string());
        // Rendered 4 times larger and sampled at the centre of each 4 x 4 cell, so the
        // renderer's smoothing of image edges does not count.
        Image large = convert(open_file(dir / ("p" + std::to_string(i) + ".ppm")), Mode::RGB);
        ASSERT_EQ(large.width(), 4 * image.width());
        Image rendered(Mode::RGB, image.width(), image.height());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                std::copy_n(large.row(4 * y + 2) + 3 * (4 * x + 2), 3, rendered.row(y) + 3 * x);
        Image want = convert(image, Mode::RGB);
        EXPECT_GE(psnr(convert(rendered, Mode::RGB), want), cases[i].min_psnr) << image.mode_name();
    }
}

TEST(Pdf, BadResolution) {
    EXPECT_THROW(save_memory(pattern(Mode::RGB), "PDF", SaveOptions{{"resolution", 0}}), Error);
}

}  // namespace
}  // namespace imaging
