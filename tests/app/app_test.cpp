// The main window as a user drives it: opening files of every kind through load_file, the
// texts and menu states that follow, commands sent as WM_COMMAND, playback, and quitting with
// the settings kept.
#include "app/app.h"
#include "app/app_test_util.h"

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include "app/platform/utils.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "app/view/selection.h"
#include "core/colorref.h"
#include "core/formats/bilevel_bmp_fixture.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/invert.h"
#include "temp_path.h"
#include "winapp/scoped.h"
#include "winapp/test_util.h"

namespace {

using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

const std::filesystem::path DATA = std::filesystem::path(VELUMO_TEST_DATA_DIR) / "codecs";

void delete_settings() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
}

using app_test::status;
int status_parts(const App& app) {
    return static_cast<int>(app.statusbar->send_message(SB_GETPARTS, 0, 0));
}

using app_test::menu_enabled;
bool menu_checked(const App& app, int id) {
    return (GetMenuState(app.hmenu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
}

bool button_enabled(const App& app, int id) {
    return app.toolbar_main->send_message(TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
}

using app_test::command;
std::wstring title(const App& app) {
    return app.get_window_text(1024);
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        delete_settings();
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        delete_settings();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path scratch(const std::string& name) const { return dir_ / name; }
    void write_bytes(const std::filesystem::path& path, const imaging::Bytes& bytes) const {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path dir_ = velumo_test::temp_path("velumo-app-test");
};

TEST_F(AppTest, StartsEmptyWithTheDocumentCommandsDisabled) {
    App app({});
    EXPECT_EQ(title(app), L"Velumo");
    EXPECT_EQ(status_parts(app), 1);
    EXPECT_FALSE(app.is_dirty());
    for (int id : {IDM_SAVE, IDM_PRINT, IDM_COPY, IDM_IMAGE_INFOS, IDM_ZOOM_IN, IDM_ZOOM_OUT,
                   IDM_FRAME_PREVIOUS, IDM_FRAME_NEXT, IDM_UNDO}) {
        EXPECT_FALSE(button_enabled(app, id)) << id;
    }
    for (int id : {IDM_NEW, IDM_OPEN, IDM_PASTE, IDM_ABOUT})
        EXPECT_TRUE(button_enabled(app, id)) << id;
    for (int id : {IDM_SAVE, IDM_CLOSE, IDM_REOPEN, IDM_ZOOM_IN, IDM_UNDO, IDM_REDO,
                   IDM_ANIM_TOGGLE_PLAY, IDM_EDIT_PALETTE, IDM_EXTRACT_ALPHA, IDM_CROP})
        EXPECT_FALSE(menu_enabled(app, id)) << id;
    EXPECT_TRUE(menu_enabled(app, IDM_OPEN));
    // The defaults: toolbar shown, window fitting on, no save prompt, colour management,
    // quick previews and auto-rotation on.
    EXPECT_TRUE(menu_checked(app, IDM_TOOLBAR));
    EXPECT_TRUE(menu_checked(app, IDM_RESIZE_WINDOW));
    EXPECT_FALSE(menu_checked(app, IDM_ASK_SAVE));
    EXPECT_TRUE(menu_checked(app, IDM_COLOR_MANAGEMENT));
    EXPECT_TRUE(menu_checked(app, IDM_QUICK_PREVIEW));
    EXPECT_FALSE(menu_checked(app, IDM_FILMSTRIP));
    EXPECT_TRUE(menu_checked(app, IDM_AUTO_ROTATE));
    // With the folder steps, the view options, the rotations, fit, the wheel's choices, the
    // arrow keys, the filmstrip, the file operations, the sort orders, the slideshow,
    // auto-rotation and the notices.
    EXPECT_EQ(app.COMMAND_MESSAGE_MAP.size(), 107u);
}

TEST_F(AppTest, OpensAPngWithTitleStatusTextsAndMenus) {
    const std::filesystem::path path = DATA / "rgb.png";
    App app({path.wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(title(app), path.wstring() + L" - Velumo");
    EXPECT_EQ(status_parts(app), 7);
    EXPECT_EQ(status(app, 2), L" 9 x 7 x 24 BPP");
    EXPECT_EQ(status(app, 3), L"PNG");
    EXPECT_EQ(status(app, 4), L"RGB");
    EXPECT_EQ(status(app, 5), L"1 / 1");
    EXPECT_EQ(status(app, 6), L"100 %");
    EXPECT_FALSE(app.is_dirty());
    EXPECT_FALSE(app.doc.has_frames);
    EXPECT_DOUBLE_EQ(app.canvas->zoom(), 1.0);
    for (int id : {IDM_SAVE, IDM_PRINT, IDM_COPY, IDM_IMAGE_INFOS, IDM_ZOOM_IN, IDM_ZOOM_OUT})
        EXPECT_TRUE(button_enabled(app, id)) << id;
    EXPECT_TRUE(menu_enabled(app, IDM_CLOSE));
    EXPECT_FALSE(menu_enabled(app, IDM_ANIM_TOGGLE_PLAY));
    EXPECT_FALSE(menu_enabled(app, IDM_EXTRACT_ALPHA));
    EXPECT_FALSE(menu_enabled(app, IDM_EDIT_PALETTE));
    // A small image: zoom 1 and the narrowest window (480 pixels at 100 %, scaled with the
    // display so that the menu bar keeps to one line).
    RECT rc = app.get_window_rect();
    EXPECT_EQ(rc.right - rc.left, MulDiv(480, app.window_dpi(), 96));
}

TEST_F(AppTest, ModesAreNormalisedAndBmpQuirksApplied) {
    // A 32-bit BMP whose fourth bytes are all 0: shown opaque, not invisible.
    imaging::Bytes bmp;
    using imaging::codec::put_u16le;
    using imaging::codec::put_u32le;
    bmp.push_back('B');
    bmp.push_back('M');
    put_u32le(bmp, 54 + 16);
    put_u32le(bmp, 0);
    put_u32le(bmp, 54);
    put_u32le(bmp, 40);
    put_u32le(bmp, 2);
    put_u32le(bmp, 2);
    put_u16le(bmp, 1);
    put_u16le(bmp, 32);
    for (int i = 0; i < 6; ++i)
        put_u32le(bmp, 0);
    for (int i = 0; i < 4; ++i)
        put_u32le(bmp, 0x00102030u);
    const std::filesystem::path bmp32 = scratch("zero-alpha.bmp");
    write_bytes(bmp32, bmp);

    struct Case {
        std::filesystem::path path;
        Mode mode;
    } cases[] = {
        {bmp32, Mode::RGB},
        {DATA / "i16.png", Mode::RGB},           // 'I;16' becomes 'RGB'
        {DATA / "tiff" / "pil_f.tif", Mode::L},  // 'F' becomes 'L'
        {DATA / "bilevel.bmp", Mode::One},
        {DATA / "p8.png", Mode::P},
        {DATA / "rgba.png", Mode::RGBA},
        {DATA / "wal" / "floor.wal", Mode::P},  // no signature: read by its extension
    };
    App app({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        app.load_file(c.path);
        ASSERT_TRUE(app.doc.img);
        EXPECT_EQ(app.doc.img->mode(), c.mode);
        EXPECT_EQ(status(app, 0), L"");
    }
    // The bilevel BMP is shown as the library reads it.
    app.load_file(DATA / "bilevel.bmp");
    Image plain = imaging::open_file(DATA / "bilevel.bmp");
    for (int x = 0; x < plain.width(); ++x)
        EXPECT_EQ(app.doc.img->row(3)[x], plain.row(3)[x]) << x;
    // The zero-alpha BMP shows its colour, not the background.
    app.load_file(bmp32);
    EXPECT_EQ(app.doc.img->get_pixel(0, 0), Pixel::of({0x10, 0x20, 0x30}));
    EXPECT_EQ(status(app, 3), L"BMP");
    EXPECT_TRUE(menu_enabled(app, IDM_COPY));
}

// Three 'P' frames of 8 x 6 with index 1 transparent, 70 ms each.
void write_animated_gif(const std::filesystem::path& gif) {
    std::vector<Image> frames;
    for (int i = 0; i < 3; ++i) {
        Image f(Mode::P, 8, 6);
        f.set_palette(imaging::Palette{{0, 0, 0, 250, 10, 20, 0, 200, 0}});
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                f.row(y)[x] = static_cast<uint8_t>((x + y + i) % 3);
        frames.push_back(std::move(f));
    }
    imaging::SaveOptions options{{"save_all", 1}, {"duration", 70}, {"transparency", 1}};
    options.append_images = {&frames[1], &frames[2]};
    imaging::save_file(frames[0], gif, "GIF", options);
}

TEST_F(AppTest, OneBitBmpIsShownAsWindowsShowsIt) {
    using velumo_test::BmpColour;
    const std::pair<BmpColour, BmpColour> palettes[] = {
        {{0, 0, 0}, {255, 255, 255}}, {{255, 255, 255}, {0, 0, 0}}, {{0, 0, 128}, {255, 230, 0}}};
    App app({});
    for (const auto& [entry0, entry1] : palettes) {
        const std::filesystem::path path = scratch("scan.bmp");
        write_bytes(path, velumo_test::bilevel_bmp(entry0, entry1));
        app.load_file(path);
        ASSERT_TRUE(app.doc.img);
        // Windows' own reading of the file: each index takes its palette entry's colour.
        winapp::ScopedBitmap loaded(static_cast<HBITMAP>(LoadImageW(
            nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
        ASSERT_TRUE(loaded);
        const Image windows = hbitmap_to_image(loaded.get());
        const Image shown = hbitmap_to_image(app.canvas->static_->h_bitmap());
        ASSERT_EQ(shown.width(), windows.width());
        ASSERT_EQ(shown.height(), windows.height());
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const BmpColour& want = velumo_test::bilevel_bmp_index(x, y) ? entry1 : entry0;
                const Pixel colour = Pixel::of({double(want[0]), double(want[1]), double(want[2])});
                ASSERT_EQ(windows.get_pixel(x, y), colour) << x << "," << y;
                ASSERT_EQ(shown.get_pixel(x, y), colour) << x << "," << y;
            }
    }
}

TEST_F(AppTest, TransparentGifPlaysAndItsEntryShowsTheBackground) {
    const std::filesystem::path gif = scratch("anim.gif");
    write_animated_gif(gif);

    App app({gif.wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_TRUE(app.doc.has_frames);
    EXPECT_TRUE(app.doc.can_play);
    EXPECT_TRUE(app.doc.is_playing);
    EXPECT_EQ(status(app, 5), L"- / 3");
    EXPECT_TRUE(menu_enabled(app, IDM_ANIM_TOGGLE_PLAY));
    EXPECT_TRUE(button_enabled(app, IDM_FRAME_NEXT));
    if (app.doc.img->mode() == Mode::P) {
        const imaging::InfoValue* transcolor = app.doc.img->info_get("transcolor");
        ASSERT_NE(transcolor, nullptr);
        EXPECT_EQ(app.doc.img->palette().at(1),
                  (std::array<uint8_t, 3>{BG_COLOR.r, BG_COLOR.g, BG_COLOR.b}));
    }

    // Ticks move through the frames.
    std::set<int> seen;
    winapp_test::pump(800, [&] {
        seen.insert(app.doc.img->frame_index());
        return seen.size() == 3;
    });
    EXPECT_EQ(seen.size(), 3u);

    command(app, IDM_ANIM_TOGGLE_PLAY);
    EXPECT_FALSE(app.doc.is_playing);
    const int shown = app.doc.img->frame_index();
    EXPECT_EQ(status(app, 5), std::to_wstring(shown + 1) + L" / 3");
    app.animation_goto(0);
    command(app, IDM_FRAME_PREVIOUS);
    EXPECT_EQ(app.doc.img->frame_index(), 2);
    EXPECT_EQ(status(app, 5), L"3 / 3");
    // Another frame still shows the background through its transparent entry.
    if (app.doc.img->mode() == Mode::P) {
        EXPECT_EQ(app.doc.img->palette().at(1),
                  (std::array<uint8_t, 3>{BG_COLOR.r, BG_COLOR.g, BG_COLOR.b}));
    }
    command(app, IDM_FRAME_NEXT10);  // (2 + 10) mod 3
    EXPECT_EQ(status(app, 5), L"1 / 3");
    EXPECT_FALSE(app.is_dirty());
}

TEST_F(AppTest, AnEditDuringPlaybackStopsItOnTheEditedFrame) {
    const std::filesystem::path gif = scratch("anim.gif");
    write_animated_gif(gif);
    App app({gif.wstring()});
    ASSERT_TRUE(app.doc.is_playing);
    winapp_test::pump(200);

    command(app, IDM_ROTATE_RIGHT);
    ASSERT_EQ(app.doc.undo_stack.size(), 2u);
    EXPECT_FALSE(app.doc.is_playing);
    EXPECT_EQ(status(app, 5), L"1 / 1");
    EXPECT_EQ(app.doc.img->width(), 6);
    // No tick replaces the bitmap any more, and the one frame left does not play.
    const HBITMAP shown = app.canvas->static_->h_bitmap();
    winapp_test::pump(300);
    EXPECT_EQ(app.canvas->static_->h_bitmap(), shown);
    command(app, IDM_ANIM_TOGGLE_PLAY);
    EXPECT_FALSE(app.doc.is_playing);
    EXPECT_EQ(status(app, 5), L"1 / 1");
    EXPECT_EQ(app.canvas->static_->h_bitmap(), shown);

    // Undo brings the animation back; played again, a redo stops it as the edit did.
    command(app, IDM_UNDO);
    ASSERT_EQ(app.doc.img->frame_count(), 3);
    command(app, IDM_ANIM_TOGGLE_PLAY);
    ASSERT_TRUE(app.doc.is_playing);
    command(app, IDM_REDO);
    EXPECT_FALSE(app.doc.is_playing);
    EXPECT_EQ(status(app, 5), L"1 / 1");
}

TEST_F(AppTest, MultiPageTiffStepsButDoesNotPlay) {
    App app({(DATA / "tiff" / "pil_pages.tif").wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_TRUE(app.doc.has_frames);
    EXPECT_FALSE(app.doc.can_play);
    EXPECT_FALSE(app.doc.is_playing);
    EXPECT_EQ(status(app, 5), L"1 / 3");
    EXPECT_FALSE(menu_enabled(app, IDM_ANIM_TOGGLE_PLAY));
    command(app, IDM_ANIM_TOGGLE_PLAY);
    EXPECT_FALSE(app.doc.is_playing);
    command(app, IDM_FRAME_NEXT);
    EXPECT_EQ(status(app, 5), L"2 / 3");
    command(app, IDM_FRAME_PREVIOUS);
    command(app, IDM_FRAME_PREVIOUS);
    EXPECT_EQ(status(app, 5), L"3 / 3");
}

TEST_F(AppTest, IconShowsItsSizePositionAndNoFrames) {
    App app({(DATA / "ico" / "pil_png.ico").wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->width(), 48);
    EXPECT_EQ(status(app, 5), L"1 / 3");
    EXPECT_FALSE(app.doc.has_frames);
    EXPECT_NE(app.doc.img->info_get("sizes_sorted"), nullptr);
    EXPECT_EQ(status(app, 3), L"ICO");
}

TEST_F(AppTest, CursorBecomesGreyWithItsMaskAsAlpha) {
    // A 32 x 32 monochrome cursor: XOR mask white on the diagonal, AND mask transparent in
    // the left column.
    using imaging::codec::put_u16le;
    using imaging::codec::put_u32le;
    imaging::Bytes cur;
    put_u16le(cur, 0);
    put_u16le(cur, 2);
    put_u16le(cur, 1);
    cur.push_back(32);
    cur.push_back(32);
    cur.push_back(0);
    cur.push_back(0);
    put_u16le(cur, 5);
    put_u16le(cur, 7);
    const uint32_t size = 40 + 8 + 2 * 32 * 4;
    put_u32le(cur, size);
    put_u32le(cur, 22);
    put_u32le(cur, 40);
    put_u32le(cur, 32);
    put_u32le(cur, 64);
    put_u16le(cur, 1);
    put_u16le(cur, 1);
    for (int i = 0; i < 6; ++i)
        put_u32le(cur, 0);
    put_u32le(cur, 0x000000);
    put_u32le(cur, 0xFFFFFF);
    for (int y = 31; y >= 0; --y) {  // bottom-up rows
        uint8_t row[4] = {};
        row[y / 8] = static_cast<uint8_t>(0x80 >> (y % 8));
        cur.insert(cur.end(), row, row + 4);
    }
    for (int y = 31; y >= 0; --y) {
        uint8_t row[4] = {0x80, 0, 0, 0};
        cur.insert(cur.end(), row, row + 4);
    }
    const std::filesystem::path path = scratch("arrow.cur");
    write_bytes(path, cur);

    App app({path.wstring()});
    ASSERT_TRUE(app.doc.img) << to_utf8(status(app, 0));
    EXPECT_EQ(app.doc.img->mode(), Mode::LA);
    EXPECT_EQ(app.doc.img->get_pixel(0, 5), Pixel::of({0, 0}));      // masked: transparent
    EXPECT_EQ(app.doc.img->get_pixel(5, 5), Pixel::of({255, 255}));  // the diagonal, opaque
    EXPECT_EQ(app.doc.img->get_pixel(6, 5), Pixel::of({0, 255}));
    EXPECT_TRUE(menu_enabled(app, IDM_EXTRACT_ALPHA));
    EXPECT_EQ(status(app, 3), L"");
    EXPECT_EQ(status(app, 4), L"LA");
}

TEST_F(AppTest, TextFileIsRenderedAsGreyImage) {
    const std::filesystem::path path = scratch("notes.txt");
    std::ofstream(path, std::ios::binary) << "first line\r\n\tsecond line\r\n";
    App app({path.wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->mode(), Mode::L);
    EXPECT_GT(app.doc.img->width(), 20 + 11 * 6);  // tab, three blanks, then 11 characters
    EXPECT_GT(app.doc.img->height(), 20 + 2 * 10);
    EXPECT_EQ(app.doc.img->get_pixel(0, 0), Pixel::of({255}));
    EXPECT_EQ(status(app, 3), L"");
    EXPECT_EQ(status(app, 4), L"L");
}

TEST_F(AppTest, TextFilesInUtf8AndUtf16ShowTheSameTextAsInTheAnsiCodePage) {
    using namespace std::string_literals;
    // "Käse €" and a second line, as Notepad writes it in each encoding.
    const std::string encodings[] = {
        "K\xC3\xA4se \xE2\x82\xAC\r\nzwei",
        "\xEF\xBB\xBFK\xC3\xA4se \xE2\x82\xAC\r\nzwei",
        "\xFF\xFEK\0\xE4\0s\0e\0 \0\xAC\x20\r\0\n\0z\0w\0e\0i\0"s,
        "\xFE\xFF\0K\0\xE4\0s\0e\0 \x20\xAC\0\r\0\n\0z\0w\0e\0i"s,
    };
    auto shown = [&](const std::string& bytes) -> imaging::ImagePtr {
        const std::filesystem::path path = scratch("notes.txt");
        std::ofstream(path, std::ios::binary) << bytes;
        App app({path.wstring()});
        EXPECT_EQ(status(app, 0), L"");
        return app.doc.img;
    };
    std::vector<imaging::ImagePtr> pictures;
    for (const std::string& bytes : encodings)
        pictures.push_back(shown(bytes));
    // The ANSI code page of a Western system reads the same text from its own bytes.
    if (GetACP() == 1252) pictures.push_back(shown("K\xE4se \x80\r\nzwei"));
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(pictures[i]);
        ASSERT_EQ(pictures[i]->width(), pictures[0]->width());
        ASSERT_EQ(pictures[i]->height(), pictures[0]->height());
        EXPECT_TRUE(std::equal(pictures[i]->data(), pictures[i]->data() + pictures[i]->byte_size(),
                               pictures[0]->data()));
    }
    // Read as ANSI, the UTF-8 bytes would be "KÃ¤se â‚¬": two characters wider.
    const imaging::ImagePtr ascii = shown("Kase E\r\nzwei");
    ASSERT_TRUE(ascii);
    EXPECT_EQ(pictures[0]->width(), ascii->width());
}

TEST_F(AppTest, DamagedFileLeavesTheDocumentAndReportsInPartZero) {
    const std::filesystem::path good = DATA / "rgb.png";
    App app({good.wstring()});
    imaging::ImagePtr before = app.doc.img;
    ASSERT_TRUE(before);

    const std::filesystem::path damaged = scratch("damaged.png");
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    for (const std::filesystem::path& path :
         {damaged, scratch("missing.png"), std::filesystem::path(DATA / "expected.txt.none")}) {
        SCOPED_TRACE(path.string());
        app.load_file(path);
        EXPECT_EQ(app.doc.img, before);
        EXPECT_EQ(app.doc.filename, good);
        EXPECT_FALSE(status(app, 0).empty());
        EXPECT_EQ(title(app), good.wstring() + L" - Velumo");
    }
    // The next good file clears the message.
    app.load_file(good);
    EXPECT_EQ(status(app, 0), L"");

    // The same from the command line, where the file is read while the window is built.
    App from_command_line({damaged.wstring()});
    EXPECT_FALSE(from_command_line.doc.img);
    EXPECT_FALSE(status(from_command_line, 0).empty());
    EXPECT_EQ(title(from_command_line), L"Velumo");
}

TEST_F(AppTest, ShortcutThatCannotBeFollowedIsReportedInPartZero) {
    const std::filesystem::path broken = scratch("broken.lnk");
    std::ofstream(broken, std::ios::binary) << "not a shell link";
    const std::wstring told = L"cannot follow shortcut: broken.lnk";

    // From the command line: the window opens and says why.
    App from_command_line({broken.wstring()});
    EXPECT_TRUE(IsWindowVisible(from_command_line.hwnd));
    EXPECT_FALSE(from_command_line.doc.img);
    EXPECT_EQ(status(from_command_line, 0), told);
    EXPECT_EQ(title(from_command_line), L"Velumo");

    // Over a document, which stays.
    const std::filesystem::path good = DATA / "rgb.png";
    App app({good.wstring()});
    const imaging::ImagePtr before = app.doc.img;
    ASSERT_TRUE(before);
    app.load_file(broken);
    EXPECT_EQ(app.doc.img, before);
    EXPECT_EQ(app.doc.filename, good);
    EXPECT_EQ(status(app, 0), told);
}

TEST_F(AppTest, FilesReadByTheirNameReportFailuresInPartZeroToo) {
    const std::filesystem::path good = DATA / "rgb.png";
    App app({good.wstring()});
    imaging::ImagePtr before = app.doc.img;
    ASSERT_TRUE(before);
    const std::filesystem::path short_wal = scratch("short.wal");
    std::ofstream(short_wal, std::ios::binary) << "WAL";
    for (const std::filesystem::path& path : {short_wal, scratch("missing.txt")}) {
        SCOPED_TRACE(path.string());
        app.load_file(path);
        EXPECT_EQ(app.doc.img, before);
        EXPECT_FALSE(status(app, 0).empty());
    }
    App from_command_line({short_wal.wstring()});
    EXPECT_FALSE(from_command_line.doc.img);
    EXPECT_FALSE(status(from_command_line, 0).empty());
}

TEST_F(AppTest, ZoomCommandsAndToolbarRouting) {
    App app({(DATA / "rgb.png").wstring()});
    command(app, IDM_ZOOM_IN);
    EXPECT_EQ(status(app, 6), L"120 %");
    command(app, IDM_ZOOM_IN);
    command(app, IDM_ZOOM_IN);
    EXPECT_EQ(status(app, 6), L"173 %");
    command(app, IDM_ORIGINAL_SIZE);
    EXPECT_EQ(status(app, 6), L"100 %");
    // A toolbar click comes with the toolbar as control and is routed; the same identifier
    // from another control is not.
    app.send_message(WM_COMMAND, MAKEWPARAM(IDM_ZOOM_OUT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(app.toolbar_main->hwnd));
    EXPECT_EQ(status(app, 6), L"83 %");
    app.send_message(WM_COMMAND, MAKEWPARAM(IDM_ZOOM_OUT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(app.statusbar->hwnd));
    EXPECT_EQ(status(app, 6), L"83 %");
}

TEST_F(AppTest, LargeImageFitsTheWorkArea) {
    const std::filesystem::path path = scratch("large.png");
    imaging::save_file(Image::filled(Mode::RGB, 4000, 3000, Pixel::of({10, 20, 30})), path, "PNG");
    App app({path.wstring()});
    ASSERT_TRUE(app.doc.img);
    core::WinRect r = app.get_win_rect_for_image();
    EXPECT_LT(r.zoom, 1.0);
    EXPECT_NEAR(app.canvas->zoom(), r.zoom, 1e-9);
    RECT rc = app.get_window_rect();
    EXPECT_EQ(rc.right - rc.left, r.width);
    EXPECT_EQ(rc.bottom - rc.top, r.height);

    // With fitting off, the next image is zoomed to fit the unchanged window.
    command(app, IDM_RESIZE_WINDOW);
    EXPECT_FALSE(menu_checked(app, IDM_RESIZE_WINDOW));
    app.load_file(DATA / "rgb.png");
    RECT after = app.get_window_rect();
    EXPECT_EQ(after.right - after.left, rc.right - rc.left);
    EXPECT_DOUBLE_EQ(app.canvas->zoom(), 1.0);
}

TEST_F(AppTest, UndoAndRedoGoToAFocusedEditField) {
    App app({(DATA / "rgb.png").wstring()});
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, app.hwnd,
                                nullptr, nullptr, nullptr);
    SetFocus(edit);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"typed"));
    command(app, IDM_UNDO);
    wchar_t text[16] = {};
    GetWindowTextW(edit, text, 16);
    EXPECT_STREQ(text, L"");
    command(app, IDM_REDO);
    GetWindowTextW(edit, text, 16);
    EXPECT_STREQ(text, L"typed");
    DestroyWindow(edit);
}

TEST_F(AppTest, UndoStepsThroughTheHistoryAndKeepsTheDirtyRule) {
    App app({(DATA / "rgb.png").wstring()});
    imaging::ImagePtr base = app.doc.img;
    auto edited = std::make_shared<Image>(imaging::invert(*base));
    app.doc.edit(edited);
    EXPECT_TRUE(app.is_dirty());
    EXPECT_TRUE(menu_enabled(app, IDM_UNDO));
    EXPECT_TRUE(button_enabled(app, IDM_UNDO));
    command(app, IDM_UNDO);
    EXPECT_EQ(app.doc.img, base);
    EXPECT_FALSE(app.is_dirty());
    EXPECT_FALSE(menu_enabled(app, IDM_UNDO));
    EXPECT_TRUE(menu_enabled(app, IDM_REDO));
    command(app, IDM_REDO);
    EXPECT_EQ(app.doc.img, edited);
    EXPECT_FALSE(menu_enabled(app, IDM_REDO));
}

TEST_F(AppTest, CloseEmptiesEverything) {
    App app({(DATA / "rgb.png").wstring()});
    command(app, IDM_CLOSE);
    EXPECT_FALSE(app.doc.img);
    EXPECT_TRUE(app.doc.filename.empty());
    EXPECT_EQ(title(app), L"Velumo");
    EXPECT_EQ(status_parts(app), 1);
    EXPECT_FALSE(menu_enabled(app, IDM_SAVE));
    EXPECT_FALSE(button_enabled(app, IDM_ZOOM_IN));
    command(app, IDM_CLOSE);  // nothing to close: nothing happens
    command(app, IDM_REOPEN);
    EXPECT_FALSE(app.doc.img);
}

TEST_F(AppTest, ViewTogglesAndFullScreen) {
    App app({(DATA / "rgb.png").wstring()});
    command(app, IDM_DARK);
    EXPECT_TRUE(app.is_dark);
    EXPECT_TRUE(menu_checked(app, IDM_DARK));
    command(app, IDM_DARK);
    EXPECT_FALSE(app.is_dark);

    command(app, IDM_TOOLBAR);
    EXPECT_FALSE(IsWindowVisible(app.toolbar_main->hwnd));
    EXPECT_FALSE(menu_checked(app, IDM_TOOLBAR));
    POINT origin{0, 0};
    ClientToScreen(app.hwnd, &origin);
    EXPECT_EQ(app.canvas->get_window_rect().top, origin.y);  // the canvas moved up to the top
    command(app, IDM_TOOLBAR);
    EXPECT_TRUE(IsWindowVisible(app.toolbar_main->hwnd));
    // The canvas starts right below the toolbar and ends right above the status bar.
    EXPECT_EQ(app.canvas->get_window_rect().top, app.toolbar_main->get_window_rect().bottom);
    EXPECT_EQ(app.canvas->get_window_rect().bottom, app.statusbar->get_window_rect().top);

    command(app, IDM_FULLSCREEN);
    EXPECT_TRUE(app.is_fullscreen);
    EXPECT_EQ(GetMenu(app.hwnd), nullptr);
    EXPECT_FALSE(IsWindowVisible(app.statusbar->hwnd));
    EXPECT_EQ(GetWindowLongPtrW(app.hwnd, GWL_STYLE) & WS_CAPTION, 0);
    // Accelerators still reach the commands: the zoom command works without the menu bar.
    command(app, IDM_ZOOM_IN);
    EXPECT_DOUBLE_EQ(app.canvas->zoom(), 1.2);
    command(app, IDM_FULLSCREEN);
    EXPECT_FALSE(app.is_fullscreen);
    EXPECT_EQ(GetMenu(app.hwnd), app.hmenu);
    EXPECT_TRUE(IsWindowVisible(app.statusbar->hwnd));
}

TEST_F(AppTest, DroppedFilesOpenTheFirstRegularFile) {
    auto drop = [](App& app, const std::vector<std::wstring>& paths) {
        size_t chars = 1;
        for (const std::wstring& p : paths)
            chars += p.size() + 1;
        HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
        auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
        df->pFiles = sizeof(DROPFILES);
        df->fWide = TRUE;
        auto* out = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(df) + sizeof(DROPFILES));
        for (const std::wstring& p : paths) {
            std::copy(p.begin(), p.end(), out);
            out += p.size() + 1;
        }
        GlobalUnlock(mem);
        app.send_message(WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
    };
    App app({});
    drop(app, {DATA.wstring()});  // a folder: nothing happens
    EXPECT_FALSE(app.doc.img);
    drop(app,
         {(DATA / "p8.png").wstring(), (DATA / "rgb.png").wstring(), (DATA / "l.png").wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.filename, DATA / "p8.png");
    EXPECT_TRUE(menu_enabled(app, IDM_EDIT_PALETTE));
}

TEST_F(AppTest, QuitWritesTheSettingsAndTheNextStartReadsThem) {
    {
        App app({});
        command(app, IDM_RESIZE_WINDOW);
        command(app, IDM_ASK_SAVE);
        command(app, IDM_TOOLBAR);
        command(app, IDM_DARK);
        SetWindowPos(app.hwnd, nullptr, -40, 60, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
        PostMessageW(app.hwnd, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
        EXPECT_EQ(app.run(), 0);
    }
    App again({});
    EXPECT_FALSE(menu_checked(again, IDM_RESIZE_WINDOW));
    EXPECT_TRUE(menu_checked(again, IDM_ASK_SAVE));
    EXPECT_FALSE(menu_checked(again, IDM_TOOLBAR));
    EXPECT_FALSE(IsWindowVisible(again.toolbar_main->hwnd));
    EXPECT_TRUE(again.is_dark);
    RECT rc = again.get_window_rect();
    // Partly off the left edge, its caption still within reach: kept where it was (a monitor
    // left of the primary one has negative coordinates too).
    EXPECT_EQ(rc.left, -40);
    EXPECT_EQ(rc.top, 60);
    EXPECT_EQ(rc.right - rc.left, 700);
    EXPECT_EQ(rc.bottom - rc.top, 500);
}

TEST_F(AppTest, CancelInTheQuitPromptKeepsRunningAndStoresNothing) {
    App app({(DATA / "rgb.png").wstring()});
    command(app, IDM_ASK_SAVE);
    app.doc.edit(std::make_shared<Image>(imaging::invert(*app.doc.img)));
    winapp_test::ModalDriver cancel([] {
        HWND box = winapp_test::find_thread_dialog();
        if (!box) return false;
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    std::optional<LRESULT> result = app.quit();
    ASSERT_TRUE(result.has_value());  // refused
    EXPECT_TRUE(IsWindow(app.hwnd));
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyW(HKEY_CURRENT_USER, L"Software\\Velumo", &key), ERROR_SUCCESS);
    if (key) RegCloseKey(key);
}

TEST_F(AppTest, SelectionDrivesTheStatusTextAndTheCropItem) {
    const std::filesystem::path path = scratch("grey.png");
    imaging::save_file(Image::filled(Mode::L, 300, 200, Pixel::of({128})), path, "PNG");
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    App app({path.wstring()});
    ASSERT_TRUE(app.doc.img);
    command(app, IDM_ZOOM_OUT);  // 1 / 1.2
    HWND view = app.canvas->static_->hwnd;
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(110, 70));
    SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(110, 70));
    ASSERT_TRUE(IsWindowVisible(app.selection->hwnd));
    EXPECT_EQ(app.selection_rect, (core::Rect{10, 20, 100, 50}));
    EXPECT_EQ(status(app, 1), L"12, 24  120 x 60");  // view pixels times 1.2
    EXPECT_TRUE(menu_enabled(app, IDM_CROP));
    // A click without movement hides it again.
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 100));
    SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(200, 100));
    EXPECT_FALSE(IsWindowVisible(app.selection->hwnd));
    EXPECT_EQ(status(app, 1), L"");
    EXPECT_FALSE(menu_enabled(app, IDM_CROP));
}

TEST_F(AppTest, ImageFromMemoryStopsPlaybackAndIsDirty) {
    std::vector<Image> frames;
    for (int i = 0; i < 2; ++i)
        frames.push_back(Image::filled(Mode::RGB, 6, 4, Pixel::of({50.0 * i, 0, 0})));
    imaging::SaveOptions options{{"save_all", 1}, {"duration", 50}};
    options.append_images = {&frames[1]};
    const std::filesystem::path gif = scratch("two.gif");
    imaging::save_file(frames[0], gif, "GIF", options);
    App app({gif.wstring()});
    ASSERT_TRUE(app.doc.is_playing);

    app.load_image(
        std::make_shared<Image>(Image::filled(Mode::RGBA, 5, 5, Pixel::of({1, 2, 3, 4}))));
    EXPECT_FALSE(app.doc.is_playing);
    EXPECT_TRUE(app.is_dirty());
    EXPECT_EQ(title(app), L"Memory Image - Velumo");
    EXPECT_EQ(status(app, 3), L"");
    EXPECT_EQ(status(app, 5), L"1 / 1");
    EXPECT_EQ(status(app, 4), L"RGBA");
    EXPECT_TRUE(menu_enabled(app, IDM_REMOVE_ALPHA));
    EXPECT_FALSE(menu_enabled(app, IDM_FRAME_NEXT));
}

// Picks the last item of the popup menu that the status bar's frame part opens.
void pick_last_menu_item(App& app) {
    winapp_test::ModalDriver driver([] {
        HWND menu = FindWindowW(L"#32768", nullptr);
        if (!menu || !IsWindowVisible(menu)) return false;
        PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        return true;
    });
    NMMOUSE click{};
    click.hdr.hwndFrom = app.statusbar->hwnd;
    click.hdr.code = static_cast<UINT>(NM_RCLICK);
    click.dwItemSpec = 5;
    app.send_message(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
}

TEST_F(AppTest, FramePartMenuSwitchesIconSizesAndFrames) {
    App app({(DATA / "ico" / "pil_png.ico").wstring()});
    ASSERT_TRUE(app.doc.img);
    pick_last_menu_item(app);  // "16 x 16"
    EXPECT_EQ(app.doc.img->width(), 16);
    EXPECT_EQ(status(app, 5), L"3 / 3");
    EXPECT_EQ(status(app, 2), L" 16 x 16 x 32 BPP");
    EXPECT_DOUBLE_EQ(app.canvas->zoom(), 1.0);

    app.load_file(DATA / "icns" / "mixed.icns");
    ASSERT_EQ(app.doc.img->format(), "ICNS");
    EXPECT_EQ(status(app, 5), L"1 / 3");
    EXPECT_EQ(app.doc.img->info_get("size_index")->as_int(), 0);
    pick_last_menu_item(app);  // "@1 x 16 x 16"
    EXPECT_EQ(app.doc.img->info_get("size_index")->as_int(), 2);
    EXPECT_EQ(app.doc.img->width(), 16);
    EXPECT_EQ(status(app, 5), L"3 / 3");

    app.load_file(DATA / "tiff" / "pil_pages.tif");
    pick_last_menu_item(app);  // frame 3
    EXPECT_EQ(app.doc.img->frame_index(), 2);
    EXPECT_EQ(status(app, 5), L"3 / 3");
}

TEST(DisplayBitmaps, BitmapAndBackAgain) {
    BG_COLOR = {68, 68, 68};
    Image img(Mode::RGBA, 3, 2);
    img.put_pixel(0, 0, Pixel::of({255, 0, 0, 255}));
    img.put_pixel(1, 0, Pixel::of({255, 0, 0, 0}));
    img.put_pixel(2, 1, Pixel::of({0, 0, 255, 255}));
    DisplayBitmap bitmap = image_to_hbitmap(img);
    ASSERT_NE(bitmap.get(), nullptr);
    EXPECT_EQ(bitmap.rows, RowOrder::top_down);
    BITMAP bm{};
    GetObjectW(bitmap.get(), sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    EXPECT_EQ(bm.bmBitsPixel, 24);
    Image back = hbitmap_to_image(bitmap.get());
    EXPECT_EQ(back.mode(), Mode::RGB);
    EXPECT_EQ(back.get_pixel(0, 0), Pixel::of({255, 0, 0}));
    EXPECT_EQ(back.get_pixel(1, 0), Pixel::of({68, 68, 68}));
    EXPECT_EQ(back.get_pixel(2, 1), Pixel::of({0, 0, 255}));
    EXPECT_EQ(core::CR_TO_RGB(4473924), (imaging::Rgb{68, 68, 68}));
    EXPECT_EQ(core::RGB_TO_CR(255, 0, 0), 255u);
}

TEST(DisplayBitmaps, TextUsesAMonospacedFont) {
    // Five more characters widen the image by five advances, the same for every letter.
    auto advance5 = [](const char* five) {
        std::string ten = std::string(five) + five;
        return text_to_image(ten).width() - text_to_image(five).width();
    };
    EXPECT_EQ(text_to_image("iiiii").mode(), Mode::L);
    EXPECT_GT(advance5("iiiii"), 0);
    EXPECT_EQ(advance5("iiiii"), advance5("WWWWW"));
    Image two = text_to_image("a\nb");
    EXPECT_GT(two.height(), text_to_image("a").height());
}

}  // namespace
