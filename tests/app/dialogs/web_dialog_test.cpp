// Export for the web, opened by its command and driven through its controls: the texts it
// shows, the number edits and sliders, the format tabs, and OK writing exactly the file whose
// size the preview showed; Cancel writes nothing and changes nothing.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_path.h"
#include "app/app.h"
#include "app/app_test_util.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"
#include "winapp/test_util.h"

namespace {

using dialog_test::Script;
using dialog_test::text;
using imaging::Image;
using imaging::Mode;

const std::wstring TITLE = L"QIM image (96 x 64 x 24 BPP) - Save for Web";

imaging::ImagePtr photo() {
    auto img = std::make_shared<Image>(Mode::RGB, 96, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            uint8_t* p = img->row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 2);
            p[1] = static_cast<uint8_t>((x * y) % 256);
            p[2] = static_cast<uint8_t>(y * 4);
        }
    return img;
}

// The byte count of a size caption ("Optimized image: 1,234 bytes (...)"), digits only.
uint64_t caption_bytes(const std::wstring& caption) {
    const size_t colon = caption.find(L':');
    const size_t end = caption.find(L" bytes");
    if (colon == std::wstring::npos || end == std::wstring::npos) return 0;
    uint64_t n = 0;
    for (size_t i = colon; i < end; ++i)
        if (caption[i] >= L'0' && caption[i] <= L'9') n = n * 10 + (caption[i] - L'0');
    return n;
}

// A step that waits until the optimised caption differs from `before` (a new preview is shown)
// and stores it there.
Script::Step preview_changed(std::wstring& caption) {
    return [&caption] {
        HWND d = dialog_test::find_dialog(TITLE);
        if (!d) return false;
        const std::wstring now = text(d, IDC_WEB_STATIC_OPT_IMG);
        if (now == caption || caption_bytes(now) == 0) return false;
        caption = now;
        return true;
    };
}

// Selects a format tab as a click on it does: the selection, then its notification.
void select_tab(HWND dialog, int index) {
    HWND tabs = GetDlgItem(dialog, IDC_WEB_TABCTL);
    SendMessageW(tabs, TCM_SETCURSEL, index, 0);
    NMHDR header{tabs, IDC_WEB_TABCTL, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(dialog, WM_NOTIFY, IDC_WEB_TABCTL, reinterpret_cast<LPARAM>(&header));
}

void choose_list_item(HWND dialog, int id, int index) {
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool visible(HWND dialog, int id) {
    return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE;
}

// Answers the Save dialog with `path` once its name box has taken it; `proposed` gets the
// name the box showed first.
Script::Step save_as(const std::filesystem::path& path, std::wstring* proposed = nullptr) {
    return [path, proposed] {
        HWND d = dialog_test::find_dialog(L"Save");
        if (!d) return false;
        wchar_t shown[MAX_PATH] = {};
        bool taken = false;
        // The name box is a combo box (cmb13) in newer dialogs, an edit (edt1) in older ones.
        for (int id : {cmb13, edt1}) {
            if (proposed && proposed->empty() && GetDlgItemTextW(d, id, shown, MAX_PATH) > 0)
                *proposed = shown;
            SendMessageW(d, CDM_SETCONTROLTEXT, id, reinterpret_cast<LPARAM>(path.c_str()));
            shown[0] = 0;
            GetDlgItemTextW(d, id, shown, MAX_PATH);
            taken = taken || path.wstring() == shown;
        }
        if (taken) PostMessageW(d, WM_COMMAND, IDOK, 0);
        return taken;
    };
}

class WebDialogTest : public app_test::DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The file dialog makes the folder it saved into the current one, which Windows does
        // not let go.
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        DocumentTest::TearDown();
    }
    const std::filesystem::path dir_ = velumo_test::temp_path("velumo-web-dialog");
};

TEST_F(WebDialogTest, DrivenThroughItsControlsOkWritesThePreviewedFile) {
    App app({});
    auto img = photo();
    open(app, img);
    const std::filesystem::path target = dir_ / "out.png";
    std::wstring source_caption, caption, proposed;
    std::wstring typed, after_key;
    int slider_after_typing = -1;
    bool png_page_shown = false, jpeg_page_hidden = false;
    Script script({
        [&] {
            HWND d = dialog_test::find_dialog(TITLE);
            if (d) source_caption = text(d, IDC_WEB_STATIC_ORG_IMG);
            return d != nullptr;
        },
        preview_changed(caption),
        [&] {
            HWND d = dialog_test::find_dialog(TITLE);
            dialog_test::type(d, IDC_WEB_JPEG_EDIT_QUAL, L"150");
            typed = text(d, IDC_WEB_JPEG_EDIT_QUAL);
            slider_after_typing =
                static_cast<int>(SendDlgItemMessageW(d, IDC_WEB_JPEG_TRB_QUAL, TBM_GETPOS, 0, 0));
            dialog_test::press(d, IDC_WEB_JPEG_TRB_QUAL, VK_LEFT);
            after_key = text(d, IDC_WEB_JPEG_EDIT_QUAL);
            return true;
        },
        preview_changed(caption),  // quality 99 in place of 75
        [&] {
            HWND d = dialog_test::find_dialog(TITLE);
            select_tab(d, 1);
            png_page_shown =
                visible(d, IDC_WEB_PNG_COMBO_COLORMODE) && visible(d, IDC_WEB_PNG_TRB_COMPRESSION);
            jpeg_page_hidden =
                !visible(d, IDC_WEB_JPEG_TRB_QUAL) && !visible(d, IDC_WEB_JPEG_COMBO_SUBSAMPLING);
            choose_list_item(d, IDC_WEB_PNG_COMBO_COLORMODE, 3);  // 16 colours
            return true;
        },
        [&] {
            dialog_test::click(dialog_test::find_dialog(TITLE), IDOK);
            return true;
        },
        [&] {
            // OK has waited for the last preview: its size is the file's.
            if (!dialog_test::find_dialog(L"Save")) return false;
            caption = text(dialog_test::find_dialog(TITLE), IDC_WEB_STATIC_OPT_IMG);
            return true;
        },
        save_as(target, &proposed),
    });
    app_test::command(app, IDM_EXPORT_FOR_WEB);

    EXPECT_EQ(source_caption, L"Original image: 18,432 bytes (18.00 KiB)");
    EXPECT_EQ(typed, L"100");
    EXPECT_EQ(slider_after_typing, 100);
    EXPECT_EQ(after_key, L"99");
    EXPECT_TRUE(png_page_shown);
    EXPECT_TRUE(jpeg_page_hidden);
    EXPECT_EQ(proposed, L"image.png");

    ASSERT_TRUE(std::filesystem::exists(target));
    // What was written is what the preview measured.
    EXPECT_EQ(std::filesystem::file_size(target), caption_bytes(caption));
    const Image written = imaging::open_file(target);
    EXPECT_EQ(written.format(), "PNG");
    EXPECT_EQ(written.mode(), Mode::P);
    EXPECT_LE(written.palette().size(), 16u);
    EXPECT_EQ(written.width(), 96);
    EXPECT_EQ(written.height(), 64);
    expect_unchanged(app, img);
}

TEST_F(WebDialogTest, CancelWritesNothingAndACancelledSaveKeepsTheDialogOpen) {
    App app({});
    auto img = photo();
    open(app, img);
    std::wstring caption;
    bool still_open = false;
    Script script({
        preview_changed(caption),
        [&] {
            dialog_test::click(dialog_test::find_dialog(TITLE), IDOK);
            return true;
        },
        dialog_test::on(L"Save", [](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); }),
        [&] {
            if (dialog_test::find_dialog(L"Save")) return false;
            HWND d = dialog_test::find_dialog(TITLE);
            still_open = d != nullptr;
            if (d) dialog_test::click(d, IDCANCEL);
            return true;
        },
    });
    app_test::command(app, IDM_EXPORT_FOR_WEB);
    EXPECT_TRUE(still_open);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
    EXPECT_TRUE(IsWindowEnabled(app.hwnd));
    expect_unchanged(app, img);
}

// The Save dialog's question whether to replace an existing file, answered Yes.
Script::Step confirm_replace() {
    return [] {
        HWND box = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND hwnd, LPARAM found) -> BOOL {
                if (IsWindowVisible(hwnd) && GetDlgItem(hwnd, IDYES)) {
                    *reinterpret_cast<HWND*>(found) = hwnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&box));
        if (box) PostMessageW(box, WM_COMMAND, IDYES, 0);
        return box != nullptr;
    };
}

TEST_F(WebDialogTest, AFailedWriteIsToldAndLeavesTheFileAndTheDialog) {
    App app({});
    auto img = photo();
    open(app, img);
    const std::filesystem::path target = dir_ / "locked.jpg";
    std::ofstream(target, std::ios::binary) << "earlier content";
    // Held open by another program, without leave to delete or replace it.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::wstring caption, told;
    bool still_open = false;
    Script script({
        preview_changed(caption),
        [&] {
            dialog_test::click(dialog_test::find_dialog(TITLE), IDOK);
            return true;
        },
        save_as(target),
        confirm_replace(),
        [&] {
            HWND box = dialog_test::find_dialog(L"Save for Web");
            if (!box) return false;
            wchar_t text[512] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 512);  // the message box's text
            told = text;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return true;
        },
        [&] {
            if (dialog_test::find_dialog(L"Save for Web")) return false;
            HWND d = dialog_test::find_dialog(TITLE);
            still_open = d != nullptr;
            if (d) dialog_test::click(d, IDCANCEL);
            return true;
        },
    });
    app_test::command(app, IDM_EXPORT_FOR_WEB);
    CloseHandle(held);
    EXPECT_TRUE(still_open);
    EXPECT_NE(told.find(L"could not be written"), std::wstring::npos) << told;
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier content");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_))
        ++files;
    EXPECT_EQ(files, 1u);  // no temporary left behind
    expect_unchanged(app, img);
}

// The bitmap view's rectangle inside a view of the dialog: its size is the zoom, its position
// the scroll.
RECT view_rect(HWND canvas) {
    HWND view = FindWindowExW(canvas, nullptr, L"MyStatic", nullptr);
    RECT rc{};
    GetWindowRect(view, &rc);
    MapWindowPoints(nullptr, canvas, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

TEST_F(WebDialogTest, BothViewsZoomAndPanTogetherAcrossTabs) {
    App app({});
    auto img = std::make_shared<Image>(Mode::RGB, 1200, 900);
    open(app, img);
    const std::wstring title = L"QIM image (1200 x 900 x 24 BPP) - Save for Web";
    RECT fit{}, zoomed_source{}, zoomed_optimized{}, panned_source{}, panned_optimized{},
        other_tab{}, smallest{};
    std::wstring caption;
    Script script({
        [&] {
            HWND d = dialog_test::find_dialog(title);
            if (!d || caption_bytes(text(d, IDC_WEB_STATIC_OPT_IMG)) == 0) return false;
            HWND source = FindWindowExW(d, nullptr, L"Canvas", nullptr);
            HWND optimized = FindWindowExW(d, source, L"Canvas", nullptr);
            fit = view_rect(source);
            SendMessageW(d, WM_COMMAND, IDM_ORIGINAL_SIZE, 0);
            SendMessageW(d, WM_COMMAND, IDM_ZOOM_IN, 0);
            zoomed_source = view_rect(source);
            zoomed_optimized = view_rect(optimized);
            // A drag in the source view to the upper left.
            SendMessageW(source, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 200));
            SendMessageW(source, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(120, 150));
            SendMessageW(source, WM_LBUTTONUP, 0, MAKELPARAM(120, 150));
            panned_source = view_rect(source);
            panned_optimized = view_rect(optimized);
            caption = text(d, IDC_WEB_STATIC_OPT_IMG);
            select_tab(d, 2);
            return true;
        },
        [&] {
            HWND d = dialog_test::find_dialog(title);
            if (text(d, IDC_WEB_STATIC_OPT_IMG) == caption) return false;  // GIF not shown yet
            HWND source = FindWindowExW(d, nullptr, L"Canvas", nullptr);
            other_tab = view_rect(FindWindowExW(d, source, L"Canvas", nullptr));
            SetWindowPos(d, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
            GetWindowRect(d, &smallest);
            dialog_test::click(d, IDCANCEL);
            return true;
        },
    });
    app_test::command(app, IDM_EXPORT_FOR_WEB);

    EXPECT_LT(fit.right - fit.left, 1200);                      // fitted: smaller than the picture
    EXPECT_EQ(zoomed_source.right - zoomed_source.left, 1440);  // 1.2 x the picture
    EXPECT_TRUE(EqualRect(&zoomed_source, &zoomed_optimized));
    EXPECT_EQ(panned_source.left - zoomed_source.left, -80);
    EXPECT_EQ(panned_source.top - zoomed_source.top, -50);
    EXPECT_TRUE(EqualRect(&panned_source, &panned_optimized));
    EXPECT_TRUE(EqualRect(&other_tab, &panned_optimized));
    EXPECT_EQ(smallest.right - smallest.left, 640);  // the smallest size it takes
    EXPECT_EQ(smallest.bottom - smallest.top, 480);
    expect_unchanged(app, img);
}

}  // namespace
