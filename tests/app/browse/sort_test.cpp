// View > Sort By from the main window: the folder steps follow the order chosen, Date Taken
// reads the photos' EXIF dates in the background, the choice is remembered, and every change of
// the list is announced to the window.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/messages.h"
#include "app/platform/state_storage.h"
#include "app/resources.h"
#include "core/document/state.h"
#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "temp_path.h"
#include "winapp/test_util.h"

namespace {

namespace fs = std::filesystem;
using app_test::command;

class SortTest : public ::testing::Test {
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
    // A JPEG photo `width` pixels wide taken at `taken` (EXIF text; empty: none), `padding`
    // bytes after its end (which readers pass over) setting the file's size apart.
    fs::path photo(const std::string& name, int width, const std::string& taken,
                   size_t padding = 0) {
        imaging::Image img =
            imaging::Image::filled(imaging::Mode::RGB, width, 4, imaging::Pixel::of({90, 80, 70}));
        imaging::SaveOptions options;
        if (!taken.empty()) {
            imaging::exif::ExifData data;
            imaging::exif::Entry e;
            e.tag = 0x9003;  // DateTimeOriginal
            e.type = imaging::exif::Type::Ascii;
            e.count = static_cast<uint32_t>(taken.size() + 1);
            e.text = taken;
            data.exif.push_back(e);
            options.set("exif", imaging::exif::build_exif(data));
        }
        const fs::path path = dir_ / name;
        imaging::save_file(img, path, "JPEG", options);
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(padding, '\0');
        return path;
    }
    std::vector<std::string> listed(const App& app) {
        std::vector<std::string> out;
        if (auto files = app.folder_browser->files_of(dir_))
            for (const fs::path& f : *files)
                out.push_back(f.filename().string());
        return out;
    }
    void wait_for_order(App& app, const std::vector<std::string>& order) {
        winapp_test::pump(5000, [&] { return listed(app) == order; });
        ASSERT_EQ(listed(app), order);
    }

    fs::path dir_ = velumo_test::temp_path("velumo-sort-test");
};

TEST_F(SortTest, StepsFollowTheOrderChosen) {
    // Names, sizes and dates disagree: each order is told apart.
    const fs::path a = photo("a.jpg", 30, "2021:01:01 10:00:00", 30000);
    photo("b.jpg", 8, "2019:06:01 10:00:00");
    photo("c.jpg", 60, "", 10000);
    // c has no date taken: its modification time, now, puts it last by date.
    App app({a.wstring()});
    int announced = 0;
    app.register_message_callback(WM_APP_FOLDER_READ, [&](HWND, WPARAM, LPARAM) {
        ++announced;
        return std::optional<LRESULT>();
    });
    wait_for_order(app, {"a.jpg", "b.jpg", "c.jpg"});
    winapp_test::pump(300);  // the first reading's message
    announced = 0;

    command(app, IDM_SORT_SIZE);
    wait_for_order(app, {"b.jpg", "c.jpg", "a.jpg"});
    winapp_test::pump(2000, [&] { return announced > 0; });
    EXPECT_GE(announced, 1);
    command(app, IDM_PREVIOUS_IMAGE);  // a is the largest: the step goes to c
    EXPECT_EQ(app.doc.filename, dir_ / "c.jpg");

    command(app, IDM_SORT_DATE_TAKEN);
    wait_for_order(app, {"b.jpg", "a.jpg", "c.jpg"});
    command(app, IDM_SORT_DESCENDING);
    wait_for_order(app, {"c.jpg", "a.jpg", "b.jpg"});
    command(app, IDM_NEXT_IMAGE);
    EXPECT_EQ(app.doc.filename, dir_ / "a.jpg");
    EXPECT_GE(announced, 2);

    // The menu shows the order; the settings keep it for the next start.
    EXPECT_TRUE(GetMenuState(app.hmenu, IDM_SORT_DATE_TAKEN, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(app.hmenu, IDM_SORT_SIZE, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(app.hmenu, IDM_SORT_DESCENDING, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(core::state_int(app.state, core::STATE_SORT_BY), 2);
    EXPECT_TRUE(core::state_bool(app.state, core::STATE_SORT_DESCENDING));
}

TEST_F(SortTest, TheOrderIsRememberedAndRandomIsShuffledOncePerFolder) {
    std::vector<std::string> names;
    for (int k = 0; k < 12; ++k) {
        names.push_back("p" + std::to_string(k) + ".jpg");
        photo(names.back(), 4 + k, "");
    }
    std::vector<std::string> shuffled;
    {
        App app({(dir_ / "p0.jpg").wstring()});
        command(app, IDM_SORT_RANDOM);
        winapp_test::pump(5000, [&] {
            auto now = listed(app);
            return now.size() == names.size() && now != names;
        });
        shuffled = listed(app);
        std::vector<std::string> sorted = shuffled;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        // Read again (a file added), the folder keeps its shuffle.
        photo("zz.jpg", 3, "");
        winapp_test::pump(5000, [&] { return listed(app).size() == names.size() + 1; });
        std::vector<std::string> again = listed(app);
        std::erase(again, "zz.jpg");
        EXPECT_EQ(again, shuffled);
        save_state(app.state);  // as quitting does
    }
    const core::State stored = load_state();
    EXPECT_EQ(core::state_int(stored, core::STATE_SORT_BY), 5);
    App next({(dir_ / "p0.jpg").wstring()});
    EXPECT_TRUE(GetMenuState(next.hmenu, IDM_SORT_RANDOM, MF_BYCOMMAND) & MF_CHECKED);
}

}  // namespace
