// Stepping through a folder from the main window: the order, damaged and vanished files passed
// over, files added later, the ends, the menu items, and the save prompt before an edited
// document is left.
#include "app/app.h"
#include "app/app_test_util.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/resources.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/invert.h"
#include "temp_path.h"
#include "winapp/test_util.h"

namespace {

namespace fs = std::filesystem;
using app_test::command;
using app_test::menu_enabled;
using app_test::status;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

class BrowseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A picture `width` pixels wide, so that each file is told by its size.
    fs::path picture(const std::string& name, int width, const char* format = "PNG") {
        const fs::path path = dir_ / name;
        imaging::save_file(Image::filled(Mode::RGB, width, 3, Pixel::of({10, 20, 30})), path,
                           format);
        return path;
    }
    fs::path damaged(const std::string& name) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\n but nothing more";
        return path;
    }
    // The folder is read on another thread: wait until the steps know it.
    static void wait_for_menu(App& app, int id, bool enabled) {
        winapp_test::pump(5000, [&] { return app_test::menu_enabled(app, id) == enabled; });
        ASSERT_EQ(menu_enabled(app, id), enabled) << id;
    }
    static int width(const App& app) { return app.doc.img ? app.doc.img->width() : 0; }

    fs::path dir_ = velumo_test::temp_path("velumo-browse-test");
};

TEST_F(BrowseTest, StepsInNaturalOrderPassingOverDamagedFiles) {
    const fs::path first = picture("img1.png", 1);
    damaged("img2.png");
    picture("IMG3.bmp", 3, "BMP");
    picture("img10.png", 10);
    std::ofstream(dir_ / "notes.txt") << "not a picture to step to";
    App app({first.wstring()});
    ASSERT_EQ(width(app), 1);
    EXPECT_FALSE(menu_enabled(app, IDM_PREVIOUS_IMAGE));
    EXPECT_FALSE(menu_enabled(app, IDM_FIRST_IMAGE));
    wait_for_menu(app, IDM_NEXT_IMAGE, true);
    EXPECT_TRUE(menu_enabled(app, IDM_LAST_IMAGE));

    command(app, IDM_NEXT_IMAGE);
    EXPECT_EQ(width(app), 3);
    EXPECT_EQ(app.doc.filename, dir_ / "IMG3.bmp");
    EXPECT_EQ(status(app, 3), L"BMP");
    const std::wstring error = status(app, 0);
    EXPECT_EQ(error.rfind(L"img2.png: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::wstring(L"img2.png: ").size());

    command(app, IDM_NEXT_IMAGE);
    EXPECT_EQ(width(app), 10);
    EXPECT_EQ(status(app, 0), L"");                   // nothing passed over this time
    EXPECT_FALSE(menu_enabled(app, IDM_NEXT_IMAGE));  // the end: no wrapping round
    EXPECT_FALSE(menu_enabled(app, IDM_LAST_IMAGE));
    command(app, IDM_NEXT_IMAGE);
    EXPECT_EQ(width(app), 10);

    command(app, IDM_FIRST_IMAGE);
    EXPECT_EQ(width(app), 1);
    command(app, IDM_LAST_IMAGE);
    EXPECT_EQ(width(app), 10);
    command(app, IDM_PREVIOUS_IMAGE);
    EXPECT_EQ(width(app), 3);
    command(app, IDM_PREVIOUS_IMAGE);
    EXPECT_EQ(width(app), 1);
    EXPECT_EQ(status(app, 0).rfind(L"img2.png: ", 0), 0u);
    EXPECT_FALSE(app.is_dirty());
    EXPECT_EQ(app.doc.undo_stack.size(), 1u);
}

TEST_F(BrowseTest, FollowsFilesAddedAndRemoved) {
    const fs::path first = picture("a1.png", 1);
    picture("a2.png", 2);
    picture("a3.png", 3);
    App app({first.wstring()});
    wait_for_menu(app, IDM_NEXT_IMAGE, true);
    // Read ahead or not, a file removed since the folder was read is passed over in silence.
    winapp_test::pump(2000, [&] { return app.folder_browser->is_ready(dir_ / "a2.png"); });
    fs::remove(dir_ / "a2.png");
    command(app, IDM_NEXT_IMAGE);
    EXPECT_EQ(width(app), 3);
    EXPECT_EQ(status(app, 0), L"");
    wait_for_menu(app, IDM_NEXT_IMAGE, false);

    picture("a20.png", 20);
    wait_for_menu(app, IDM_NEXT_IMAGE, true);
    command(app, IDM_NEXT_IMAGE);
    EXPECT_EQ(width(app), 20);

    // A neighbour written again after it was read ahead is shown as it is now.
    winapp_test::pump(2000, [&] { return app.folder_browser->is_ready(dir_ / "a3.png"); });
    picture("a3.png", 30);
    winapp_test::pump(1000);  // the change is noticed, the file read again
    command(app, IDM_PREVIOUS_IMAGE);
    EXPECT_EQ(width(app), 30);
}

TEST_F(BrowseTest, AnEditedDocumentAsksBeforeItIsLeft) {
    const fs::path first = picture("b1.png", 1);
    picture("b2.png", 2);
    App app({first.wstring()});
    wait_for_menu(app, IDM_NEXT_IMAGE, true);
    command(app, IDM_ASK_SAVE);
    command(app, IDM_INVERT);
    ASSERT_TRUE(app.is_dirty());

    int asked = 0;
    auto answer = [&](int button) {
        return winapp_test::ModalDriver([&asked, button] {
            HWND box = winapp_test::find_thread_dialog();
            if (!box) return false;
            ++asked;
            PostMessageW(box, WM_COMMAND, button, 0);
            return true;
        });
    };
    {
        auto cancel = answer(IDCANCEL);
        command(app, IDM_NEXT_IMAGE);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(width(app), 1);
    EXPECT_TRUE(app.is_dirty());
    {
        auto no = answer(IDNO);
        command(app, IDM_NEXT_IMAGE);
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(width(app), 2);
    EXPECT_FALSE(app.is_dirty());
}

TEST_F(BrowseTest, NothingToStepWithoutAFile) {
    picture("c1.png", 1);
    App app({});
    for (int id : {IDM_NEXT_IMAGE, IDM_PREVIOUS_IMAGE, IDM_FIRST_IMAGE, IDM_LAST_IMAGE}) {
        EXPECT_FALSE(menu_enabled(app, id)) << id;
        command(app, id);
    }
    EXPECT_FALSE(app.doc.img);
    // A picture made in memory has no folder either.
    app.load_image(std::make_shared<Image>(Image::filled(Mode::L, 4, 4, Pixel::of({0}))));
    winapp_test::pump(200);
    EXPECT_FALSE(menu_enabled(app, IDM_NEXT_IMAGE));
}

}  // namespace
