// The filmstrip in the main window: off by default and kept in the settings, the folder's pictures
// in the folder browser's order with damaged files left out, a click that opens (asking about
// unsaved changes first), the mark following the folder steps, the wheel, and the thumbnail
// cache filled for the next run.
#include "app/browse/filmstrip.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "core/document/state.h"
#include "imaging/codecs/registry.h"
#include "temp_path.h"
#include "winapp/test_util.h"

namespace {

namespace fs = std::filesystem;
using app_test::command;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

class FilmstripTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        fs::remove_all(root_);
        fs::create_directories(dir_);
        // Thumbnails are cached under this run's own %LOCALAPPDATA%.
        SetEnvironmentVariableW(L"LOCALAPPDATA", (root_ / "local").c_str());
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path picture(const std::string& name, int width, const char* format = "PNG") {
        const fs::path path = dir_ / name;
        imaging::save_file(Image::filled(Mode::RGB, width, 30, Pixel::of({10, 20, 30})), path,
                           format);
        return path;
    }
    fs::path damaged(const std::string& name) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\n but nothing more";
        return path;
    }
    static bool strip_shown(const App& app) {
        return (GetWindowLongPtrW(app.filmstrip->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    }
    // Thumbnails are made on other threads: wait until every one is.
    static void wait_all_made(App& app) {
        winapp_test::pump(10000, [&] { return app.filmstrip->all_made(); });
        ASSERT_TRUE(app.filmstrip->all_made());
    }
    static void click(App& app, size_t index) {
        const RECT rc = app.filmstrip->cell_rect(index);
        const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        app.filmstrip->send_message(WM_LBUTTONDOWN, MK_LBUTTON, at);
        app.filmstrip->send_message(WM_LBUTTONUP, 0, at);
    }
    static std::vector<std::string> names(const App& app) {
        std::vector<std::string> out;
        for (const fs::path& p : app.filmstrip->pictures())
            out.push_back(p.filename().string());
        return out;
    }

    fs::path root_ = velumo_test::temp_path("velumo-filmstrip-test");
    fs::path dir_ = root_ / "photos";
};

TEST_F(FilmstripTest, MixedFolderInOrderWithoutDamagedFiles) {
    const fs::path first = picture("img1.png", 11);
    picture("img10.png", 12);
    picture("img2.jpg", 13, "JPEG");
    damaged("img3.png");
    picture("Img4.bmp", 14, "BMP");
    std::ofstream(dir_ / "notes.txt") << "not a picture";
    App app({first.wstring()});
    EXPECT_FALSE(strip_shown(app));  // off by default
    RECT before{};
    GetClientRect(app.canvas->hwnd, &before);
    command(app, IDM_FILMSTRIP);
    ASSERT_TRUE(strip_shown(app));
    EXPECT_TRUE(core::state_bool(app.state, core::STATE_SHOW_FILMSTRIP));
    wait_all_made(app);
    EXPECT_EQ(names(app),
              (std::vector<std::string>{"img1.png", "img2.jpg", "Img4.bmp", "img10.png"}));
    EXPECT_EQ(app.filmstrip->current_index(), 0u);
    // The strip sits between the canvas and the status bar.
    RECT strip{}, canvas{}, status{};
    GetWindowRect(app.filmstrip->hwnd, &strip);
    GetWindowRect(app.canvas->hwnd, &canvas);
    GetWindowRect(app.statusbar->hwnd, &status);
    EXPECT_EQ(canvas.bottom, strip.top);
    EXPECT_EQ(strip.bottom, status.top);
    EXPECT_EQ(strip.bottom - strip.top, Filmstrip::window_height());
    // The window grew by the strip: the picture keeps its room.
    EXPECT_EQ(canvas.bottom - canvas.top, before.bottom);
    // Full screen is the picture's alone.
    command(app, IDM_FULLSCREEN);
    EXPECT_FALSE(strip_shown(app));
    command(app, IDM_FULLSCREEN);
    EXPECT_TRUE(strip_shown(app));

    command(app, IDM_FILMSTRIP);
    EXPECT_FALSE(strip_shown(app));
    GetWindowRect(app.canvas->hwnd, &canvas);
    GetWindowRect(app.statusbar->hwnd, &status);
    EXPECT_EQ(canvas.bottom, status.top);
    EXPECT_EQ(canvas.bottom - canvas.top, before.bottom);
}

TEST_F(FilmstripTest, ClickOpensAndTheMarkFollowsTheSteps) {
    const fs::path first = picture("a1.png", 1);
    picture("a2.png", 2);
    picture("a3.png", 3);
    picture("a4.png", 4);
    App app({first.wstring()});
    command(app, IDM_FILMSTRIP);
    wait_all_made(app);
    click(app, 2);
    EXPECT_EQ(app.doc.filename.filename(), "a3.png");
    EXPECT_EQ(app.doc.img->width(), 3);
    EXPECT_EQ(app.filmstrip->current_index(), 2u);
    command(app, IDM_NEXT_IMAGE);  // Page Down
    EXPECT_EQ(app.doc.filename.filename(), "a4.png");
    EXPECT_EQ(app.filmstrip->current_index(), 3u);
    command(app, IDM_FIRST_IMAGE);  // Home
    EXPECT_EQ(app.filmstrip->current_index(), 0u);

    // An edited document asks first; Cancel keeps it.
    command(app, IDM_ASK_SAVE);
    command(app, IDM_INVERT);
    ASSERT_TRUE(app.is_dirty());
    int asked = 0;
    {
        winapp_test::ModalDriver cancel([&asked] {
            HWND box = winapp_test::find_thread_dialog();
            if (!box) return false;
            ++asked;
            PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        click(app, 1);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(app.doc.filename.filename(), "a1.png");
    EXPECT_TRUE(app.is_dirty());
    EXPECT_EQ(app.filmstrip->current_index(), 0u);
}

TEST_F(FilmstripTest, WheelScrollsAndTheCurrentPictureIsKeptInView) {
    std::vector<fs::path> files;
    for (int i = 1; i <= 40; ++i)
        files.push_back(picture("p" + std::to_string(i) + ".png", i));
    App app({files[0].wstring()});
    command(app, IDM_FILMSTRIP);
    winapp_test::pump(10000, [&] { return app.filmstrip->visible_made(); });
    ASSERT_EQ(app.filmstrip->pictures().size(), 40u);
    const auto before = app.filmstrip->visible();
    ASSERT_EQ(before.first, 0u);
    ASSERT_LT(before.end, 40u);
    // Three notches towards the user: three cells on.
    app.filmstrip->send_message(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-3 * WHEEL_DELTA)),
                                0);
    EXPECT_EQ(app.filmstrip->visible().first, 3u);
    // Turned over the strip while the main window has the wheel: the strip scrolls.
    RECT rc{};
    GetWindowRect(app.filmstrip->hwnd, &rc);
    app.send_message(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                     MAKELPARAM(rc.left + 10, rc.top + 10));
    EXPECT_EQ(app.filmstrip->visible().first, 2u);
    // A step far away brings the current picture into view.
    command(app, IDM_LAST_IMAGE);
    const auto last = app.filmstrip->visible();
    EXPECT_EQ(last.end, 40u);
    EXPECT_EQ(app.filmstrip->current_index(), 39u);
}

TEST_F(FilmstripTest, TheCacheFillsTheNextRun) {
    const fs::path first = picture("c1.png", 5);
    picture("c2.png", 6);
    damaged("c3.png");
    {
        App app({first.wstring()});
        command(app, IDM_FILMSTRIP);
        wait_all_made(app);
        app.quit();
        // What the settings keep for the next run.
        EXPECT_TRUE(core::state_bool(app.state, core::STATE_SHOW_FILMSTRIP));
    }
    const fs::path cache = root_ / "local" / "Velumo" / "Thumbnails";
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(cache))
        entries += e.path().extension() == ".thumb";
    EXPECT_EQ(entries, 3u);  // the damaged file is remembered as such
    // Entries last used long ago: a next run that takes them from the cache uses them now.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 10);
    for (const auto& e : fs::directory_iterator(cache))
        fs::last_write_time(e.path(), long_ago);
    App again({first.wstring()});
    // Other test processes clear the settings in the registry: the strip is turned on here
    // when they took it.
    if (!strip_shown(again)) command(again, IDM_FILMSTRIP);
    wait_all_made(again);
    EXPECT_EQ(again.filmstrip->pictures().size(), 2u);
    entries = 0;
    for (const auto& e : fs::directory_iterator(cache)) {
        entries += e.path().extension() == ".thumb";
        EXPECT_GT(fs::last_write_time(e.path()), long_ago) << e.path().filename();
    }
    EXPECT_EQ(entries, 3u);
}

TEST_F(FilmstripTest, FollowsFilesRemovedAndAdded) {
    const fs::path first = picture("d1.png", 1);
    picture("d2.png", 2);
    const fs::path third = picture("d3.png", 3);
    App app({first.wstring()});
    command(app, IDM_FILMSTRIP);
    wait_all_made(app);
    ASSERT_EQ(app.filmstrip->pictures().size(), 3u);
    fs::remove(third);
    winapp_test::pump(5000, [&] { return app.filmstrip->pictures().size() == 2; });
    EXPECT_EQ(names(app), (std::vector<std::string>{"d1.png", "d2.png"}));
    picture("d0.png", 9);
    winapp_test::pump(5000, [&] { return app.filmstrip->pictures().size() == 3; });
    wait_all_made(app);
    EXPECT_EQ(names(app), (std::vector<std::string>{"d0.png", "d1.png", "d2.png"}));
    EXPECT_EQ(app.filmstrip->current_index(), 1u);
}

}  // namespace
