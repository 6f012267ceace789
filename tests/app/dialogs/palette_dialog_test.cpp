// The palette editor driven through its controls, and the palette file commands through their
// file dialogs, on a shown main window.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/dialogs/dialog_palette.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "core/adjust/palette_editor.h"
#include "core/colorref.h"
#include "core/formats/palette_files.h"
#include "imaging/checked.h"
#include "temp_path.h"
#include "winapp/test_util.h"

namespace {

using imaging::Image;
using imaging::Mode;

constexpr int IDC_GRID = 1781;
constexpr int IDC_INDEX_TEXT = 1779;
constexpr int IDC_VALUE_TEXT = 1780;
constexpr COLORREF BG = 0x444444;  // the default window colour

// A 'P' image whose pixel (x, y) has the index (x / 8 + 2 (y / 8)) mod `colours`, with a
// palette of distinct colours.
imaging::ImagePtr palette_image(int colours, int width = 64, int height = 48) {
    auto img = std::make_shared<Image>(Mode::P, width, height);
    imaging::Palette palette;
    for (int i = 0; i < colours; ++i)
        palette.rgb.insert(
            palette.rgb.end(),
            {static_cast<uint8_t>(i * 255 / (colours - 1)), static_cast<uint8_t>(80 + i % 7 * 20),
             static_cast<uint8_t>(255 - i * 255 / (colours - 1))});
    img->set_palette(palette);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img->row(y)[x] = static_cast<uint8_t>((x / 8 + 2 * (y / 8)) % colours);
    return img;
}

std::wstring item_text(HWND dialog, int id) {
    wchar_t text[128] = {};
    GetDlgItemTextW(dialog, id, text, 128);
    return text;
}

using app_test::status;
// A mouse button pressed over the middle of an entry's swatch; the grid lets clicks through
// to the dialog, as a user's click would reach it.
void press_on_entry(HWND dialog, UINT msg, int index) {
    const core::Point at = core::swatch_corner(index);
    POINT p{at.x + 8, at.y + 8};
    MapWindowPoints(GetDlgItem(dialog, IDC_GRID), dialog, &p, 1);
    const WPARAM keys = msg == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON;
    SendMessageW(dialog, msg, keys, MAKELPARAM(p.x, p.y));
}

void click(HWND dialog, int id) {
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// The colour the main canvas's bitmap has at an image pixel.
COLORREF shown_colour(const App& app, int x, int y) {
    DIBSECTION dib{};
    GetObjectW(app.canvas->static_->h_bitmap(), sizeof dib, &dib);
    const auto* row = static_cast<const uint8_t*>(dib.dsBm.bmBits) +
                      static_cast<size_t>(y) * static_cast<size_t>(dib.dsBm.bmWidthBytes);
    const uint8_t* p = row + 3 * static_cast<size_t>(x);
    return RGB(p[2], p[1], p[0]);
}

COLORREF entry_colour(const Image& img, int index) {
    const auto c = img.palette().at(index);
    return RGB(c[0], c[1], c[2]);
}

// Runs `open` (which opens a modal dialog) while `steps` act on that dialog, one step per
// driver tick; a step returns false to be tried again on the next tick. Should the dialog
// still be up a second after the last step, that step (the one closing it) runs again.
void with_dialog(const std::function<void()>& open, std::vector<std::function<bool(HWND)>> steps) {
    size_t next = 0;
    int ticks = 0;
    int lingering = 0;
    winapp_test::ModalDriver driver([&] {
        HWND dialog = winapp_test::find_thread_dialog();
        if (++ticks > 300) {  // a dialog that does not react must not hang the test
            ADD_FAILURE() << "step " << next << " never finished";
            if (dialog) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return dialog != nullptr;
        }
        if (!dialog) return next == steps.size();
        if (next < steps.size()) {
            if (steps[next](dialog)) ++next;
        } else if (++lingering % 20 == 0) {
            steps.back()(dialog);
        }
        return false;
    });
    open();
    EXPECT_EQ(next, steps.size());
}

std::function<bool(HWND)> step(std::function<void(HWND)> action) {
    return [action](HWND dialog) {
        action(dialog);
        return true;
    };
}

// Answers the open or save dialog titled `title` with `path`, once its name box has taken it
// (a dialog just shown may not have finished setting itself up).
std::function<bool(HWND)> choose_file(const std::wstring& title, const std::wstring& path) {
    return [title, path](HWND dialog) {
        wchar_t text[MAX_PATH] = {};
        GetWindowTextW(dialog, text, MAX_PATH);
        if (title != text) return false;
        bool taken = false;
        // The name box is a combo box (cmb13) in newer dialogs, an edit (edt1) in older ones.
        for (int id : {cmb13, edt1}) {
            SendMessageW(dialog, CDM_SETCONTROLTEXT, id, reinterpret_cast<LPARAM>(path.c_str()));
            text[0] = 0;
            GetDlgItemTextW(dialog, id, text, MAX_PATH);
            taken = taken || path == text;
        }
        if (taken) PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return taken;
    };
}

class PaletteDialogTest : public ::testing::Test {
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
    std::filesystem::path dir_ = velumo_test::temp_path("velumo-palette-dialog");
};

TEST_F(PaletteDialogTest, ClickSelectsRightClickMarksAndOkIsOneUndoEntry) {
    App app({});
    app.load_image(palette_image(16));
    const imaging::ImagePtr before = app.doc.img;
    const size_t history = app.doc.undo_stack.size();
    std::wstring index_text, value_text;
    INT_PTR result = -1;
    with_dialog([&] { result = dialogs::palette::show(app); },
                {step([&](HWND d) {
                     press_on_entry(d, WM_LBUTTONDOWN, 5);
                     index_text = item_text(d, IDC_INDEX_TEXT);
                     value_text = item_text(d, IDC_VALUE_TEXT);
                     press_on_entry(d, WM_RBUTTONDOWN, 5);
                 }),
                 step([](HWND d) { click(d, IDOK); })});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(index_text, L"Index: 5");
    const auto c5 = before->palette().at(5);
    EXPECT_EQ(value_text, L"Value: RGB(" + std::to_wstring(c5[0]) + L", " + std::to_wstring(c5[1]) +
                              L", " + std::to_wstring(c5[2]) + L")");

    EXPECT_EQ(app.doc.undo_stack.size(), history + 1);
    EXPECT_NE(app.doc.img, before);
    const Image& img = *app.doc.img;
    ASSERT_NE(img.info_get("transparency"), nullptr);
    EXPECT_EQ(img.info_get("transparency")->as_int(), 5);
    EXPECT_EQ(img.info_get("transcolor")->as_ints(), (std::vector<int64_t>{c5[0], c5[1], c5[2]}));
    EXPECT_EQ(entry_colour(img, 5), BG);
    EXPECT_EQ(core::true_palette(img), before->palette());
    // Index 5 is the pixel (8, 16): it shows the background now.
    EXPECT_EQ(shown_colour(app, 8, 16), BG);
    EXPECT_EQ(shown_colour(app, 0, 0), entry_colour(img, 0));

    // A right click on the marked entry unmarks it: OK leaves no transparent index.
    with_dialog([&] { result = dialogs::palette::show(app); },
                {step([](HWND d) { press_on_entry(d, WM_RBUTTONDOWN, 5); }),
                 step([](HWND d) { click(d, IDOK); })});
    EXPECT_EQ(app.doc.img->info_get("transparency"), nullptr);
    EXPECT_EQ(app.doc.img->info_get("transcolor"), nullptr);
    EXPECT_EQ(app.doc.img->palette(), before->palette());
    EXPECT_EQ(app.doc.undo_stack.size(), history + 2);
}

TEST_F(PaletteDialogTest, DoubleClickChangesAColourThroughTheColourDialog) {
    App app({});
    app.load_image(palette_image(16));
    std::wstring value_text;
    with_dialog([&] { dialogs::palette::show(app); },
                {step([](HWND d) {
                     press_on_entry(d, WM_LBUTTONDOWN, 2);
                     // Posted: the colour dialog runs its own loop inside the handler.
                     const core::Point at = core::swatch_corner(2);
                     POINT p{at.x + 8, at.y + 8};
                     MapWindowPoints(GetDlgItem(d, IDC_GRID), d, &p, 1);
                     PostMessageW(d, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
                 }),
                 [](HWND d) {
                     // The colour dialog's red, green and blue fields.
                     if (!GetDlgItem(d, 706)) return false;
                     SetDlgItemTextW(d, 706, L"12");
                     SetDlgItemTextW(d, 707, L"34");
                     SetDlgItemTextW(d, 708, L"56");
                     PostMessageW(d, WM_COMMAND, IDOK, 0);
                     return true;
                 },
                 [&](HWND d) {
                     if (!GetDlgItem(d, IDC_GRID)) return false;
                     value_text = item_text(d, IDC_VALUE_TEXT);
                     click(d, IDOK);
                     return true;
                 }});
    EXPECT_EQ(value_text, L"Value: RGB(12, 34, 56)");
    EXPECT_EQ(app.doc.img->palette().at(2), (std::array<uint8_t, 3>{12, 34, 56}));
}

TEST_F(PaletteDialogTest, CancelAfterApplyRestoresTheCanvasAndChangesNothing) {
    App app({});
    app.load_image(palette_image(256));
    const imaging::ImagePtr before = app.doc.img;
    const size_t history = app.doc.undo_stack.size();
    const bool dirty = app.is_dirty();
    const COLORREF original = shown_colour(app, 8, 0);  // index 1
    COLORREF previewed = 0;
    INT_PTR result = -1;
    with_dialog([&] { result = dialogs::palette::show(app); },
                {step([&](HWND d) {
                     press_on_entry(d, WM_RBUTTONDOWN, 1);
                     click(d, IDC_BTN_APPLY);
                     previewed = shown_colour(app, 8, 0);
                 }),
                 step([](HWND d) { click(d, IDCANCEL); })});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(previewed, BG);
    EXPECT_EQ(shown_colour(app, 8, 0), original);
    EXPECT_EQ(app.doc.img, before);
    EXPECT_EQ(app.doc.undo_stack.size(), history);
    EXPECT_EQ(app.is_dirty(), dirty);
    EXPECT_EQ(before->info_get("transparency"), nullptr);
}

// OK goes through the same edit path as the menu commands: a result the library cannot make
// (here beyond the pixel budget; no memory for it reads "Not enough memory for this
// operation") is told in the status bar, the document stays, and the dialog keeps its work.
TEST_F(PaletteDialogTest, OkWhoseResultCannotBeMadeIsToldAndChangesNothing) {
    App app({});
    app.load_image(palette_image(16));
    const imaging::ImagePtr before = app.doc.img;
    const size_t history = app.doc.undo_stack.size();
    std::wstring told, index_text;
    INT_PTR result = -1;
    with_dialog([&] { result = dialogs::palette::show(app); },
                {step([&](HWND d) {
                     press_on_entry(d, WM_LBUTTONDOWN, 5);
                     const uint64_t budget = imaging::pixel_budget();
                     imaging::set_pixel_budget(100);
                     click(d, IDOK);
                     imaging::set_pixel_budget(budget);
                     told = status(app, 0);
                     index_text = item_text(d, IDC_INDEX_TEXT);
                 }),
                 step([](HWND d) { click(d, IDCANCEL); })});
    EXPECT_EQ(result, 0);
    EXPECT_NE(told.find(L"too large"), std::wstring::npos) << to_utf8(told);
    EXPECT_EQ(index_text, L"Index: 5");
    EXPECT_EQ(app.doc.img, before);
    EXPECT_EQ(app.doc.undo_stack.size(), history);
    EXPECT_EQ(before->info_get("transparency"), nullptr);
}

TEST_F(PaletteDialogTest, HoldingTheRightButtonOverTheImagePicksAtHalfZoom) {
    App app({});
    app.load_image(palette_image(16, 160, 120));
    app.canvas->set_zoom(0.5);
    ASSERT_EQ(app.canvas->zoom(), 0.5);
    // The pixel (100, 40) has index (12 + 10) mod 16 = 6; at 50 % it is 50, 20 pixels into
    // the view.
    RECT view{};
    GetWindowRect(app.canvas->static_->hwnd, &view);
    const POINT target{view.left + 50, view.top + 20};
    std::wstring picked;
    auto button = [](DWORD flags) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        SendInput(1, &input, sizeof input);
    };
    int waited = 0;
    with_dialog([&] { dialogs::palette::show(app); },
                {step([&](HWND d) {
                     // Out of the way of the image, as a user would move it.
                     RECT r;
                     GetWindowRect(d, &r);
                     const int x = target.x < 512 ? 1024 - (r.right - r.left) : 0;
                     SetWindowPos(d, nullptr, x, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                     SetCursorPos(target.x, target.y);
                     button(MOUSEEVENTF_RIGHTDOWN);
                 }),
                 [&](HWND d) {
                     picked = item_text(d, IDC_INDEX_TEXT);
                     return picked == L"Index: 6" || ++waited > 40;  // 2 s
                 },
                 step([&](HWND d) {
                     button(MOUSEEVENTF_RIGHTUP);
                     click(d, IDCANCEL);
                 })});
    EXPECT_EQ(picked, L"Index: 6");
    // Leave the mouse as the next test expects it: released, away from any window.
    SetCursorPos(0, 0);
    winapp_test::pump(200);
    EXPECT_FALSE(GetAsyncKeyState(VK_RBUTTON) & 0x8000);
}

TEST_F(PaletteDialogTest, ExportAndImportThroughTheFileDialogs) {
    App app({});
    app.load_image(palette_image(16));
    const imaging::Palette exported = app.doc.img->palette();
    for (const char* name : {"colours.pal", "colours.act"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = dir_ / name;
        with_dialog([&] { app.send_message(WM_COMMAND, IDM_EXPORT_PALETTE, 0); },
                    {choose_file(L"Export Palette", path.wstring())});
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(core::read_palette_file(path), exported);

        // Another document with other colours takes the file's palette as one edit.
        imaging::ImagePtr changed = palette_image(16);
        imaging::Palette other = changed->palette();
        std::reverse(other.rgb.begin(), other.rgb.end());
        changed->set_palette(other);
        app.load_image(changed);
        const size_t history = app.doc.undo_stack.size();
        with_dialog([&] { app.send_message(WM_COMMAND, IDM_IMPORT_PALETTE, 0); },
                    {choose_file(L"Import Palette", path.wstring())});
        EXPECT_EQ(app.doc.img->palette(), exported);
        EXPECT_EQ(app.doc.undo_stack.size(), history + 1);
        EXPECT_EQ(shown_colour(app, 8, 0), entry_colour(*app.doc.img, 1));
    }
}

TEST_F(PaletteDialogTest, DamagedPaletteFileIsReportedAndChangesNothing) {
    App app({});
    app.load_image(palette_image(16));
    const imaging::ImagePtr before = app.doc.img;
    const size_t history = app.doc.undo_stack.size();
    const std::filesystem::path path = dir_ / "short.act";
    imaging::Bytes data = core::act_bytes(before->palette());
    data[768] = 0x01;  // claims 300 colours
    data[769] = 0x2C;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    with_dialog([&] { app.send_message(WM_COMMAND, IDM_IMPORT_PALETTE, 0); },
                {choose_file(L"Import Palette", path.wstring())});
    EXPECT_EQ(status(app, 0), L"Error loading palette: file too short for 300 colours");
    EXPECT_EQ(app.doc.img, before);
    EXPECT_EQ(app.doc.undo_stack.size(), history);
}

}  // namespace

namespace {

// The editor light and dark on a 16- and a 256-colour image, an entry selected and another
// marked transparent, held open while something outside takes a screenshot: each view writes
// "<name>.ready" into the folder VELUMO_PALETTE_SHOTS names and waits for "<name>.done".
TEST_F(PaletteDialogTest, ScreenshotViews) {
    const char* folder = std::getenv("VELUMO_PALETTE_SHOTS");
    if (!folder) GTEST_SKIP() << "set VELUMO_PALETTE_SHOTS to a folder to take the views";
    const std::filesystem::path shots(folder);
    for (bool dark : {false, true}) {
        for (int colours : {16, 256}) {
            App app({});
            if (dark) app.send_message(WM_COMMAND, IDM_DARK, 0);
            app.load_image(palette_image(colours, 256, 192));
            const std::string name =
                std::string(dark ? "dark-" : "light-") + std::to_string(colours);
            with_dialog([&] { dialogs::palette::show(app); },
                        {step([&](HWND d) {
                             press_on_entry(d, WM_LBUTTONDOWN, 3);
                             press_on_entry(d, WM_RBUTTONDOWN, colours == 16 ? 9 : 130);
                             click(d, IDC_BTN_APPLY);
                             std::ofstream(shots / (name + ".ready")) << "\n";
                         }),
                         [&](HWND) { return std::filesystem::exists(shots / (name + ".done")); },
                         step([](HWND d) { click(d, IDCANCEL); })});
        }
    }
}

}  // namespace
