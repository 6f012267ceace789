// The quick preview of large photos and the colour-managed display, as the main window shows
// them.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/platform/state_storage.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "core/view/color_management.h"
#include "core/view/display_bitmap.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"
#include "temp_path.h"

namespace {

using imaging::Image;
using imaging::Mode;

class AppColorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path write(const std::string& name, const imaging::Bytes& bytes) const {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path dir_ = velumo_test::temp_path("velumo-app-color-test");
};

// A photo-sized progressive JPEG: large enough for a preview at any work area.
imaging::Bytes large_jpeg() {
    Image img(Mode::RGB, 3200, 2000);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            uint8_t* p = img.row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x / 13);
            p[1] = static_cast<uint8_t>(y / 8);
            p[2] = static_cast<uint8_t>((x + y) / 21);
        }
    return imaging::save_memory(img, "JPEG", {{"quality", 90}, {"progressive", 1}});
}

std::vector<uint8_t> pixels(const Image& img) {
    std::vector<uint8_t> out;
    const size_t row = static_cast<size_t>(img.width()) * static_cast<size_t>(img.pixel_size());
    for (int y = 0; y < img.height(); ++y)
        out.insert(out.end(), img.row(y), img.row(y) + row);
    return out;
}

Image shown(const App& app) {
    return hbitmap_to_image(app.canvas->static_->h_bitmap());
}

bool menu_checked(const App& app, int id) {
    return (GetMenuState(app.hmenu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
}

// Quick previews on or off for the next App, through the stored settings it starts from.
void store_quick_preview(bool on) {
    core::State settings = core::default_state();
    settings[core::STATE_QUICK_PREVIEW] = on;
    save_state(settings);
}

RECT rect_in_parent(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(AppColorTest, QuickPreviewEndsExactlyWhereTheFullPictureIsShown) {
    const std::filesystem::path path = write("large.jpg", large_jpeg());
    store_quick_preview(true);
    App with({});
    EXPECT_TRUE(core::state_bool(with.state, core::STATE_QUICK_PREVIEW));
    EXPECT_TRUE(menu_checked(with, IDM_QUICK_PREVIEW));
    std::vector<double> zooms;
    with.canvas->connect(EVENT_CANVAS_ZOOM_CHANGED, [&](const winapp::EventArgs& event) {
        if (const double* zoom = std::get_if<double>(&event[0])) zooms.push_back(*zoom);
    });
    with.load_file(path);
    // Laid out from the header, then the preview, then the full picture, each at the zoom the
    // picture ends at: nothing jumps (the preview is left out when the full decode wins the
    // race, the two decodes sharing the processor).
    EXPECT_GE(zooms.size(), 1u);
    EXPECT_LE(zooms.size(), 3u);
    for (double zoom : zooms)
        EXPECT_EQ(zoom, with.canvas->zoom());

    App without({});
    app_test::command(without, IDM_QUICK_PREVIEW);
    EXPECT_FALSE(core::state_bool(without.state, core::STATE_QUICK_PREVIEW));
    without.load_file(path);

    for (const App* app : {&with, &without}) {
        ASSERT_TRUE(app->doc.img);
        EXPECT_EQ(app->doc.img->width(), 3200);
        EXPECT_EQ(app->doc.undo_stack.size(), 1u);
        EXPECT_EQ(app->canvas->static_->img_width(), 3200);
    }
    EXPECT_EQ(with.canvas->zoom(), without.canvas->zoom());
    const RECT a = rect_in_parent(with.canvas->static_->hwnd),
               b = rect_in_parent(without.canvas->static_->hwnd);
    EXPECT_TRUE(EqualRect(&a, &b));
    const RECT wa = with.get_window_rect(), wb = without.get_window_rect();
    EXPECT_EQ(wa.right - wa.left, wb.right - wb.left);
    EXPECT_EQ(wa.bottom - wa.top, wb.bottom - wb.top);
    EXPECT_EQ(pixels(shown(with)), pixels(shown(without)));
}

// What a view shows: its window painted and read back, 64 x 64 pixels from its middle.
std::vector<COLORREF> painted_middle(const App& app) {
    const HWND view = app.canvas->static_->hwnd;
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT r{};
    GetClientRect(view, &r);
    HDC dc = GetDC(view);
    std::vector<COLORREF> out;
    for (int y = r.bottom / 2 - 32; y < r.bottom / 2 + 32; ++y)
        for (int x = r.right / 2 - 32; x < r.right / 2 + 32; ++x)
            out.push_back(GetPixel(dc, x, y));
    ReleaseDC(view, dc);
    return out;
}

struct ShownState {
    RECT window{}, view{};
    double zoom = 0;
    std::vector<uint8_t> bitmap;
    std::vector<COLORREF> painted;
};

ShownState shown_state(const App& app) {
    ShownState s;
    s.window = app.get_window_rect();
    s.view = rect_in_parent(app.canvas->static_->hwnd);
    s.zoom = app.canvas->zoom();
    s.bitmap = pixels(shown(app));
    s.painted = painted_middle(app);
    return s;
}

// A large picture named on the command line is decoded, made a bitmap and reduced for the view
// while the window is being built, the window laid out from its header meanwhile: it must end
// up on the screen exactly as opening it into a running window puts it there.
TEST_F(AppColorTest, CommandLinePictureIsShownAsOpeningItShowsIt) {
    const std::filesystem::path path = write("large.jpg", large_jpeg());
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "with quick preview" : "without quick preview");
        ShownState ahead, later;
        {
            store_quick_preview(preview);
            App app({path.wstring()});
            ASSERT_TRUE(app.doc.img);
            EXPECT_EQ(app.doc.img->width(), 3200);
            EXPECT_TRUE(IsWindowVisible(app.canvas->static_->hwnd));
            ahead = shown_state(app);
        }
        {
            store_quick_preview(preview);
            App app({});
            app.load_file(path);
            ASSERT_TRUE(app.doc.img);
            later = shown_state(app);
        }
        EXPECT_TRUE(EqualRect(&ahead.window, &later.window));
        EXPECT_TRUE(EqualRect(&ahead.view, &later.view));
        EXPECT_LT(ahead.zoom, 1.0);
        EXPECT_EQ(ahead.zoom, later.zoom);
        EXPECT_EQ(ahead.bitmap, later.bitmap);
        EXPECT_EQ(ahead.painted, later.painted);
    }
}

// The window takes a picture's size from its header before the picture is read; a file that
// then fails to decode leaves the window as it was, empty, with the error told.
TEST_F(AppColorTest, CommandLinePictureFailingAfterTheLayoutLeavesTheWindowEmpty) {
    imaging::Bytes file = large_jpeg();
    file.resize(file.size() / 2);
    const std::filesystem::path path = write("cut.jpg", file);
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "with quick preview" : "without quick preview");
        store_quick_preview(preview);
        RECT empty{};
        {
            App app({});
            empty = app.get_window_rect();
        }
        App app({path.wstring()});
        EXPECT_FALSE(app.doc.img);
        EXPECT_FALSE(app_test::status(app, 0).empty());
        EXPECT_FALSE(IsWindowVisible(app.canvas->static_->hwnd));
        const RECT now = app.get_window_rect();
        EXPECT_TRUE(EqualRect(&now, &empty));
    }
}

TEST_F(AppColorTest, FileFailingAfterItsPreviewLeavesTheFormerDocument) {
    imaging::Bytes file = large_jpeg();
    file.resize(file.size() * 3 / 5);
    const std::filesystem::path path = write("cut.jpg", file);
    store_quick_preview(true);
    App app({});
    app.load_image(std::make_shared<Image>(Mode::RGB, 300, 200));
    const imaging::ImagePtr before = app.doc.img;
    const RECT window = app.get_window_rect();
    app.load_file(path);
    EXPECT_EQ(app.doc.img, before);
    EXPECT_FALSE(app_test::status(app, 0).empty());
    EXPECT_EQ(app.canvas->static_->img_width(), 300);
    EXPECT_EQ(shown(app).width(), 300);
    const RECT now = app.get_window_rect();
    EXPECT_TRUE(EqualRect(&now, &window));
}

TEST_F(AppColorTest, ColorManagementChangesOnlyThePictureOnTheScreen) {
    const std::filesystem::path path =
        std::filesystem::path(VELUMO_TEST_DATA_DIR) / "color" / "p3_photo.png";
    App app({path.wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_TRUE(menu_checked(app, IDM_COLOR_MANAGEMENT));
    const Image document = app.doc.img->copy();
    const size_t stride = core::display_stride(document.width());
    std::vector<uint8_t> rows(stride * static_cast<size_t>(document.height()));
    auto picture = [&](bool managed) {
        if (managed)
            core::write_managed_display_rows(document, BG_COLOR, rows.data(), stride,
                                             monitor_profile());
        else
            core::write_display_rows(document, BG_COLOR, rows.data(), stride);
        Image img(Mode::RGB, document.width(), document.height());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    img.row(y)[3 * x + c] = rows[stride * static_cast<size_t>(y) + 3 * x + 2 - c];
        return pixels(img);
    };
    ASSERT_NE(picture(true), picture(false));
    EXPECT_EQ(pixels(shown(app)), picture(true));

    app_test::command(app, IDM_COLOR_MANAGEMENT);
    EXPECT_FALSE(menu_checked(app, IDM_COLOR_MANAGEMENT));
    EXPECT_FALSE(core::state_bool(app.state, core::STATE_COLOR_MANAGEMENT));
    EXPECT_EQ(pixels(shown(app)), picture(false));
    // The document is the file's, untouched and with nothing to undo.
    EXPECT_EQ(pixels(*app.doc.img), pixels(document));
    EXPECT_EQ(app.doc.undo_stack.size(), 1u);
    EXPECT_FALSE(app.is_dirty());

    app_test::command(app, IDM_COLOR_MANAGEMENT);
    EXPECT_EQ(pixels(shown(app)), picture(true));
}

// With VELUMO_SCREENSHOT_DEMO set: a wide-gamut photo (VELUMO_COLOR_DEMO_FILE, else the P3
// fixture) shown for VELUMO_SCREENSHOT_SECONDS (3) with colour management, then as long without,
// so that both can be looked at.
TEST_F(AppColorTest, ScreenshotDemo) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the window";
    const char* file = std::getenv("VELUMO_COLOR_DEMO_FILE");
    const std::filesystem::path path =
        file ? std::filesystem::path(file)
             : std::filesystem::path(VELUMO_TEST_DATA_DIR) / "color" / "p3_photo.png";
    const char* seconds_text = std::getenv("VELUMO_SCREENSHOT_SECONDS");
    const int seconds = seconds_text ? std::atoi(seconds_text) : 3;
    App app({path.wstring()});
    auto pump = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(20);
        }
    };
    pump();
    app_test::command(app, IDM_COLOR_MANAGEMENT);
    pump();
}

}  // namespace
