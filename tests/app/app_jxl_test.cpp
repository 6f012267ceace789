// JPEG XL files in the main window: a still shown at its size, a recompressed JPEG turned
// upright by its orientation, an animation that plays through its frames.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "winapp/test_util.h"

namespace {

using app_test::command;
using app_test::menu_enabled;
using app_test::status;
using imaging::Image;

const std::filesystem::path JXL = std::filesystem::path(VELUMO_TEST_DATA_DIR) / "codecs/jxl";

class AppJxlTest : public ::testing::Test {
  protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo"); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo"); }
};

Image shown(const App& app) {
    return hbitmap_to_image(app.canvas->static_->h_bitmap());
}

// The screen shows the document's opaque pixels, through the sRGB profile libjxl describes
// the file's colours with (lcms2 may round a step either way).
void expect_shown(const App& app) {
    const Image screen = shown(app);
    const Image& doc = *app.doc.img;
    ASSERT_EQ(screen.width(), doc.width());
    ASSERT_EQ(screen.height(), doc.height());
    for (int y = 0; y < doc.height(); y += 3)
        for (int x = 0; x < doc.width(); x += 5) {
            const imaging::Pixel s = screen.get_pixel(x, y), d = doc.get_pixel(x, y);
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(std::abs(s.v[c] - d.v[c]), 2) << x << "," << y << " band " << c;
        }
}

TEST_F(AppJxlTest, StillOpensAndIsShown) {
    App app({(JXL / "cjxl_lossless_rgb.jxl").wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(status(app, 2), L" 40 x 28 x 24 BPP");
    EXPECT_EQ(status(app, 3), L"JXL");
    EXPECT_EQ(status(app, 4), L"RGB");
    EXPECT_FALSE(app.doc.has_frames);
    // The pattern of the fixture script: (16 x + 8, 20 y + 10, 7 x + 13 y) mod 256.
    EXPECT_EQ(app.doc.img->get_pixel(3, 2), imaging::Pixel::of({56, 50, 47}));
    expect_shown(app);
}

TEST_F(AppJxlTest, RecompressedJpegOpensUpright) {
    App app({(JXL / "cjxl_orient6.jxl").wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(status(app, 2), L" 28 x 40 x 24 BPP");
    EXPECT_EQ(status(app, 3), L"JXL");
    expect_shown(app);
}

TEST_F(AppJxlTest, AnimationPlaysThroughItsFrames) {
    App app({(JXL / "cjxl_anim.jxl").wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_TRUE(app.doc.has_frames);
    EXPECT_TRUE(app.doc.can_play);
    EXPECT_TRUE(app.doc.is_playing);
    EXPECT_EQ(status(app, 5), L"- / 3");
    EXPECT_TRUE(menu_enabled(app, IDM_ANIM_TOGGLE_PLAY));

    // Ticks move through the frames (50, 100 and 150 ms each).
    std::set<int> seen;
    winapp_test::pump(2000, [&] {
        seen.insert(app.doc.img->frame_index());
        return seen.size() == 3;
    });
    EXPECT_EQ(seen.size(), 3u);

    command(app, IDM_ANIM_TOGGLE_PLAY);
    EXPECT_FALSE(app.doc.is_playing);
    app.animation_goto(2);
    EXPECT_EQ(status(app, 5), L"3 / 3");
    // Frame 2 is the pattern shifted left by 10 pixels.
    EXPECT_EQ(app.doc.img->get_pixel(0, 0), imaging::Pixel::of({168, 10, 70, 255}));
    expect_shown(app);
    command(app, IDM_FRAME_NEXT);
    EXPECT_EQ(status(app, 5), L"1 / 3");
    EXPECT_EQ(app.doc.img->get_pixel(0, 0), imaging::Pixel::of({8, 10, 0, 255}));
    EXPECT_FALSE(app.is_dirty());
}

}  // namespace
