// The File menu's operations on the document's file: Delete (Recycle Bin and for good),
// Rename, Copy To Folder and Move To Folder, each with a case that fails and leaves the file,
// the picture shown afterwards, and Del reaching an edit field that has the focus.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "imaging/codecs/registry.h"
#include "temp_path.h"
#include "winapp/scoped.h"
#include "winapp/test_util.h"

namespace {

namespace fs = std::filesystem;
using app_test::command;
using app_test::menu_enabled;
using app_test::status;
using dialog_test::click;
using dialog_test::on;
using dialog_test::Script;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

class FileOpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        std::error_code ec;
        fs::remove_all(root_, ec);
        fs::create_directories(dir_);
        fs::create_directories(other_);
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(root_, ec))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(root_, ec);
    }
    // A picture `width` pixels wide, so that each file is told by its size.
    fs::path picture(const std::string& name, int width) {
        const fs::path path = dir_ / name;
        imaging::save_file(Image::filled(Mode::RGB, width, 3, Pixel::of({10, 20, 30})), path,
                           "PNG");
        return path;
    }
    // The app on `file`, once its folder is read.
    static void wait_listed(App& app) {
        winapp_test::pump(5000, [&] {
            return app.folder_browser->files_of(app.doc.filename.parent_path()) != nullptr;
        });
    }
    static int width(const App& app) { return app.doc.img ? app.doc.img->width() : 0; }
    // Answers every box with `button` while the driver lives: the shell's confirmation, and
    // Wine's second question when its trash cannot take the file. `asked` counts the boxes.
    static std::unique_ptr<winapp_test::ModalDriver> answer(int button, int* asked = nullptr) {
        return std::make_unique<winapp_test::ModalDriver>([button, asked, last = HWND{}]() mutable {
            HWND box = winapp_test::find_thread_dialog();
            if (!box || box == last) return false;
            last = box;
            if (asked) ++*asked;
            PostMessageW(box, WM_COMMAND, button, 0);
            return false;
        });
    }
    // Shift held, as GetKeyState sees it on this thread.
    static void hold_shift(bool down) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    fs::path root_ = velumo_test::temp_path("velumo-file-ops-test");
    fs::path dir_ = root_ / "pictures";
    fs::path other_ = root_ / "other";
};

TEST_F(FileOpsTest, MenuItemsNeedADocumentWithAFile) {
    App app({});
    for (int id : {IDM_DELETE_FILE, IDM_RENAME_FILE, IDM_COPY_TO_FOLDER, IDM_MOVE_TO_FOLDER,
                   IDM_SHOW_IN_EXPLORER, IDM_SET_WALLPAPER, IDM_SLIDESHOW}) {
        EXPECT_FALSE(menu_enabled(app, id)) << id;
        command(app, id);  // nothing happens
    }
    app.load_image(std::make_shared<Image>(Image::filled(Mode::L, 4, 4, Pixel::of({0}))));
    EXPECT_FALSE(menu_enabled(app, IDM_DELETE_FILE));
    app.load_file(picture("a.png", 1));
    EXPECT_TRUE(menu_enabled(app, IDM_DELETE_FILE));
    EXPECT_TRUE(menu_enabled(app, IDM_SET_WALLPAPER));
}

TEST_F(FileOpsTest, DeleteSendsTheFileAwayAndShowsTheNextThenThePrevious) {
    picture("a.png", 1);
    const fs::path b = picture("b.png", 2);
    const fs::path c = picture("c.png", 3);
    App app({b.wstring()});
    wait_listed(app);
    int asked = 0;
    {
        // The shell asks as Explorer does; Wine moves the file to its trash or deletes it.
        auto yes = answer(IDYES, &asked);
        command(app, IDM_DELETE_FILE);
    }
    EXPECT_GE(asked, 1);
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(app.doc.filename, c);  // the next one
    EXPECT_EQ(status(app, 0), L"\"b.png\" moved to the Recycle Bin");
    // At the end of the folder: the one before. Shift+Del asks, then deletes for good.
    winapp_test::pump(3000, [&] {
        auto files = app.folder_browser->files_of(dir_);
        return files && files->size() == 2;
    });
    hold_shift(true);
    {
        auto yes = answer(IDYES);
        command(app, IDM_DELETE_FILE);
    }
    hold_shift(false);
    EXPECT_FALSE(fs::exists(c));
    EXPECT_EQ(width(app), 1);
    EXPECT_EQ(status(app, 0), L"\"c.png\" deleted");
    // The last one: an empty window.
    hold_shift(true);
    {
        auto yes = answer(IDYES);
        command(app, IDM_DELETE_FILE);
    }
    hold_shift(false);
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_FALSE(app.doc.img);
    EXPECT_FALSE(menu_enabled(app, IDM_DELETE_FILE));
}

TEST_F(FileOpsTest, DeleteRefusedOrCancelledLeavesTheFile) {
    const fs::path a = picture("a.png", 1);
    picture("b.png", 2);
    App app({a.wstring()});
    wait_listed(app);
    // Cancelled at the shell's question.
    {
        auto no = answer(IDNO);
        command(app, IDM_DELETE_FILE);
    }
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(app.doc.filename, a);
    // Read-only: refused with the reason, nothing asked.
    SetFileAttributesW(a.c_str(), FILE_ATTRIBUTE_READONLY);
    int asked = 0;
    {
        auto yes = answer(IDYES, &asked);
        command(app, IDM_DELETE_FILE);
        winapp_test::pump(200);
    }
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(app.doc.filename, a);
    EXPECT_EQ(status(app, 0), L"\"a.png\" is read-only.");
}

TEST_F(FileOpsTest, AnEditedDocumentAsksBeforeItsFileGoes) {
    const fs::path a = picture("a.png", 1);
    picture("b.png", 2);
    App app({a.wstring()});
    wait_listed(app);
    command(app, IDM_ASK_SAVE);
    command(app, IDM_INVERT);
    ASSERT_TRUE(app.is_dirty());
    int asked = 0;
    {
        auto cancel = answer(IDCANCEL, &asked);  // "Save changes?"
        command(app, IDM_DELETE_FILE);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(app.is_dirty());
    // No at "Save changes?", then Yes at the shell's question; the next picture is not asked
    // about again.
    int step = 0;
    HWND last = nullptr;
    winapp_test::ModalDriver both([&] {
        HWND box = winapp_test::find_thread_dialog();
        if (!box || box == last) return false;
        last = box;
        PostMessageW(box, WM_COMMAND, step++ == 0 ? IDNO : IDYES, 0);
        return false;
    });
    command(app, IDM_DELETE_FILE);
    EXPECT_GE(step, 2);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(width(app), 2);
    EXPECT_FALSE(app.is_dirty());
}

TEST_F(FileOpsTest, DelInAnEditFieldDeletesText) {
    const fs::path a = picture("a.png", 1);
    App app({a.wstring()});
    HWND edit = CreateWindowExW(0, L"Edit", L"abc", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, app.hwnd,
                                nullptr, nullptr, nullptr);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, 1);
    command(app, IDM_DELETE_FILE);  // as the accelerator sends it
    wchar_t text[8] = {};
    GetWindowTextW(edit, text, 8);
    EXPECT_EQ(std::wstring(text), L"bc");
    EXPECT_TRUE(fs::exists(a));
    DestroyWindow(edit);
}

TEST_F(FileOpsTest, RenameKeepsTheExtensionAndRefusesClashesAndBadNames) {
    const fs::path a = picture("a.png", 1);
    picture("b.png", 2);
    App app({a.wstring()});
    wait_listed(app);
    std::wstring first_text, second_error, third_error;
    DWORD selection = 0;
    Script script({
        on(L"Rename",
           [&](HWND d) {
               first_text = dialog_test::text(d, IDC_RENAME_EDIT_NAME);
               selection = static_cast<DWORD>(
                   SendDlgItemMessageW(d, IDC_RENAME_EDIT_NAME, EM_GETSEL, 0, 0));
               dialog_test::type(d, IDC_RENAME_EDIT_NAME, L"b");  // b.png is there
               click(d, IDOK);
           }),
        on(L"Invalid Name",
           [&](HWND box) {
               second_error = dialog_test::text(box, 0xFFFF);
               PostMessageW(box, WM_COMMAND, IDOK, 0);
           }),
        on(L"Rename",
           [&](HWND d) {
               dialog_test::type(d, IDC_RENAME_EDIT_NAME, L"what?");
               click(d, IDOK);
           }),
        on(L"Invalid Name", [&](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }),
        on(L"Rename",
           [&](HWND d) {
               dialog_test::type(d, IDC_RENAME_EDIT_NAME, L"Beach");
               click(d, IDOK);
           }),
    });
    command(app, IDM_RENAME_FILE);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(first_text, L"a.png");
    EXPECT_EQ(LOWORD(selection), 0);
    EXPECT_EQ(HIWORD(selection), 1);  // the name without ".png"
    EXPECT_NE(second_error.find(L"b.png"), std::wstring::npos) << second_error;
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(dir_ / "Beach.png"));
    EXPECT_TRUE(fs::exists(dir_ / "b.png"));
    EXPECT_EQ(app.doc.filename, dir_ / "Beach.png");
    wchar_t title[256] = {};
    GetWindowTextW(app.hwnd, title, 256);
    EXPECT_NE(std::wstring(title).find(L"Beach.png"), std::wstring::npos);
}

TEST_F(FileOpsTest, RenameOfAFileInUseFailsWithTheReason) {
    const fs::path a = picture("a.png", 1);
    App app({a.wstring()});
    // Another program holds it open without letting it be deleted or renamed.
    winapp::ScopedHandle held(
        CreateFileW(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
    Script script({on(L"Rename", [&](HWND d) {
        dialog_test::type(d, IDC_RENAME_EDIT_NAME, L"new");
        click(d, IDOK);
    })});
    command(app, IDM_RENAME_FILE);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(fs::exists(a));
    EXPECT_FALSE(fs::exists(dir_ / "new.png"));
    EXPECT_EQ(app.doc.filename, a);
    EXPECT_EQ(status(app, 0), L"\"a.png\" is in use by another program.");
}

TEST_F(FileOpsTest, CopyToFolderRemembersTheFolderAndRefusesAClash) {
    const fs::path a = picture("a.png", 1);
    App app({a.wstring()});
    std::vector<fs::path> offered;
    app.pick_folder = [&](const std::wstring&, const fs::path& start) {
        offered.push_back(start);
        return std::optional<fs::path>(other_);
    };
    command(app, IDM_COPY_TO_FOLDER);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(other_ / "a.png"));
    EXPECT_EQ(status(app, 0), L"Copied to " + other_.wstring());
    EXPECT_EQ(app.doc.filename, a);
    // Again: the folder chosen last is offered, and the copy there is not replaced.
    fs::resize_file(other_ / "a.png", 5);
    command(app, IDM_COPY_TO_FOLDER);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], dir_);
    EXPECT_EQ(offered[1], other_);
    EXPECT_EQ(fs::file_size(other_ / "a.png"), 5u);
    EXPECT_EQ(status(app, 0), L"A file named \"a.png\" is there already.");
}

TEST_F(FileOpsTest, MoveToFolderShowsTheNextAndFailsForAFileGone) {
    const fs::path a = picture("a.png", 1);
    const fs::path b = picture("b.png", 2);
    App app({a.wstring()});
    wait_listed(app);
    app.pick_folder = [&](const std::wstring&, const fs::path&) {
        return std::optional<fs::path>(other_);
    };
    command(app, IDM_MOVE_TO_FOLDER);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(other_ / "a.png"));
    EXPECT_EQ(app.doc.filename, b);
    EXPECT_EQ(status(app, 0), L"Moved to " + other_.wstring());
    // Removed behind the program's back: the move fails with the reason.
    fs::remove(b);
    command(app, IDM_MOVE_TO_FOLDER);
    EXPECT_FALSE(fs::exists(other_ / "b.png"));
    EXPECT_EQ(app.doc.filename, b);
    EXPECT_EQ(status(app, 0), L"\"b.png\" is no longer there.");
}

TEST_F(FileOpsTest, SetAsDesktopBackground) {
    const fs::path a = picture("a.png", 1);
    App app({a.wstring()});
    command(app, IDM_SET_WALLPAPER);
    EXPECT_EQ(status(app, 0), L"Set as the desktop background");
    wchar_t wallpaper[MAX_PATH] = {};
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, wallpaper, 0);
    EXPECT_EQ(fs::path(wallpaper), a);
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(L""), SPIF_UPDATEINIFILE);
}

}  // namespace
