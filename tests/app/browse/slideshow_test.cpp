// The slideshow from the main window: its dialog, the pictures advancing on the timer in the
// folder's order, Space pausing, the keys stepping, an animation played through, and Esc or a
// click giving the window back as it was.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "core/document/state.h"
#include "imaging/codecs/registry.h"
#include "temp_path.h"
#include "winapp/test_util.h"

namespace {

namespace fs = std::filesystem;
using app_test::command;
using dialog_test::click;
using dialog_test::on;
using dialog_test::Script;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

class SlideshowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_);
        for (int k = 1; k <= 3; ++k)
            imaging::save_file(Image::filled(Mode::RGB, 40 + k, 30, Pixel::of({40.0 * k, 90, 60})),
                               dir_ / ("s" + std::to_string(k) + ".png"), "PNG");
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path file(int k) const { return dir_ / ("s" + std::to_string(k) + ".png"); }
    static void wait_listed(App& app) {
        winapp_test::pump(5000, [&] {
            return app.folder_browser->files_of(app.doc.filename.parent_path()) != nullptr;
        });
    }
    static void key(App& app, UINT vk) { app.send_message(WM_KEYDOWN, vk, 0); }
    // The window as the user sees its frame.
    struct Frame {
        RECT rect;
        bool menu, toolbar, statusbar, caption;
        bool operator==(const Frame& o) const {
            return EqualRect(&rect, &o.rect) && menu == o.menu && toolbar == o.toolbar &&
                   statusbar == o.statusbar && caption == o.caption;
        }
    };
    // The canvas's top in the window's client area.
    static int canvas_top(const App& app) {
        RECT view{};
        GetWindowRect(app.canvas->hwnd, &view);
        POINT origin{0, 0};
        ClientToScreen(app.hwnd, &origin);
        return view.top - origin.y;
    }
    static Frame frame(const App& app) {
        Frame f{};
        GetWindowRect(app.hwnd, &f.rect);
        f.menu = GetMenu(app.hwnd) != nullptr;
        f.toolbar = IsWindowVisible(app.toolbar_main->hwnd) != FALSE;
        f.statusbar = IsWindowVisible(app.statusbar->hwnd) != FALSE;
        f.caption = (GetWindowLongPtrW(app.hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
        return f;
    }

    fs::path dir_ = velumo_test::temp_path("velumo-slideshow-test");
};

TEST_F(SlideshowTest, AdvancesOnItsTimerPausesOnSpaceAndGivesTheWindowBackOnEsc) {
    App app({file(2).wstring()});
    wait_listed(app);
    const Frame before = frame(app);
    ASSERT_TRUE(before.menu && before.toolbar && before.statusbar && before.caption);

    app.slideshow_start({1, false, true});
    ASSERT_TRUE(app.in_slideshow());
    const Frame shown = frame(app);
    EXPECT_FALSE(shown.menu || shown.toolbar || shown.statusbar || shown.caption);
    // The canvas fills the window, the toolbar's place included.
    EXPECT_EQ(canvas_top(app), 0);
    RECT client{}, view{};
    GetClientRect(app.hwnd, &client);
    GetWindowRect(app.canvas->hwnd, &view);
    EXPECT_EQ(view.bottom - view.top, client.bottom);
    EXPECT_EQ(app.doc.filename, file(2));
    // The next picture is decoded ahead while the first is on show.
    winapp_test::pump(900, [&] { return app.folder_browser->is_ready(file(3)); });
    EXPECT_TRUE(app.folder_browser->is_ready(file(3)));
    winapp_test::pump(5000, [&] { return app.doc.filename == file(3); });
    EXPECT_EQ(app.doc.filename, file(3));
    // Round to the first with Loop.
    winapp_test::pump(5000, [&] { return app.doc.filename == file(1); });
    EXPECT_EQ(app.doc.filename, file(1));

    key(app, VK_SPACE);
    EXPECT_TRUE(app.slideshow_paused());
    winapp_test::pump(2500);
    EXPECT_EQ(app.doc.filename, file(1));  // paused: no change
    // Steps by hand while paused; Left goes back round to the last.
    key(app, VK_RIGHT);
    EXPECT_EQ(app.doc.filename, file(2));
    key(app, VK_LEFT);
    key(app, VK_LEFT);
    EXPECT_EQ(app.doc.filename, file(3));
    // The accelerators' commands are the slideshow's too; others do nothing.
    command(app, IDM_NEXT_IMAGE);
    EXPECT_EQ(app.doc.filename, file(1));
    command(app, IDM_DELETE_FILE);
    EXPECT_TRUE(fs::exists(file(1)));
    command(app, IDM_ANIM_TOGGLE_PLAY);
    EXPECT_FALSE(app.slideshow_paused());

    key(app, VK_ESCAPE);
    EXPECT_FALSE(app.in_slideshow());
    const Frame after = frame(app);
    EXPECT_TRUE(after.menu && after.toolbar && after.statusbar && after.caption);
    EXPECT_EQ(canvas_top(app), app.toolbar_main->height);
    EXPECT_EQ(app.doc.filename, file(1));  // the picture last shown stays
    EXPECT_TRUE(IsWindowEnabled(app.canvas->hwnd));
    winapp_test::pump(1500);
    EXPECT_EQ(app.doc.filename, file(1));  // the timer is gone
}

TEST_F(SlideshowTest, EscAtOnceGivesTheSameWindowAndAClickEndsIt) {
    App app({file(1).wstring()});
    wait_listed(app);
    const Frame before = frame(app);
    app.slideshow_start({5, false, true});
    key(app, VK_ESCAPE);
    EXPECT_TRUE(frame(app) == before);
    // A click anywhere on the picture ends it too, and draws no selection.
    app.slideshow_start({5, false, true});
    SendMessageW(app.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 200));
    SendMessageW(app.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
    EXPECT_FALSE(app.in_slideshow());
    EXPECT_TRUE(frame(app) == before);
}

TEST_F(SlideshowTest, WithoutLoopItEndsAfterTheLastPicture) {
    App app({file(3).wstring()});
    wait_listed(app);
    app.slideshow_start({1, false, false});
    // From s3 through the folder: s1, s2, then the end.
    winapp_test::pump(10000, [&] { return !app.in_slideshow(); });
    EXPECT_FALSE(app.in_slideshow());
    EXPECT_EQ(app.doc.filename, file(2));
    EXPECT_TRUE(GetMenu(app.hwnd) != nullptr);
}

TEST_F(SlideshowTest, AnAnimationPlaysThroughBeforeTheNextPicture) {
    std::vector<Image> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(Image::filled(Mode::RGB, 20, 20, Pixel::of({60.0 * i, 0, 0})));
    imaging::SaveOptions options{{"save_all", 1}, {"duration", 500}};
    options.append_images = {&frames[1], &frames[2], &frames[3]};
    const fs::path gif = dir_ / "s0.gif";
    imaging::save_file(frames[0], gif, "GIF", options);
    App app({gif.wstring()});
    wait_listed(app);
    ASSERT_TRUE(app.doc.is_playing);
    app.slideshow_start({1, false, true});
    // Two seconds of frames against a one-second interval: every frame is seen first.
    int last_frame = 0;
    winapp_test::pump(8000, [&] {
        if (app.doc.filename != gif) return true;
        last_frame = std::max(last_frame, app.doc.img->frame_index());
        return false;
    });
    EXPECT_EQ(app.doc.filename, file(1));
    EXPECT_EQ(last_frame, 3);
    app.slideshow_end();
}

TEST_F(SlideshowTest, TheDialogKeepsItsChoicesAndRefusesABadInterval) {
    App app({file(1).wstring()});
    wait_listed(app);
    std::wstring first_interval;
    bool loop_checked = false;
    std::wstring error;
    Script script({
        on(L"Slideshow",
           [&](HWND d) {
               first_interval = dialog_test::text(d, IDC_SLIDESHOW_EDIT_INTERVAL);
               loop_checked = dialog_test::checked(d, IDC_SLIDESHOW_CHK_LOOP);
               dialog_test::type(d, IDC_SLIDESHOW_EDIT_INTERVAL, L"0");
               click(d, IDOK);
           }),
        on(L"Invalid Settings",
           [&](HWND box) {
               error = dialog_test::text(box, 0xFFFF);
               PostMessageW(box, WM_COMMAND, IDOK, 0);
           }),
        on(L"Slideshow",
           [&](HWND d) {
               dialog_test::type(d, IDC_SLIDESHOW_EDIT_INTERVAL, L"7");
               click(d, IDC_SLIDESHOW_CHK_SHUFFLE);
               click(d, IDC_SLIDESHOW_CHK_LOOP);
               click(d, IDOK);
           }),
    });
    command(app, IDM_SLIDESHOW);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(first_interval, L"4");
    EXPECT_TRUE(loop_checked);
    EXPECT_EQ(error, L"Each picture is shown for 1 to 60 seconds.");
    EXPECT_TRUE(app.in_slideshow());
    EXPECT_EQ(core::state_int(app.state, core::STATE_SLIDESHOW_INTERVAL), 7);
    EXPECT_TRUE(core::state_bool(app.state, core::STATE_SLIDESHOW_SHUFFLE));
    EXPECT_FALSE(core::state_bool(app.state, core::STATE_SLIDESHOW_LOOP));
    command(app, IDM_SLIDESHOW);  // Ctrl+L again ends it
    EXPECT_FALSE(app.in_slideshow());
    // Cancel starts nothing.
    Script cancel({on(L"Slideshow", [](HWND d) { click(d, IDCANCEL); })});
    command(app, IDM_SLIDESHOW);
    EXPECT_FALSE(app.in_slideshow());
}

}  // namespace
