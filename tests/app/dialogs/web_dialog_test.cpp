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

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "color_difference.h"
#include "core/formats/web_export.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"
#include "imaging/metadata/exif.h"
#include "temp_path.h"
#include "winapp/test_util.h"

namespace {

using dialog_test::Script;
using dialog_test::text;
using imaging::Image;
using imaging::Mode;

// Tests find the dialog by this exact caption, so it must match what the dialog shows for photo():
// 96 by 64 pixels, RGB, so 24 bits per pixel.
const std::wstring TITLE = L"QIM image (96 x 64 x 24 BPP) - Save for Web";

// Fills the pixels through raw rows, three bytes per pixel: red is x*2 (0 to 190), green (x*y) %
// 256, blue y*4 (0 to 252). Its uncompressed size, 96 * 64 * 3 = 18,432 bytes, is the
// original-image caption the first test expects.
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
    // Reads digits only between the colon and " bytes", so thousands separators are skipped and
    // the KiB figure after it is ignored: "Optimized image: 1,234 bytes (1.21 KiB)" gives 1234.
    // With either marker absent it returns 0, which callers take as "no preview yet".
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
    // The caption is captured by reference, so the string must outlive the script. Because a found
    // caption is stored back, two preview_changed steps in a row wait for two distinct previews,
    // and a caption with zero bytes never counts.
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
    // TCM_SETCURSEL alone sends no TCN_SELCHANGE, so the notification is built here (sender,
    // control id, code) and sent to the dialog; without it the dialog would not switch pages.
    NMHDR header{tabs, IDC_WEB_TABCTL, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(dialog, WM_NOTIFY, IDC_WEB_TABCTL, reinterpret_cast<LPARAM>(&header));
}

// CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand for the dialog to act
// on the new choice.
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
            // Only the first text shown is kept as the proposed name; an id that is not in this
            // dialog reads 0 characters and leaves it untouched.
            if (proposed && proposed->empty() && GetDlgItemTextW(d, id, shown, MAX_PATH) > 0)
                *proposed = shown;
            SendMessageW(d, CDM_SETCONTROLTEXT, id, reinterpret_cast<LPARAM>(path.c_str()));
            // Cleared before each read so a failed read cannot leave the previous text in the
            // buffer and count as the path being taken.
            shown[0] = 0;
            GetDlgItemTextW(d, id, shown, MAX_PATH);
            taken = taken || path.wstring() == shown;
        }
        // OK is posted rather than sent, so this step returns before the Save dialog handles it in
        // its own loop. Until a box holds the path the step returns false and waits.
        if (taken) PostMessageW(d, WM_COMMAND, IDOK, 0);
        return taken;
    };
}

// Each test gets an empty folder: the remove ignores a missing folder through the error code, then
// the folder is created again.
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
    // Set at construction, before SetUp runs, so SetUp and TearDown both work on the same path.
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
            // Typing 150 is clamped: the edit then shows 100 and the slider is moved to match.
            dialog_test::type(d, IDC_WEB_JPEG_EDIT_QUAL, L"150");
            typed = text(d, IDC_WEB_JPEG_EDIT_QUAL);
            slider_after_typing =
                static_cast<int>(SendDlgItemMessageW(d, IDC_WEB_JPEG_TRB_QUAL, TBM_GETPOS, 0, 0));
            // One Left arrow on the slider takes one step down, from 100 to 99, and the edit
            // follows.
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
            // No wait for the 16-colour preview here; the step after this one relies on OK waiting
            // for it.
            dialog_test::click(dialog_test::find_dialog(TITLE), IDOK);
            return true;
        },
        [&] {
            // OK has waited for the last preview: its size is the file's.
            if (!dialog_test::find_dialog(L"Save")) return false;
            // Read while the Save dialog is up, so this is the preview that OK settled on.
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
    // An unnamed document is offered as "image" with the chosen PNG page's extension.
    EXPECT_EQ(proposed, L"image.png");

    ASSERT_TRUE(std::filesystem::exists(target));
    // What was written is what the preview measured.
    EXPECT_EQ(std::filesystem::file_size(target), caption_bytes(caption));
    const Image written = imaging::open_file(target);
    EXPECT_EQ(written.format(), "PNG");
    // The 16-colour choice gives a paletted file with at most 16 entries.
    EXPECT_EQ(written.mode(), Mode::P);
    EXPECT_LE(written.palette().size(), 16u);
    EXPECT_EQ(written.width(), 96);
    EXPECT_EQ(written.height(), 64);
    expect_unchanged(app, img);
}

// The JPEG XL page: its tab, quality with the distance it means, effort, a preview of its own
// encoding whose size changes with the quality, and OK writing that file.
TEST_F(WebDialogTest, JpegXlPageEncodesWithItsQualityAndEffort) {
    App app({});
    auto img = photo();
    open(app, img);
    const std::filesystem::path target = dir_ / "out.jxl";
    const int tab = static_cast<int>(core::WebFormat::JXL);
    std::wstring caption, tab_text, edit, distance, effort, typed_distance, low_caption;
    bool page_shown = false, others_hidden = false;
    Script script({
        preview_changed(caption),
        [&] {
            HWND d = dialog_test::find_dialog(TITLE);
            wchar_t buffer[64] = {};
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = buffer;
            item.cchTextMax = 64;
            // Reads the label of the tab at the JPEG XL index into buffer, to check the index and
            // the tab agree.
            SendDlgItemMessageW(d, IDC_WEB_TABCTL, TCM_GETITEMW, tab,
                                reinterpret_cast<LPARAM>(&item));
            tab_text = buffer;
            select_tab(d, tab);
            page_shown = visible(d, IDC_WEB_JXL_TRB_QUAL) && visible(d, IDC_WEB_JXL_EDIT_QUAL) &&
                         visible(d, IDC_WEB_JXL_COMBO_EFFORT) &&
                         visible(d, IDC_WEB_JXL_STATIC_DISTANCE);
            others_hidden =
                !visible(d, IDC_WEB_AVIF_TRB_QUAL) && !visible(d, IDC_WEB_JPEG_TRB_QUAL);
            edit = text(d, IDC_WEB_JXL_EDIT_QUAL);
            distance = text(d, IDC_WEB_JXL_STATIC_DISTANCE);
            effort = text(d, IDC_WEB_JXL_COMBO_EFFORT);
            return true;
        },
        preview_changed(caption),  // the JPEG XL preview in place of the JPEG one
        [&] {
            HWND d = dialog_test::find_dialog(TITLE);
            dialog_test::type(d, IDC_WEB_JXL_EDIT_QUAL, L"20");
            // Quality 20 is read back as distance 7.4, while the default quality 90 reads as
            // distance 1.0.
            typed_distance = text(d, IDC_WEB_JXL_STATIC_DISTANCE);
            choose_list_item(d, IDC_WEB_JXL_COMBO_EFFORT, 2);  // 3 (falcon)
            return true;
        },
        preview_changed(caption),
        [&] {
            dialog_test::click(dialog_test::find_dialog(TITLE), IDOK);
            return true;
        },
        [&] {
            // OK has waited for the preview of the last settings: its size is the file's.
            if (!dialog_test::find_dialog(L"Save")) return false;
            low_caption = text(dialog_test::find_dialog(TITLE), IDC_WEB_STATIC_OPT_IMG);
            return true;
        },
        save_as(target),
    });
    app_test::command(app, IDM_EXPORT_FOR_WEB);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(tab_text, L"JPEG XL");
    EXPECT_TRUE(page_shown && others_hidden);
    EXPECT_EQ(edit, L"90");
    EXPECT_EQ(distance, L"distance 1.0");
    EXPECT_EQ(effort, L"7 (squirrel)");
    EXPECT_EQ(typed_distance, L"distance 7.4");
    ASSERT_TRUE(std::filesystem::exists(target));
    // The file's size equals the caption of the preview for quality 20 and effort 3, the last
    // settings.
    EXPECT_EQ(std::filesystem::file_size(target), caption_bytes(low_caption));
    const Image written = imaging::open_file(target);
    EXPECT_EQ(written.format(), "JXL");
    EXPECT_EQ(written.width(), 96);
    expect_unchanged(app, img);
}

TEST_F(WebDialogTest, PageUpMovesTheQualityByAPageWhereverThePointerIs) {
    App app({});
    auto img = photo();
    open(app, img);
    int page = 0, pos = -1;
    std::wstring shown;
    Script script({[&] {
        HWND d = dialog_test::find_dialog(TITLE);
        if (!d) return false;
        HWND slider = GetDlgItem(d, IDC_WEB_JPEG_TRB_QUAL);
        // The page size is read from the slider rather than assumed, so the check holds whatever
        // page the dialog sets.
        page = static_cast<int>(SendMessageW(slider, TBM_GETPAGESIZE, 0, 0));
        // The pointer over the far left of the channel, where a click would jump to.
        RECT rc{};
        GetWindowRect(slider, &rc);
        SetCursorPos(rc.left + 12, (rc.top + rc.bottom) / 2);
        // Page Up on a horizontal trackbar lowers the position by one page: from the default 75
        // with a page of 10 it would give 65.
        dialog_test::press(d, IDC_WEB_JPEG_TRB_QUAL, VK_PRIOR);
        pos = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        shown = text(d, IDC_WEB_JPEG_EDIT_QUAL);
        dialog_test::click(d, IDCANCEL);
        return true;
    }});
    app_test::command(app, IDM_EXPORT_FOR_WEB);
    ASSERT_TRUE(script.finished());
    ASSERT_GT(page, 0);
    EXPECT_EQ(pos, 75 - page);
    EXPECT_EQ(shown, std::to_wstring(75 - page));
    expect_unchanged(app, img);
}

// A Display P3 photo with GPS data: its JPEG for the web is sRGB (as lcms2 converts it, within
// a mean CIEDE2000 of 1) and has no location; the two check boxes stay below every page.
TEST_F(WebDialogTest, APhotoWithAProfileIsExportedInSrgbWithoutItsLocation) {
    const std::filesystem::path source =
        std::filesystem::path(VELUMO_TEST_DATA_DIR) / "orientation" / "p3_gps.png";
    App app({});
    app.load_file(source);
    ASSERT_TRUE(app.doc.img);
    // The file's name is plain ASCII.
    const std::string title_utf8 =
        core::web_dialog_title(source, app.doc.img->width(), app.doc.img->height(), 24);
    // Widening each byte to a wchar_t is right only because every character is ASCII.
    const std::wstring title(title_utf8.begin(), title_utf8.end());
    const std::filesystem::path target = dir_ / "web.jpg";
    std::wstring caption;
    bool keep = true, remove = false, shown_on_webp = false, shown_on_jpeg = false;
    // Waits for a new, nonzero preview like preview_changed, but under this file's title rather
    // than TITLE.
    auto changed = [&] {
        HWND d = dialog_test::find_dialog(title);
        if (!d) return false;
        const std::wstring now = text(d, IDC_WEB_STATIC_OPT_IMG);
        if (now == caption || caption_bytes(now) == 0) return false;
        caption = now;
        return true;
    };
    Script script({
        changed,
        [&] {
            HWND d = dialog_test::find_dialog(title);
            keep = IsDlgButtonChecked(d, IDC_WEB_CHKBOX_KEEP_PROFILE) == BST_CHECKED;
            remove = IsDlgButtonChecked(d, IDC_WEB_CHKBOX_REMOVE_PRIVATE) == BST_CHECKED;
            shown_on_jpeg = visible(d, IDC_WEB_CHKBOX_KEEP_PROFILE) &&
                            visible(d, IDC_WEB_CHKBOX_REMOVE_PRIVATE);
            // Tab 3 is the WebP page; the check boxes are looked at there and then the JPEG page
            // is chosen again.
            select_tab(d, 3);
            shown_on_webp = visible(d, IDC_WEB_CHKBOX_KEEP_PROFILE) &&
                            visible(d, IDC_WEB_CHKBOX_REMOVE_PRIVATE);
            select_tab(d, 0);
            choose_list_item(d, IDC_WEB_JPEG_COMBO_SUBSAMPLING, 1);  // 4:4:4
            // The encoder's own loss below the bound: 0.4 at 100, 1.5 at 95 on this picture.
            dialog_test::type(d, IDC_WEB_JPEG_EDIT_QUAL, L"100");
            return true;
        },
        changed,
        [&] {
            dialog_test::click(dialog_test::find_dialog(title), IDOK);
            return true;
        },
        save_as(target),
    });
    app_test::command(app, IDM_EXPORT_FOR_WEB);

    // By default the profile is not kept and private data is removed, without either box being
    // touched.
    EXPECT_FALSE(keep);
    EXPECT_TRUE(remove);
    EXPECT_TRUE(shown_on_jpeg);
    EXPECT_TRUE(shown_on_webp);
    ASSERT_TRUE(std::filesystem::exists(target));
    const Image written = imaging::open_file(target);
    EXPECT_FALSE(written.info_get("icc_profile"));
    const Image reference = imaging::open_file(std::filesystem::path(VELUMO_TEST_DATA_DIR) /
                                               "color" / "p3_photo_srgb_ref.png");
    // Without the profile the pixels must already be in sRGB: their mean colour difference from
    // the sRGB reference is at most 1.
    EXPECT_LE(velumo_test::mean_delta_e_2000(written, reference), 1.0);
    ASSERT_TRUE(written.info_get("exif"));
    const auto exif = imaging::exif::parse_exif(written.info_get("exif")->as_bytes());
    // Removing private data takes out the GPS entries and the serial number tag, while other Exif
    // data is still written.
    EXPECT_TRUE(exif.gps.empty());
    EXPECT_FALSE(exif.find(imaging::exif::IfdKind::Exif, 0xA431));  // BodySerialNumber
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
            // Waits for the Save dialog to be gone before checking that the export dialog stayed.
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
    // After the export dialog closes, the main window must accept input again.
    EXPECT_TRUE(IsWindowEnabled(app.hwnd));
    expect_unchanged(app, img);
}

// The Save dialog's question whether to replace an existing file, answered Yes.
Script::Step confirm_replace() {
    // Takes the first visible top-level window of this thread that has a Yes button, whatever its
    // caption; returning FALSE stops the enumeration there. Yes is posted, and the step waits
    // while no such window exists.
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
    // Known content, so the check at the end can tell that the failed save left every byte.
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
    // Closed only after the dialog has finished, so the whole save fails, and before TearDown
    // removes the folder.
    CloseHandle(held);
    EXPECT_TRUE(still_open);
    EXPECT_NE(told.find(L"could not be written"), std::wstring::npos) << told;
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier content");
    size_t files = 0;
    // Counting entries shows whether a write to a temporary file beside the target was left
    // behind.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_))
        ++files;
    EXPECT_EQ(files, 1u);  // no temporary left behind
    expect_unchanged(app, img);
}

// The bitmap view's rectangle inside a view of the dialog: its size is the zoom, its position
// the scroll.
RECT view_rect(HWND canvas) {
    // The first child of class MyStatic inside the canvas; its screen rectangle is mapped as two
    // points into the canvas's client coordinates.
    HWND view = FindWindowExW(canvas, nullptr, L"MyStatic", nullptr);
    RECT rc{};
    GetWindowRect(view, &rc);
    MapWindowPoints(nullptr, canvas, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

TEST_F(WebDialogTest, BothViewsZoomAndPanTogetherAcrossTabs) {
    App app({});
    // A blank 1200 by 900 picture, larger than the views, so fitting makes it smaller and panning
    // has room.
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
            // The first Canvas child is the source view and the next one after it the optimized
            // view.
            HWND source = FindWindowExW(d, nullptr, L"Canvas", nullptr);
            HWND optimized = FindWindowExW(d, source, L"Canvas", nullptr);
            fit = view_rect(source);
            SendMessageW(d, WM_COMMAND, IDM_ORIGINAL_SIZE, 0);
            // From original size one zoom step gives 1.2 times: 1200 becomes 1440 pixels wide.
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
            // Switching to the GIF tab makes a new preview; the step waits until its caption
            // replaces the last one.
            if (text(d, IDC_WEB_STATIC_OPT_IMG) == caption) return false;  // GIF not shown yet
            HWND source = FindWindowExW(d, nullptr, L"Canvas", nullptr);
            other_tab = view_rect(FindWindowExW(d, source, L"Canvas", nullptr));
            // Asks for 300 by 200; the dialog keeps to its smallest size of 640 by 480.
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
