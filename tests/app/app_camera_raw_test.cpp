// Camera raw files in the main window: a DNG opens upright at its developed size, a large one
// is shown first from the JPEG preview the camera embedded, at the zoom and place the developed
// picture then takes, which alone becomes the document.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/platform/state_storage.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "camera_raw_fixture.h"
#include "temp_path.h"

namespace {

using app_test::status;

const std::filesystem::path RAW = std::filesystem::path(VELUMO_TEST_DATA_DIR) / "codecs/camera_raw";

class AppCameraRawTest : public ::testing::Test {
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
    std::filesystem::path dir_ = velumo_test::temp_path("velumo-app-camera-raw-test");
};

imaging::Image shown(const App& app) {
    return hbitmap_to_image(app.canvas->static_->h_bitmap());
}

TEST_F(AppCameraRawTest, DngOpensUprightAtItsDevelopedSize) {
    App app({(RAW / "bayer14.dng").wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(status(app, 2), L" 48 x 64 x 24 BPP");
    EXPECT_EQ(status(app, 3), L"CAMERA RAW");
    EXPECT_EQ(status(app, 4), L"RGB");
    const imaging::Image screen = shown(app);
    ASSERT_EQ(screen.width(), 48);
    ASSERT_EQ(screen.height(), 64);
    // Image Information's source: the camera's EXIF, upright.
    ASSERT_NE(app.doc.img->info_get("exif"), nullptr);
}

TEST_F(AppCameraRawTest, LargeDngShowsItsPreviewThenTheDevelopedPicture) {
    // 3000 x 2000 sensor pixels turned a quarter (orientation 6): 2000 x 3000 upright. Its
    // development takes far longer than its 1500 x 1000 JPEG preview.
    const std::filesystem::path path = dir_ / "large.dng";
    {
        const imaging::Bytes dng = velumo_test::camera_dng(3000, 2000, 6);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(dng.data()),
                   static_cast<std::streamsize>(dng.size()));
    }
    App app({});
    ASSERT_TRUE(core::state_bool(app.state, core::STATE_QUICK_PREVIEW));
    std::vector<double> zooms;
    app.canvas->connect(EVENT_CANVAS_ZOOM_CHANGED, [&](const winapp::EventArgs& event) {
        if (const double* zoom = std::get_if<double>(&event[0])) zooms.push_back(*zoom);
    });
    const auto before = std::chrono::steady_clock::now();
    app.load_file(path);
    ASSERT_TRUE(app.doc.img);
    // The preview reached the screen while the picture was developed.
    EXPECT_GT(app.quick_preview_shown, before);
    // Nothing jumped: the preview stood at the zoom the picture ends at.
    ASSERT_GE(zooms.size(), 1u);
    for (double zoom : zooms)
        EXPECT_EQ(zoom, app.canvas->zoom());
    // Only the developed picture is the document, at its full size.
    EXPECT_EQ(app.doc.img->width(), 2000);
    EXPECT_EQ(app.doc.img->height(), 3000);
    EXPECT_EQ(app.doc.undo_stack.size(), 1u);
    EXPECT_EQ(app.canvas->static_->img_width(), 2000);
    EXPECT_EQ(status(app, 2), L" 2000 x 3000 x 24 BPP");
    // Editing works on it: a turn is a step of the history.
    app_test::command(app, IDM_ROTATE_LEFT);
    EXPECT_EQ(app.doc.img->width(), 3000);
}

}  // namespace
