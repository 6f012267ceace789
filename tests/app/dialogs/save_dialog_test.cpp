// The Save command as a user drives it: the save-as dialog with its options panel (file name,
// type, an option, OK) writing real files that are read back; the document taking the new name;
// a failed write keeping the old file and the unsaved changes; and the "Save changes?" prompt.
#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/dialog_test_util.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "core/document/save_document.h"
#include "core/document/state.h"
#include "core/formats/jxl_save.h"
#include "core/formats/save_rules.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"
#include "temp_path.h"
#include "winapp/test_util.h"

namespace {

namespace fs = std::filesystem;
using dialog_test::click;
using dialog_test::on;
using dialog_test::Script;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

using app_test::command;
using app_test::status;

imaging::ImagePtr picture(Mode mode = Mode::RGB) {
    auto img = std::make_shared<Image>(Image::filled(mode, 40, 30, Pixel::of({200, 120, 40, 255})));
    for (int x = 0; x < 40; ++x)
        img->put_pixel(x, x % 30, Pixel::of({10, 250, 90, 128}));
    return img;
}

// The options panel: the child dialog the save-as dialog made from our template.
HWND panel_of(HWND dialog) {
    HWND child = nullptr;
    while ((child = FindWindowExW(dialog, child, L"#32770", nullptr)))
        if (GetDlgItem(child, IDC_STC_SETTINGS)) return child;
    return nullptr;
}

bool visible(HWND panel, int id) {
    return IsWindowVisible(GetDlgItem(panel, id)) != FALSE;
}

// Chooses the type row (1-based) as the user does: selection, then the list's notifications
// (the dialog acts on the choice being confirmed).
void choose_type(HWND dialog, int index) {
    HWND types = GetDlgItem(dialog, cmb1);
    SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(index - 1), 0);
    for (WORD code : {CBN_SELCHANGE, CBN_SELENDOK})
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, code), reinterpret_cast<LPARAM>(types));
}

void set_file_name(HWND dialog, const fs::path& path) {
    // Newer dialogs name the file in a combo box (cmb13), older ones in an edit (edt1).
    HWND name = GetDlgItem(dialog, cmb13);
    if (!name) name = GetDlgItem(dialog, edt1);
    SetWindowTextW(name, path.wstring().c_str());
}

class SaveDialogTest : public app_test::DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        dir = velumo_test::temp_path("velumo_save_dialog");
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        // The file dialog made the folder current; a current folder cannot be removed.
        fs::current_path(fs::temp_directory_path(), ec);
        for (const auto& entry : fs::directory_iterator(dir, ec))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(dir, ec);
        DocumentTest::TearDown();
    }
    fs::path dir;
};

TEST_F(SaveDialogTest, StartsAsPngImageShowsTheChosenTypesOptionsAndWritesJpeg) {
    App app({});
    imaging::ImagePtr img = picture();
    open(app, img);
    std::wstring start_name;
    int start_type = 0;
    bool png_shown = false, jpeg_hidden_first = false, jpeg_shown = false, png_hidden = false;
    Script script({on(L"Save", [&](HWND d) {
        HWND panel = panel_of(d);
        ASSERT_NE(panel, nullptr);
        wchar_t name[MAX_PATH] = {};
        HWND edit = GetDlgItem(d, cmb13) ? GetDlgItem(d, cmb13) : GetDlgItem(d, edt1);
        GetWindowTextW(edit, name, MAX_PATH);
        start_name = name;
        start_type = static_cast<int>(SendDlgItemMessageW(d, cmb1, CB_GETCURSEL, 0, 0)) + 1;
        png_shown = visible(panel, IDC_PNG_TRB1);
        jpeg_hidden_first = !visible(panel, IDC_JPEG_TRB1);
        choose_type(d, core::save_filter_index("JPEG"));
        jpeg_shown = visible(panel, IDC_JPEG_TRB1) && visible(panel, IDC_JPEG_CHK2);
        png_hidden = !visible(panel, IDC_PNG_TRB1);
        SendDlgItemMessageW(panel, IDC_JPEG_TRB1, TBM_SETPOS, TRUE, 30);
        click(panel, IDC_JPEG_CHK2);
        set_file_name(d, dir / "photo");  // no extension: the type's is added
        click(d, IDOK);
    })});
    command(app, IDM_SAVE);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(start_name, L"image");
    EXPECT_EQ(start_type, core::save_filter_index("PNG"));
    EXPECT_TRUE(png_shown && jpeg_hidden_first);
    EXPECT_TRUE(jpeg_shown && png_hidden);

    const fs::path written = dir / "photo.jpg";
    ASSERT_TRUE(fs::exists(written));
    Image back = imaging::open_file(written);
    EXPECT_EQ(back.format(), "JPEG");
    EXPECT_EQ(back.mode(), Mode::RGB);
    ASSERT_NE(back.info_get("progressive"), nullptr);
    // The document names the file, its history starts again and it is clean.
    EXPECT_EQ(app.doc.filename, written);
    EXPECT_EQ(app.doc.img, img);
    EXPECT_EQ(app.doc.undo_stack.size(), 1u);
    EXPECT_FALSE(app.is_dirty());
    EXPECT_EQ(status(app, 3), L"JPEG");
    wchar_t title[256] = {};
    GetWindowTextW(app.hwnd, title, 256);
    EXPECT_NE(std::wstring(title).find(L"photo.jpg"), std::wstring::npos) << title;
}

TEST_F(SaveDialogTest, OptionsOfTiffAndPngReachTheFile) {
    App app({});
    open(app, picture(Mode::RGBA));
    bool slider_off_first = false, slider_on_with_jpeg = false;
    Script tiff({on(L"Save", [&](HWND d) {
        HWND panel = panel_of(d);
        choose_type(d, core::save_filter_index("TIFF"));
        slider_off_first = !dialog_test::enabled(panel, IDC_TIFF_TRB1);
        HWND list = GetDlgItem(panel, IDC_TIFF_CBO1);
        SendMessageW(list, CB_SETCURSEL, 3, 0);
        SendMessageW(panel, WM_COMMAND, MAKEWPARAM(IDC_TIFF_CBO1, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        slider_on_with_jpeg = dialog_test::enabled(panel, IDC_TIFF_TRB1);
        SendMessageW(list, CB_SETCURSEL, 1, 0);  // LZW
        SendMessageW(panel, WM_COMMAND, MAKEWPARAM(IDC_TIFF_CBO1, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        set_file_name(d, dir / "a.tif");
        click(d, IDOK);
    })});
    command(app, IDM_SAVE);
    ASSERT_TRUE(tiff.finished());
    EXPECT_TRUE(slider_off_first);
    EXPECT_TRUE(slider_on_with_jpeg);
    Image back = imaging::open_file(dir / "a.tif");
    ASSERT_NE(back.info_get("compression"), nullptr);
    EXPECT_EQ(back.info_get("compression")->as_text(), "tiff_lzw");
    EXPECT_EQ(back.mode(), Mode::RGBA);

    // The dialog now starts from the saved file's name and type.
    std::wstring start_name;
    Script png({on(L"Save", [&](HWND d) {
        HWND panel = panel_of(d);
        wchar_t name[MAX_PATH] = {};
        HWND edit = GetDlgItem(d, cmb13) ? GetDlgItem(d, cmb13) : GetDlgItem(d, edt1);
        GetWindowTextW(edit, name, MAX_PATH);
        start_name = name;
        choose_type(d, core::save_filter_index("PNG"));
        SendDlgItemMessageW(panel, IDC_PNG_CBO1, CB_SETCURSEL, 4, 0);  // grey
        set_file_name(d, dir / "grey.png");
        click(d, IDOK);
    })});
    command(app, IDM_SAVE);
    ASSERT_TRUE(png.finished());
    EXPECT_NE(start_name.find(L"a"), std::wstring::npos);
    EXPECT_EQ(start_name.find(L".tif"), std::wstring::npos);
    EXPECT_EQ(imaging::open_file(dir / "grey.png").mode(), Mode::L);
    EXPECT_EQ(app.doc.img->mode(), Mode::RGBA);
}

TEST_F(SaveDialogTest, AvifAnimationRowWritesEveryFrame) {
    App app({(fs::path(VELUMO_TEST_DATA_DIR) / "codecs/avif/sequence.avif").wstring()});
    ASSERT_TRUE(app.doc.can_play);
    bool box_enabled = false;
    Script script({on(L"Save", [&](HWND d) {
        HWND panel = panel_of(d);
        choose_type(d, 1);  // AVIF
        box_enabled = dialog_test::enabled(panel, IDC_AVIF_CHK_ANIM);
        if (!IsDlgButtonChecked(panel, IDC_AVIF_CHK_ANIM)) click(panel, IDC_AVIF_CHK_ANIM);
        set_file_name(d, dir / "again.avif");
        click(d, IDOK);
    })});
    command(app, IDM_SAVE);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(box_enabled);
    Image back = imaging::open_file(dir / "again.avif");
    EXPECT_EQ(back.format(), "AVIF");
    ASSERT_EQ(back.frame_count(), 3);
    for (int i = 0; i < 3; ++i) {
        back.seek(i);
        EXPECT_EQ(back.info_get("duration")->as_int(), 100);
        // Frame i is red, green or blue.
        const Pixel p = back.get_pixel(2, 22 - 8 * (i == 2));
        EXPECT_EQ(std::max_element(p.v.begin(), p.v.begin() + 3) - p.v.begin(), i) << i;
    }
    EXPECT_FALSE(app.is_dirty());
}

TEST_F(SaveDialogTest, CancelWritesNothingAndKeepsTheDocument) {
    App app({});
    imaging::ImagePtr img = picture();
    open(app, img);
    Script script({on(L"Save", [&](HWND d) {
        set_file_name(d, dir / "never.png");
        click(d, IDCANCEL);
    })});
    command(app, IDM_SAVE);
    ASSERT_TRUE(script.finished());
    EXPECT_FALSE(fs::exists(dir / "never.png"));
    expect_unchanged(app, img);
    EXPECT_TRUE(app.doc.filename.empty());
    EXPECT_TRUE(app.is_dirty());
}

// Writing over a read-only file fails: a message says so, the old file keeps every byte and
// the document keeps its name and its unsaved changes.
TEST_F(SaveDialogTest, FailedWriteKeepsTheOldFileAndTheChanges) {
    const fs::path target = dir / "old.png";
    imaging::save_file(*picture(Mode::L), target);
    const imaging::Bytes before = imaging::read_file(target);
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));

    App app({});
    imaging::ImagePtr img = picture();
    open(app, img);
    std::wstring message;
    Script script({on(L"Save",
                      [&](HWND d) {
                          set_file_name(d, target);
                          click(d, IDOK);
                      }),
                   // The question whether to replace the existing file.
                   [&] {
                       HWND ask = dialog_test::find_dialog(L"Save");
                       if (!ask || !GetDlgItem(ask, IDYES)) return false;
                       click(ask, IDYES);
                       return true;
                   },
                   on(L"Velumo", [&](HWND box) {
                       message = dialog_test::text(box, 0xFFFF);
                       click(box, IDOK);
                   })});
    command(app, IDM_SAVE);
    ASSERT_TRUE(script.finished());
    EXPECT_NE(message.find(L"not saved"), std::wstring::npos) << message;
    EXPECT_EQ(imaging::read_file(target), before);
    EXPECT_TRUE(app.doc.filename.empty());
    EXPECT_TRUE(app.is_dirty());
    EXPECT_EQ(app.doc.img, img);
}

// "Save changes?" answered Yes: a save that is cancelled (or fails) keeps the document instead
// of going on to replace it.
TEST_F(SaveDialogTest, SaveChangesYesThenCancelKeepsTheDocument) {
    App app({});
    app.state[core::STATE_ASK_SAVE] = true;
    imaging::ImagePtr img = picture();
    open(app, img);
    Script script({on(L"Velumo", [](HWND box) { click(box, IDYES); }),
                   on(L"Save", [](HWND d) { click(d, IDCANCEL); })});
    app.load_image(picture(Mode::L));
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(app.doc.img, img);
    EXPECT_TRUE(app.is_dirty());

    // Yes and a real save: the file is written and the new picture comes in.
    Script saving({on(L"Velumo", [](HWND box) { click(box, IDYES); }), on(L"Save", [&](HWND d) {
                       set_file_name(d, dir / "kept.png");
                       click(d, IDOK);
                   })});
    imaging::ImagePtr next = picture(Mode::L);
    app.load_image(next);
    ASSERT_TRUE(saving.finished());
    EXPECT_TRUE(fs::exists(dir / "kept.png"));
    EXPECT_EQ(app.doc.img, next);
}

// Past MAX_PATH: a file whose path has 300 characters opens, and the save's write (encode,
// then replace at once, as the Save dialog's OK does it) goes to a path as long and opens
// again. Wine's own file dialog keeps names to MAX_PATH, so the name is not typed there.
TEST_F(SaveDialogTest, APathOfThreeHundredCharactersOpensAndSaves) {
    fs::path deep = dir;
    while (deep.wstring().size() < 220)
        deep /= std::wstring(50, L'd');
    fs::create_directories(deep);
    auto named = [&deep](wchar_t letter) {
        const size_t stem = 300 - deep.wstring().size() - 1 - 4;
        return deep / (std::wstring(stem, letter) + L".png");
    };
    const fs::path source = named(L's');
    ASSERT_EQ(source.wstring().size(), 300u);
    imaging::save_file(*picture(), source, "PNG");
    App app({});
    app.load_file(source);
    ASSERT_TRUE(app.doc.img) << to_utf8(status(app, 0));
    EXPECT_EQ(app.doc.filename, source);
    EXPECT_EQ(app.doc.img->width(), 40);

    const fs::path target = named(L't');
    core::SaveChoices choices;
    choices.format = "PNG";
    core::save_document(*app.doc.img, target, choices);
    app.load_file(target);
    EXPECT_EQ(app.doc.filename, target);
    EXPECT_EQ(app.doc.img->get_pixel(5, 5), picture()->get_pixel(5, 5));
}

// The JPEG XL row and its panel: the quality's meaning follows the slider, Lossless greys the
// quality, the animation box is for animated documents only, and the options reach the file.
TEST_F(SaveDialogTest, JpegXlPanelFollowsItsControlsAndWritesTheFile) {
    App app({});
    open(app, picture(Mode::RGBA));
    struct Seen {
        bool shown = false, png_hidden = false, animation_off = false;
        std::wstring row, quality_text, moved_text, effort;
        bool quality_on = false, quality_off_lossless = false, text_hidden_lossless = false;
        bool note_hidden = false, quality_back = false;
    } seen;
    Script script({on(L"Save", [&](HWND d) {
        HWND panel = panel_of(d);
        const int row = core::save_filter_index("JXL");
        choose_type(d, row);
        wchar_t name[128] = {};
        SendDlgItemMessageW(d, cmb1, CB_GETLBTEXT, static_cast<WPARAM>(row - 1),
                            reinterpret_cast<LPARAM>(name));
        seen.row = name;
        seen.shown = visible(panel, IDC_JXL_TRB1) && visible(panel, IDC_JXL_CBO1) &&
                     visible(panel, IDC_JXL_CHK1) && visible(panel, IDC_JXL_CHK_ANIM) &&
                     visible(panel, IDC_JXL_STC_QUALITY);
        seen.png_hidden = !visible(panel, IDC_PNG_TRB1);
        seen.animation_off = !dialog_test::enabled(panel, IDC_JXL_CHK_ANIM);
        seen.quality_text = dialog_test::text(panel, IDC_JXL_STC_QUALITY);
        seen.effort = dialog_test::text(panel, IDC_JXL_CBO1);
        dialog_test::slide(panel, IDC_JXL_TRB1, 75);
        seen.moved_text = dialog_test::text(panel, IDC_JXL_STC_QUALITY);
        seen.quality_on = dialog_test::enabled(panel, IDC_JXL_TRB1);
        click(panel, IDC_JXL_CHK1);
        seen.quality_off_lossless = !dialog_test::enabled(panel, IDC_JXL_TRB1);
        seen.text_hidden_lossless = !visible(panel, IDC_JXL_STC_QUALITY);
        // Not a JPEG: nothing to keep, no note.
        seen.note_hidden = !visible(panel, IDC_JXL_STC_NOTE);
        click(panel, IDC_JXL_CHK1);
        seen.quality_back =
            dialog_test::enabled(panel, IDC_JXL_TRB1) && visible(panel, IDC_JXL_STC_QUALITY);
        SendDlgItemMessageW(panel, IDC_JXL_CBO1, CB_SETCURSEL, 0, 0);  // effort 1
        set_file_name(d, dir / "photo");
        click(d, IDOK);
    })});
    command(app, IDM_SAVE);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(seen.row, L"JPEG XL (*.jxl)");
    EXPECT_TRUE(seen.shown && seen.png_hidden);
    EXPECT_TRUE(seen.animation_off);
    EXPECT_EQ(seen.quality_text, L"Quality 90 (distance 1.0)");
    EXPECT_EQ(seen.effort, L"7 (squirrel)");
    EXPECT_EQ(seen.moved_text, L"Quality 75 (distance 2.4)");
    EXPECT_TRUE(seen.quality_on && seen.quality_off_lossless && seen.text_hidden_lossless);
    EXPECT_TRUE(seen.note_hidden && seen.quality_back);

    const fs::path written = dir / "photo.jxl";
    ASSERT_TRUE(fs::exists(written));
    Image back = imaging::open_file(written);
    EXPECT_EQ(back.format(), "JXL");
    EXPECT_EQ(back.mode(), Mode::RGBA);
    EXPECT_EQ(back.width(), 40);
    EXPECT_EQ(app.doc.filename, written);
    EXPECT_EQ(status(app, 3), L"JXL");
}

// A JPEG opened from its file and saved as lossless JPEG XL: the panel says the JPEG is kept,
// and the file holds it, restored byte for byte. Once edited, the picture's pixels are written
// and the note is gone; it also goes when Lossless is cleared.
TEST_F(SaveDialogTest, LosslessJpegXlOfAnOpenedJpegKeepsTheJpeg) {
    const fs::path jpeg_file = dir / "camera.jpg";
    imaging::save_file(*picture(), jpeg_file, "JPEG");
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "as opened");
        App app({});
        app.load_file(jpeg_file);
        ASSERT_TRUE(app.doc.img) << to_utf8(status(app, 0));
        if (edited) command(app, IDM_ROTATE_RIGHT);
        HWND panel = nullptr;
        bool note_first = true, note_cleared = true, note_again = false;
        std::wstring note;
        const fs::path target = dir / (edited ? "edited.jxl" : "kept.jxl");
        Script script({on(L"Save",
                          [&](HWND d) {
                              panel = panel_of(d);
                              choose_type(d, core::save_filter_index("JXL"));
                              note_first = visible(panel, IDC_JXL_STC_NOTE);
                              click(panel, IDC_JXL_CHK1);
                          }),
                       // The look at the file is done on a worker; the note comes after it.
                       [&] {
                           if (!edited && !visible(panel, IDC_JXL_STC_NOTE)) return false;
                           winapp_test::pump(200);
                           note_again = visible(panel, IDC_JXL_STC_NOTE);
                           note = dialog_test::text(panel, IDC_JXL_STC_NOTE);
                           click(panel, IDC_JXL_CHK1);
                           note_cleared = !visible(panel, IDC_JXL_STC_NOTE);
                           click(panel, IDC_JXL_CHK1);
                           set_file_name(GetParent(panel), target);
                           click(GetParent(panel), IDOK);
                           return true;
                       }});
        command(app, IDM_SAVE);
        ASSERT_TRUE(script.finished());
        EXPECT_FALSE(note_first);  // not lossless yet
        EXPECT_TRUE(note_cleared);
        EXPECT_EQ(note_again, !edited);
        if (!edited) EXPECT_EQ(note, to_wide(core::JXL_JPEG_NOTE));
        ASSERT_TRUE(fs::exists(target));
        const Image back = imaging::open_file(target);
        EXPECT_EQ(back.format(), "JXL");
        // Turned right: 30 x 40.
        EXPECT_EQ(back.width(), edited ? 30 : 40);
        const imaging::Bytes file = imaging::read_file(target);
        // libjxl keeps the JPEG's reconstruction data in a box of its own, "jbrd".
        const std::string jbrd = "jbrd";
        const bool has_jbrd =
            std::search(file.begin(), file.end(), jbrd.begin(), jbrd.end()) != file.end();
        EXPECT_EQ(has_jbrd, !edited);
    }
}

}  // namespace
