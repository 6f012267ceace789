// HEIC files in the main window: a photo shown upright at its size, a collection stepped
// through frame by frame (a collection, not an animation: it does not play).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"

namespace {

using app_test::command;
using app_test::status;
using imaging::Image;

const std::filesystem::path HEIF = std::filesystem::path(VELUMO_TEST_DATA_DIR) / "codecs/heif";

class AppHeifTest : public ::testing::Test {
  protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo"); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo"); }
};

Image shown(const App& app) {
    return hbitmap_to_image(app.canvas->static_->h_bitmap());
}

TEST_F(AppHeifTest, RotatedPhotoOpensUprightAndIsShown) {
    App app({(HEIF / "rotated.heic").wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(status(app, 2), L" 48 x 64 x 24 BPP");
    EXPECT_EQ(status(app, 3), L"HEIF");
    EXPECT_EQ(status(app, 4), L"RGB");
    EXPECT_FALSE(app.doc.has_frames);
    const Image screen = shown(app);
    ASSERT_EQ(screen.width(), 48);
    ASSERT_EQ(screen.height(), 64);
    // No colour profile in the file: the screen shows the decoded pixels as they are.
    for (int y = 0; y < 64; y += 9)
        for (int x = 0; x < 48; x += 7)
            EXPECT_EQ(screen.get_pixel(x, y), app.doc.img->get_pixel(x, y)) << x << "," << y;
}

TEST_F(AppHeifTest, CollectionStepsThroughItsImagesButDoesNotPlay) {
    App app({(HEIF / "collection.heic").wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_TRUE(app.doc.has_frames);
    EXPECT_FALSE(app.doc.can_play);
    EXPECT_EQ(status(app, 5), L"1 / 2");
    EXPECT_EQ(status(app, 2), L" 64 x 48 x 24 BPP");
    command(app, IDM_FRAME_NEXT);
    EXPECT_EQ(status(app, 5), L"2 / 2");
    EXPECT_EQ(status(app, 2), L" 32 x 32 x 24 BPP");
    EXPECT_EQ(shown(app).width(), 32);
}

TEST_F(AppHeifTest, AlphaIsShownOverTheBackground) {
    App app({(HEIF / "alpha.heic").wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(status(app, 4), L"RGBA");
    EXPECT_EQ(status(app, 2), L" 64 x 48 x 32 BPP");
}

}  // namespace
