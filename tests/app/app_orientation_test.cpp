// Photos opened upright: a portrait stored sideways with EXIF orientation 6 shows as a portrait
// in the status bar and on the screen, its quick preview stands the same way, and View >
// Auto-Rotate by EXIF Orientation shows the stored pixels instead; what Save writes reopens
// upright with orientation 1. Fixtures: tests/data/orientation/make_fixtures.py.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/platform/state_storage.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "core/constants.h"
#include "core/document/save_document.h"
#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/orientation.h"
#include "temp_path.h"
#include "winapp/test_util.h"

namespace {

using imaging::Image;
using imaging::Mode;
namespace fs = std::filesystem;

const fs::path DIR = fs::path(VELUMO_TEST_DATA_DIR) / "orientation";

class AppOrientationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path dir_ = velumo_test::temp_path("velumo-app-orientation");
};

bool menu_checked(const App& app, int id) {
    return (GetMenuState(app.hmenu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
}

Image shown(const App& app) {
    return hbitmap_to_image(app.canvas->static_->h_bitmap());
}

// Whether the pixel is the blue block the fixture has at its stored top left.
bool blue(const Image& img, int x, int y) {
    const uint8_t* p = img.row(y) + 3 * x;
    return p[2] > 200 && p[0] + p[1] < 60;
}

TEST_F(AppOrientationTest, APortraitOpensUprightUnlessTheOptionIsOff) {
    App app({(DIR / "portrait6.jpg").wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_TRUE(menu_checked(app, IDM_AUTO_ROTATE));
    EXPECT_TRUE(core::state_bool(app.state, core::STATE_AUTO_ROTATE));
    EXPECT_EQ(app.doc.img->width(), 30);
    EXPECT_EQ(app.doc.img->height(), 40);
    EXPECT_EQ(app_test::status(app, core::STATUSBAR_PART_INFOS), L" 30 x 40 x 24 BPP");
    Image painted = shown(app);
    ASSERT_EQ(painted.width(), 30);
    ASSERT_EQ(painted.height(), 40);
    // Orientation 6: the stored top left is the upright top right.
    EXPECT_TRUE(blue(painted, 27, 2));
    EXPECT_FALSE(blue(painted, 2, 2));
    EXPECT_FALSE(app.is_dirty());

    // Off: the unchanged document is opened again as stored.
    app_test::command(app, IDM_AUTO_ROTATE);
    EXPECT_FALSE(menu_checked(app, IDM_AUTO_ROTATE));
    EXPECT_FALSE(core::state_bool(app.state, core::STATE_AUTO_ROTATE));
    EXPECT_EQ(app.doc.img->width(), 40);
    EXPECT_EQ(app_test::status(app, core::STATUSBAR_PART_INFOS), L" 40 x 30 x 24 BPP");
    painted = shown(app);
    ASSERT_EQ(painted.width(), 40);
    EXPECT_TRUE(blue(painted, 2, 2));
    EXPECT_EQ(app.doc.img->info_get("orientation")->as_int(), 6);

    // The setting holds for the next file, and for the next start.
    app.load_file(DIR / "o8.png");
    EXPECT_EQ(app.doc.img->width(), 40);
    save_state(app.state);  // as quitting stores it
    App again({(DIR / "o8.png").wstring()});
    EXPECT_FALSE(menu_checked(again, IDM_AUTO_ROTATE));
    EXPECT_EQ(again.doc.img->width(), 40);
    app_test::command(again, IDM_AUTO_ROTATE);
    EXPECT_EQ(again.doc.img->width(), 30);
}

TEST_F(AppOrientationTest, AnEditedDocumentKeepsItsPixelsWhenTheOptionChanges) {
    App app({});
    app.load_file(DIR / "o6.jpg");
    ASSERT_EQ(app.doc.img->width(), 30);
    auto edited = std::make_shared<Image>(app.doc.img->copy());
    app.doc.edit(edited);
    app_test::command(app, IDM_AUTO_ROTATE);
    EXPECT_EQ(app.doc.img, edited);
    EXPECT_EQ(app.doc.img->width(), 30);
}

TEST_F(AppOrientationTest, SavedAsPngAndJpegItReopensUprightWithOrientationOne) {
    App app({});
    app.load_file(DIR / "portrait6.jpg");
    ASSERT_EQ(app.doc.img->width(), 30);
    for (const char* format : {"PNG", "JPEG"}) {
        SCOPED_TRACE(format);
        core::SaveChoices choices;
        choices.format = format;
        const fs::path path = dir_ / (std::string("saved.") + format);
        // As the Save dialog writes the document.
        core::save_document(*app.doc.img, path, choices, {}, app.doc.origin);
        const Image back = imaging::open_file(path);
        EXPECT_EQ(back.width(), 30);
        EXPECT_EQ(back.height(), 40);
        EXPECT_EQ(imaging::pending_orientation(back), 1);
        const auto exif = imaging::exif::parse_exif(back.info_get("exif")->as_bytes());
        EXPECT_EQ(exif.find(imaging::exif::IfdKind::Ifd0, imaging::TAG_ORIENTATION)->ints[0], 1);
        EXPECT_FALSE(exif.gps.empty());  // Save keeps what the photo had
        // Opened in the viewer, it stands the same with the option on or off.
        App reader({});
        reader.load_file(path);
        EXPECT_EQ(reader.doc.img->width(), 30);
        app_test::command(reader, IDM_AUTO_ROTATE);
        reader.load_file(path);
        EXPECT_EQ(reader.doc.img->width(), 30);
    }
}

TEST_F(AppOrientationTest, BrowsingShowsTheNextPhotoAsTheOptionSaysWhenItWasDecodedAhead) {
    fs::copy_file(DIR / "o1.jpg", dir_ / "a.jpg");
    fs::copy_file(DIR / "o6.jpg", dir_ / "b.jpg");
    for (bool auto_rotate : {true, false}) {
        App app({});
        app.load_file(dir_ / "a.jpg");
        winapp_test::pump(5000, [&] { return app.folder_browser->is_ready(dir_ / "b.jpg"); });
        ASSERT_TRUE(app.folder_browser->is_ready(dir_ / "b.jpg"));
        // Switched after b.jpg was decoded ahead (a.jpg, without an orientation, stays).
        if (!auto_rotate) app_test::command(app, IDM_AUTO_ROTATE);
        app_test::command(app, IDM_NEXT_IMAGE);
        ASSERT_EQ(app.doc.filename, dir_ / "b.jpg");
        EXPECT_EQ(app.doc.img->width(), auto_rotate ? 30 : 40);
        EXPECT_EQ(shown(app).width(), auto_rotate ? 30 : 40);
    }
}

// A photo-sized JPEG stored sideways with orientation 6.
imaging::Bytes large_portrait() {
    Image img(Mode::RGB, 3200, 2000);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            uint8_t* p = img.row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x / 13);
            p[1] = static_cast<uint8_t>(y / 8);
            p[2] = static_cast<uint8_t>(x < 400 && y < 300 ? 255 : 40);
        }
    imaging::exif::ExifData exif;
    exif.ifd0.push_back(
        {imaging::TAG_ORIENTATION, imaging::exif::Type::Short, 1, {6}, {}, {}, "", {}, false});
    return imaging::save_memory(
        img, "JPEG",
        {{"quality", 85}, {"progressive", 1}, {"exif", imaging::exif::build_exif(exif)}});
}

TEST_F(AppOrientationTest, TheQuickPreviewAndTheWindowStandAsThePictureWill) {
    const fs::path path = dir_ / "portrait.jpg";
    {
        const imaging::Bytes bytes = large_portrait();
        FILE* f = _wfopen(path.c_str(), L"wb");
        ASSERT_TRUE(f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    core::State settings = core::default_state();
    settings[core::STATE_QUICK_PREVIEW] = true;
    save_state(settings);
    App app({});
    std::vector<double> zooms;
    app.canvas->connect(EVENT_CANVAS_ZOOM_CHANGED, [&](const winapp::EventArgs& event) {
        if (const double* zoom = std::get_if<double>(&event[0])) zooms.push_back(*zoom);
    });
    app.load_file(path);
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->width(), 2000);
    EXPECT_EQ(app.doc.img->height(), 3200);
    // The header's layout, the preview and the picture at one zoom: none of them sideways.
    EXPECT_GE(zooms.size(), 1u);
    for (double zoom : zooms)
        EXPECT_EQ(zoom, app.canvas->zoom());
    EXPECT_EQ(app.canvas->static_->img_width(), 2000);

    // From the command line: the window laid out from the header as a portrait too.
    App started({path.wstring()});
    ASSERT_TRUE(started.doc.img);
    EXPECT_EQ(started.doc.img->width(), 2000);
    const RECT a = app.get_window_rect(), b = started.get_window_rect();
    EXPECT_EQ(a.right - a.left, b.right - b.left);
    EXPECT_EQ(a.bottom - a.top, b.bottom - b.top);
}

}  // namespace

namespace {

void press_keys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        inputs.push_back(down);
    }
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *--it;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(up);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// With VELUMO_SCREENSHOT_DEMO set: the portrait upright with its View menu open, light and
// then dark, each held VELUMO_SCREENSHOT_SECONDS (3); "SHOWING <name>" is printed for a script
// that takes the screenshots.
TEST_F(AppOrientationTest, ScreenshotDemo) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the window";
    const char* seconds = std::getenv("VELUMO_SCREENSHOT_SECONDS");
    const DWORD ms = seconds ? static_cast<DWORD>(std::atoi(seconds) * 1000) : 3000;
    App app({(DIR / "portrait6.jpg").wstring()});
    SetForegroundWindow(app.hwnd);
    for (bool dark : {false, true}) {
        app.apply_theme(dark);
        winapp_test::pump(500);
        // The menu's modal loop runs inside the pump once the keys arrive; another thread
        // closes it when the time is up.
        press_keys({VK_MENU, 'V'});
        std::printf("SHOWING view-menu-%s\n", dark ? "dark" : "light");
        std::fflush(stdout);
        std::thread closer([ms] {
            Sleep(ms);
            press_keys({VK_ESCAPE});
            press_keys({VK_ESCAPE});
        });
        winapp_test::pump(ms + 500);
        closer.join();
        winapp_test::pump(300);
    }
}

}  // namespace
