#include "core/formats/load_rules.h"

#include <gtest/gtest.h>

using imaging::Image;
using imaging::InfoValue;
using imaging::Mode;

namespace {

TEST(LoadRules, Extensions) {
    struct Case {
        const char* path;
        const char* ext;
        bool shortcut;
    } cases[] = {
        {"/pics/Photo.JPG", ".jpg", false},
        {"/pics/archive.tar.GZ", ".gz", false},
        {"/pics.d/README", "", false},  // a dot in a folder name does not count
        {"C:/Users/me/Desktop/cat.png.LnK", ".lnk", true},
        {"/pics/.hidden", ".hidden", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(core::file_extension(c.path), c.ext);
        EXPECT_EQ(core::is_shortcut(c.path), c.shortcut);
    }
}

TEST(LoadRules, DocumentModes) {
    EXPECT_EQ(core::document_mode_for(Mode::I16), Mode::RGB);  // 16-bit grey PNG
    EXPECT_EQ(core::document_mode_for(Mode::F), Mode::L);      // float TIFF
    EXPECT_EQ(core::document_mode_for(Mode::I), Mode::L);
    for (Mode m : {Mode::YCbCr, Mode::HSV, Mode::LAB, Mode::RGBX})
        EXPECT_EQ(core::document_mode_for(m), Mode::RGB);
    for (Mode m :
         {Mode::One, Mode::L, Mode::P, Mode::LA, Mode::PA, Mode::RGB, Mode::RGBA, Mode::CMYK})
        EXPECT_EQ(core::document_mode_for(m), std::nullopt);
}

TEST(LoadRules, BmpWithOneAlphaValueIsOpaque) {
    Image img(Mode::RGBA, 5, 3);  // all fourth bytes 0
    img.set_format("BMP");
    EXPECT_TRUE(core::is_opaque_bmp_rgba(img));
    img.put_pixel(4, 2, imaging::Pixel::of({1, 2, 3, 255}));
    EXPECT_FALSE(core::is_opaque_bmp_rgba(img));
    Image png(Mode::RGBA, 5, 3);
    png.set_format("PNG");
    EXPECT_FALSE(core::is_opaque_bmp_rgba(png));  // only BMP's fourth byte is doubtful
}

TEST(LoadRules, TransparentPaletteEntryShowsTheBackground) {
    Image img(Mode::P, 2, 2);
    img.set_palette({{10, 20, 30, 40, 50, 60, 70, 80, 90}});
    img.info_set("transparency", 1);
    ASSERT_TRUE(core::substitute_transparent_entry(img, {68, 68, 68}));
    EXPECT_EQ(img.palette().rgb, (std::vector<uint8_t>{10, 20, 30, 68, 68, 68, 70, 80, 90}));
    EXPECT_EQ(*img.info_get("transcolor"), InfoValue::ints({40, 50, 60}));
}

TEST(LoadRules, OtherTransparencyFormsLeaveThePaletteAlone) {
    const InfoValue forms[] = {InfoValue{imaging::Bytes{0, 255, 255}}, InfoValue{3}, InfoValue{-1}};
    for (const InfoValue& t : forms) {
        SCOPED_TRACE(t.to_string());
        Image img(Mode::P, 2, 2);
        img.set_palette({{10, 20, 30, 40, 50, 60, 70, 80, 90}});
        img.info_set("transparency", t);
        EXPECT_FALSE(core::substitute_transparent_entry(img, {68, 68, 68}));
        EXPECT_EQ(img.palette().rgb[3], 40);
        EXPECT_EQ(img.info_get("transcolor"), nullptr);
    }
    Image rgb(Mode::RGB, 2, 2);
    rgb.info_set("transparency", InfoValue::ints({1, 2, 3}));
    EXPECT_FALSE(core::substitute_transparent_entry(rgb, {68, 68, 68}));
}

}  // namespace
