// Plug-ins as the main window meets them: which ones start, how a failing or crashing one is
// reported and disabled, the bundled jpeg_transform on real files, and the plug-in manager's
// check boxes.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/dialog_test_util.h"
#include "app/dialogs/dialog_plugin_manager.h"
#include "app/resources.h"
#include "core/document/state.h"
#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/registry.h"
#include "imaging/image.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/orientation.h"
#include "temp_path.h"

namespace {

namespace fs = std::filesystem;
using core::StateList;

// The text of a message box (its static text control).
std::wstring box_text(HWND box) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return text;
}

// The captions of the Image menu's items.
std::vector<std::wstring> image_menu(const App& app) {
    std::vector<std::wstring> items;
    HMENU popup = GetSubMenu(app.hmenu, 2);
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(popup, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        items.emplace_back(text);
    }
    return items;
}

bool has_item(const App& app, const std::wstring& caption) {
    const std::vector<std::wstring> items = image_menu(app);
    return std::find(items.begin(), items.end(), caption) != items.end();
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PluginsTest : public app_test::DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // A folder per test: loaded plug-in DLLs stay loaded, so a folder cannot be reused.
        folder_ =
            velumo_test::temp_path(std::string("velumo-plugins-") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ec;
        fs::remove_all(folder_, ec);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
        DocumentTest::TearDown();
    }
    // A plug-in folder entry `name` holding a copy of `dll` as <name>.dll.
    void install(const std::string& name, const char* dll) {
        fs::create_directories(folder_ / name);
        fs::copy_file(dll, folder_ / name / (name + ".dll"));
    }
    void set_enabled(App& app, StateList list) { app.state[core::STATE_PLUGINS] = std::move(list); }
    StateList enabled(const App& app) { return core::state_list(app.state, core::STATE_PLUGINS); }

    fs::path folder_;
};

TEST_F(PluginsTest, OnlyEnabledEntriesStartAndUnknownNamesStay) {
    install("a", VELUMO_TEST_PLUGIN_1);
    install("b", VELUMO_TEST_PLUGIN_1);
    App app({});
    set_enabled(app, {"b", "c"});
    app.load_plugins(folder_);
    EXPECT_TRUE(has_item(app, L"b"));
    EXPECT_FALSE(has_item(app, L"a"));
    EXPECT_EQ(enabled(app), (StateList{"b", "c"}));
    ASSERT_EQ(app.plugins.size(), 1u);
    // The plug-in took a command identifier above the program's own.
    EXPECT_GT(app.idm_last, 1000);
}

TEST_F(PluginsTest, FailuresAreReportedOnceAndDisabledWhileTheOthersStart) {
    // Listing order decides the order of the reports; each entry gets one message box.
    install("crash", VELUMO_TEST_PLUGIN_2);
    install("future", VELUMO_TEST_PLUGIN_3);
    install("refuses", VELUMO_TEST_PLUGIN_4);
    install("works", VELUMO_TEST_PLUGIN_1);
    fs::create_directories(folder_ / "not_a_dll");
    std::ofstream(folder_ / "not_a_dll" / "not_a_dll.dll") << "text, not a library";
    fs::create_directories(folder_ / "empty");  // no DLL at all
    App app({});
    const StateList all{"crash", "future", "refuses", "works", "not_a_dll", "empty", "later"};
    set_enabled(app, all);

    std::vector<std::pair<std::wstring, std::wstring>> reports;
    auto answer = [&](const std::wstring& caption) {
        return dialog_test::on(caption, [&reports, caption](HWND box) {
            reports.emplace_back(caption, box_text(box));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
    };
    {
        // Reported in the folder's order, whatever that is: wait for each box by its caption.
        std::vector<dialog_test::Script::Step> steps;
        for (const fs::directory_entry& e : fs::directory_iterator(folder_)) {
            const std::string name = e.path().filename().string();
            if (name != "works")
                steps.push_back(answer(L"Plugin " + std::wstring(name.begin(), name.end())));
        }
        dialog_test::Script script(std::move(steps));
        app.load_plugins(folder_);
        EXPECT_TRUE(script.finished());
    }
    ASSERT_EQ(reports.size(), 5u);
    for (const auto& [caption, text] : reports) {
        if (caption == L"Plugin crash") {
            EXPECT_NE(text.find(L"crashed"), std::wstring::npos) << text;
        } else if (caption == L"Plugin future") {
            EXPECT_NE(text.find(L"needs version 2"), std::wstring::npos) << text;
        } else if (caption == L"Plugin refuses") {
            EXPECT_EQ(text, L"The test plug-in does not want to start.");
        } else {
            EXPECT_NE(text.find(L"could not be loaded"), std::wstring::npos) << text;
        }
    }
    // The failed ones are off from the next start on; the working one and the unknown name stay.
    EXPECT_EQ(enabled(app), (StateList{"works", "later"}));
    EXPECT_TRUE(has_item(app, L"works"));
    ASSERT_EQ(app.plugins.size(), 1u);

    // A second start with the saved list reports nothing: only "works" is tried again.
    App again({});
    set_enabled(again, enabled(app));
    again.load_plugins(folder_);
    EXPECT_TRUE(has_item(again, L"works"));
}

// ---------------------------------------------------------------------------------------
// The bundled plug-in, started from the folder the build lays out beside velumo.exe.

const std::vector<std::wstring> JPEG_ITEMS{
    L"JPEG: Rotate 90\u00B0 R&ight", L"JPEG: Rotate 90\u00B0 &Left", L"JPEG: Rotate 18&0\u00B0",
    L"JPEG: Flip Hori&zontal", L"JPEG: Flip Ver&tical"};

// The command of a jpeg_transform menu item.
int command_of(const App& app, const std::wstring& caption) {
    HMENU popup = GetSubMenu(app.hmenu, 2);
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(popup, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        if (caption == text) return static_cast<int>(GetMenuItemID(popup, i));
    }
    return 0;
}

class JpegTransformTest : public PluginsTest {
  protected:
    void start(App& app) {
        set_enabled(app, {"jpeg_transform"});
        app.load_plugins(VELUMO_DIST_PLUGINS);
        ASSERT_EQ(app.plugins.size(), 1u);
    }
    fs::path jpeg(const std::string& name, int width, int height) {
        imaging::Image img(imaging::Mode::RGB, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.put_pixel(x, y, {double(x * 4 % 256), double(y * 5 % 256), 90.0});
        const fs::path path = folder_ / name;
        imaging::save_file(img, path, "JPEG");
        return path;
    }
};

TEST_F(JpegTransformTest, ItemsFollowTheDocumentAndARotationRewritesAndReloadsTheFile) {
    App app({});
    start(app);
    for (const std::wstring& item : JPEG_ITEMS) {
        ASSERT_NE(command_of(app, item), 0) << item.c_str();
        EXPECT_FALSE(app_test::menu_enabled(app, command_of(app, item)));  // no document
    }
    const fs::path png = folder_ / "p.png";
    imaging::save_file(imaging::Image(imaging::Mode::RGB, 8, 8), png, "PNG");
    app.load_file(png);
    EXPECT_FALSE(app_test::menu_enabled(app, command_of(app, JPEG_ITEMS[0])));

    const fs::path file = jpeg("r.jpg", 64, 32);
    app.load_file(file);
    for (const std::wstring& item : JPEG_ITEMS)
        EXPECT_TRUE(app_test::menu_enabled(app, command_of(app, item)));
    app_test::command(app, command_of(app, JPEG_ITEMS[0]));
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->width(), 32);  // reloaded from the rotated file
    EXPECT_EQ(app.doc.img->height(), 64);
    EXPECT_EQ(app.doc.filename, file);
    EXPECT_FALSE(app.is_dirty());

    // A file held open by another program cannot be replaced: reported, left as it was.
    const std::string before = read_all(file);
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::wstring report;
    {
        dialog_test::Script script({dialog_test::on(L"Rotate 180\u00B0", [&](HWND box) {
            report = box_text(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        })});
        app_test::command(app, command_of(app, JPEG_ITEMS[2]));
        EXPECT_TRUE(script.finished());
    }
    CloseHandle(held);
    EXPECT_NE(report.find(L"The file was not changed."), std::wstring::npos) << report;
    EXPECT_EQ(read_all(file), before);
    EXPECT_EQ(app.doc.img->width(), 32);
    for (const fs::directory_entry& e : fs::directory_iterator(folder_))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// The plug-in turns the picture as it stands upright and writes orientation 1: its result is
// the same picture whether the viewer applied the orientation before or not.
TEST_F(JpegTransformTest, ARotationLooksTheSameWithAutoRotateOnAndOff) {
    std::vector<std::vector<uint8_t>> results;
    for (bool auto_rotate : {true, false}) {
        imaging::Image img(imaging::Mode::RGB, 64, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                img.put_pixel(x, y, {double(x * 4), double(y * 8), x < 8 && y < 8 ? 255.0 : 0.0});
        imaging::exif::ExifData exif;
        exif.ifd0.push_back(
            {imaging::TAG_ORIENTATION, imaging::exif::Type::Short, 1, {6}, {}, {}, "", {}, false});
        const fs::path file = folder_ / (auto_rotate ? "on.jpg" : "off.jpg");
        imaging::save_file(
            img, file, "JPEG",
            {{"quality", 95}, {"subsampling", "4:4:4"}, {"exif", imaging::exif::build_exif(exif)}});
        App app({});
        start(app);
        if (!auto_rotate) app_test::command(app, IDM_AUTO_ROTATE);
        app.load_file(file);
        ASSERT_TRUE(app.doc.img);
        EXPECT_EQ(app.doc.img->width(), auto_rotate ? 32 : 64);
        app_test::command(app, command_of(app, JPEG_ITEMS[0]));
        ASSERT_TRUE(app.doc.img);
        EXPECT_EQ(app.doc.img->width(), 64);
        EXPECT_EQ(app.doc.img->height(), 32);
        EXPECT_EQ(imaging::jpeg_size(file).orientation, 1);
        const imaging::Image& now = *app.doc.img;
        results.emplace_back(now.data(), now.data() + now.byte_size());
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(JpegTransformTest, PartialEdgeBlocksAreTrimmedOnlyWhenTheUserAgrees) {
    App app({});
    start(app);
    const fs::path file = jpeg("odd.jpg", 70, 45);  // 4:2:0: blocks of 16 x 16
    app.load_file(file);
    const std::string before = read_all(file);
    const int rotate = command_of(app, JPEG_ITEMS[0]);
    const std::wstring caption = L"Rotate 90\u00B0 Right";
    {
        dialog_test::Script script({dialog_test::on(
            caption, [](HWND box) { PostMessageW(box, WM_COMMAND, IDCANCEL, 0); })});
        app_test::command(app, rotate);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(read_all(file), before);
    EXPECT_EQ(app.doc.img->width(), 70);
    {
        dialog_test::Script script(
            {dialog_test::on(caption, [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); })});
        app_test::command(app, rotate);
        EXPECT_TRUE(script.finished());
    }
    // The partial bottom row of blocks (45 = 2 x 16 + 13) is gone; the width is whole.
    EXPECT_EQ(app.doc.img->width(), 32);
    EXPECT_EQ(app.doc.img->height(), 70);
}

TEST_F(JpegTransformTest, UnsavedChangesAreOnlyDiscardedWhenConfirmed) {
    App app({});
    start(app);
    const fs::path file = jpeg("dirty.jpg", 32, 16);
    app.load_file(file);
    app.apply_edit(imaging::Image(imaging::Mode::RGB, 32, 16));
    ASSERT_TRUE(app.is_dirty());
    const std::string before = read_all(file);
    {
        dialog_test::Script script({dialog_test::on(
            L"Flip Horizontal", [](HWND box) { PostMessageW(box, WM_COMMAND, IDCANCEL, 0); })});
        app_test::command(app, command_of(app, JPEG_ITEMS[3]));
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(read_all(file), before);
    EXPECT_TRUE(app.is_dirty());
}

// ---------------------------------------------------------------------------------------
// The manager.

TEST_F(PluginsTest, ManagerCheckBoxesEditTheEnabledList) {
    install("alpha", VELUMO_TEST_PLUGIN_1);
    install("a_plugin_name_longer_than_thirty_one", VELUMO_TEST_PLUGIN_1);
    std::ofstream(folder_ / "alpha" / "info.txt") << "Says hello.";
    App app({});
    set_enabled(app, {"alpha", "elsewhere"});

    std::vector<std::wstring> names, descriptions;
    std::vector<bool> ticks;
    StateList after_tick, after_clear, after_select, after_alpha;
    auto row = [](HWND list, const std::wstring& name) {
        LVFINDINFOW find{};
        find.flags = LVFI_STRING;
        find.psz = name.c_str();
        return static_cast<int>(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(&find)));
    };
    dialog_test::Script script({dialog_test::on(L"Plugins", [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_LSV1);
        const int n = ListView_GetItemCount(list);
        for (int i = 0; i < n; ++i) {
            wchar_t text[64] = {};
            ListView_GetItemText(list, i, 0, text, 64);
            names.emplace_back(text);
            ListView_GetItemText(list, i, 1, text, 64);
            descriptions.emplace_back(text);
            ticks.push_back(ListView_GetCheckState(list, i) != 0);
        }
        const int longer = row(list, L"a_plugin_name_longer_than_thirty_one");
        ListView_SetCheckState(list, longer, TRUE);
        after_tick = core::state_list(app.state, core::STATE_PLUGINS);
        ListView_SetCheckState(list, longer, FALSE);
        after_clear = core::state_list(app.state, core::STATE_PLUGINS);
        ListView_SetItemState(list, row(list, L"alpha"), LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        after_select = core::state_list(app.state, core::STATE_PLUGINS);
        ListView_SetCheckState(list, row(list, L"alpha"), FALSE);
        after_alpha = core::state_list(app.state, core::STATE_PLUGINS);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    })});
    dialogs::plugin_manager::show(app, folder_);
    EXPECT_TRUE(script.finished());

    ASSERT_EQ(names.size(), 2u);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(ticks[i], names[i] == L"alpha") << names[i];
        EXPECT_EQ(descriptions[i], names[i] == L"alpha" ? L"Says hello." : L"") << names[i];
    }
    EXPECT_EQ(after_tick,
              (StateList{"alpha", "elsewhere", "a_plugin_name_longer_than_thirty_one"}));
    EXPECT_EQ(after_clear, (StateList{"alpha", "elsewhere"}));
    EXPECT_EQ(after_select, (StateList{"alpha", "elsewhere"}));
    EXPECT_EQ(after_alpha, (StateList{"elsewhere"}));
}

TEST_F(PluginsTest, ManagerOfAMissingFolderIsEmpty) {
    App app({});
    int rows = -1;
    dialog_test::Script script({dialog_test::on(L"Plugins", [&](HWND dialog) {
        rows = ListView_GetItemCount(GetDlgItem(dialog, IDC_LSV1));
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    })});
    dialogs::plugin_manager::show(app, folder_ / "missing");
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(enabled(app), (StateList{"jpeg_transform"}));
}

}  // namespace
