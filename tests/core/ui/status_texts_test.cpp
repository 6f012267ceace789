#include "core/ui/status_texts.h"

#include <gtest/gtest.h>

#include "core/bpp.h"
#include "core/colorref.h"

using imaging::Image;
using imaging::Mode;

namespace {

Image palette_image(int colours) {
    Image img(Mode::P, 3, 2);
    img.set_palette(imaging::Palette::greyscale(colours));
    return img;
}

TEST(StatusTexts, BitsPerPixel) {
    EXPECT_EQ(core::get_bpp(palette_image(256)), 8);
    EXPECT_EQ(core::get_bpp(palette_image(2)), 1);
    EXPECT_EQ(core::get_bpp(palette_image(4)), 8);
    EXPECT_EQ(core::get_bpp(palette_image(16)), 4);
    EXPECT_EQ(core::get_bpp(Image(Mode::One, 1, 1)), 1);
    EXPECT_EQ(core::get_bpp(Image(Mode::PA, 1, 1)), 16);
    EXPECT_EQ(core::get_bpp(Image(Mode::CMYK, 1, 1)), 32);
    EXPECT_EQ(core::get_bpp(Image(Mode::I16, 1, 1)), 16);  // not a document mode: no throw
}

TEST(StatusTexts, Infos) {
    EXPECT_EQ(core::infos_text(Image(Mode::RGB, 640, 480)), " 640 x 480 x 24 BPP");
    EXPECT_EQ(core::infos_text(palette_image(2)), " 3 x 2 x 1 BPP");
}

TEST(StatusTexts, WindowTitle) {
    EXPECT_EQ(core::window_title(false, {}), "Velumo");
    EXPECT_EQ(core::window_title(true, {}), "Memory Image - Velumo");
    EXPECT_EQ(core::window_title(true, "/photos/cat.png"), "/photos/cat.png - Velumo");
    EXPECT_EQ(core::window_title(true, std::filesystem::path(u8"/b\u00e4r.gif")),
              "/b\xc3\xa4r.gif - Velumo");
}

TEST(StatusTexts, FramesAndZoom) {
    EXPECT_EQ(core::frames_text(3, 10), "4 / 10");
    EXPECT_EQ(core::playing_frames_text(10), "- / 10");
    struct Case {
        double zoom;
        const char* text;
    } cases[] = {
        {1.0, "100 %"},         {1.728, "173 %"},
        {953.0 / 3000, "32 %"}, {0.125, "12 %"},  // 12.5 rounds to even
        {0.375, "38 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::zoom_text(c.zoom), c.text) << c.zoom;
}

TEST(StatusTexts, ColourValues) {
    EXPECT_EQ(core::CR_TO_RGB(4473924), (imaging::Rgb{68, 68, 68}));
    EXPECT_EQ(core::CR_TO_RGB(0x00563412), (imaging::Rgb{0x12, 0x34, 0x56}));
    EXPECT_EQ(core::RGB_TO_CR(255, 0, 0), 255u);
    EXPECT_EQ(core::RGB_TO_CR(core::CR_TO_RGB(0xFF123456)), 0x00123456u);  // high byte dropped
}

}  // namespace

namespace {

TEST(StatusTexts, RunningTextNamesTheCommand) {
    struct Case {
        const char* item;
        const char* text;
    } cases[] = {
        {"&Gaussian Blur...\tCtrl+G", "Applying Gaussian Blur\xE2\x80\xA6"},
        {"Rotate &Right\tR", "Applying Rotate Right\xE2\x80\xA6"},
        {"Black && &White", "Applying Black & White\xE2\x80\xA6"},
        {"Colo&r Balance\xE2\x80\xA6", "Applying Color Balance\xE2\x80\xA6"},
        {"", "Applying\xE2\x80\xA6"},
        {"&...", "Applying\xE2\x80\xA6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(core::running_text("Applying", c.item), c.text);
    }
}

}  // namespace
