// Animated AVIF in the main window: an avifenc sequence opens as an animation that plays, its
// frames shown one after the other and stepped through.
#include <windows.h>

#include <gtest/gtest.h>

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
using app_test::status;
using imaging::Image;

const std::filesystem::path SEQUENCE =
    std::filesystem::path(VELUMO_TEST_DATA_DIR) / "codecs/avif/sequence.avif";

class AppAvifTest : public ::testing::Test {
  protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo"); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo"); }
};

Image shown(const App& app) {
    return hbitmap_to_image(app.canvas->static_->h_bitmap());
}

// The strongest channel near the shown frame's bottom right corner: 0 red, 1 green, 2 blue.
int dominant(const Image& screen) {
    const imaging::Pixel p = screen.get_pixel(screen.width() - 2, screen.height() - 2);
    return p.v[0] > p.v[1] && p.v[0] > p.v[2] ? 0 : p.v[1] > p.v[2] ? 1 : 2;
}

TEST_F(AppAvifTest, SequencePlaysAndStepsThroughItsFrames) {
    App app({SEQUENCE.wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(status(app, 3), L"AVIF");
    EXPECT_TRUE(app.doc.has_frames);
    EXPECT_TRUE(app.doc.can_play);
    EXPECT_TRUE(app.doc.is_playing);
    EXPECT_EQ(status(app, 5), L"- / 3");

    // Ticks move through the frames, and the screen shows each one's colour.
    std::set<int> frames, colours;
    winapp_test::pump(2000, [&] {
        frames.insert(app.doc.img->frame_index());
        colours.insert(dominant(shown(app)));
        return frames.size() == 3 && colours.size() == 3;
    });
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_EQ(colours.size(), 3u);

    command(app, IDM_ANIM_TOGGLE_PLAY);
    EXPECT_FALSE(app.doc.is_playing);
    app.animation_goto(0);
    EXPECT_EQ(dominant(shown(app)), 0);
    command(app, IDM_FRAME_PREVIOUS);
    EXPECT_EQ(status(app, 5), L"3 / 3");
    EXPECT_EQ(dominant(shown(app)), 2);
    command(app, IDM_FRAME_PREVIOUS);
    EXPECT_EQ(status(app, 5), L"2 / 3");
    EXPECT_EQ(dominant(shown(app)), 1);
    EXPECT_EQ(status(app, 2), L" 32 x 24 x 32 BPP");
    EXPECT_FALSE(app.is_dirty());
}

}  // namespace
