// The Edit menu, the one-click Image and Filter commands and the photo effects as a user
// drives them: WM_COMMAND on the main window, the document, history, canvas, status bar and
// clipboard that follow.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "app/view/selection.h"
#include "imaging/ops/convert.h"
#include "winapp/test_util.h"

namespace {

using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

void delete_settings() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
}

using app_test::command;
using app_test::menu_enabled;
using app_test::status;
std::vector<uint8_t> bytes_of(const Image& img) {
    return {img.data(), img.data() + img.byte_size()};
}

// A picture whose bands all vary, in `mode`.
std::shared_ptr<Image> picture(Mode mode, int width = 40, int height = 30) {
    Image rgba(Mode::RGBA, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.put_pixel(x, y,
                           Pixel::of({(7.0 * x) * 255 / (7 * width), 255.0 - (5 * y) % 256,
                                      ((x * y) % 256) * 1.0, 128.0 + (x % 2) * 100}));
    if (mode == Mode::RGBA) return std::make_shared<Image>(std::move(rgba));
    imaging::ConvertOptions o;
    o.dither = imaging::Dither::None;
    if (mode == Mode::P || mode == Mode::PA) o.palette_kind = imaging::PaletteKind::Adaptive;
    return std::make_shared<Image>(imaging::convert(rgba, mode, o));
}

// The size of the bitmap on the clipboard, and its pixels.
std::optional<Image> clipboard_bitmap(HWND owner) {
    if (!OpenClipboard(owner)) return std::nullopt;
    std::optional<Image> img;
    if (auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)))
        img = hbitmap_to_image(bitmap);
    CloseClipboard();
    return img;
}

void put_on_clipboard(HWND owner, const Image* img, const wchar_t* text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    if (img) SetClipboardData(CF_BITMAP, image_to_hbitmap(*img).handle.release());
    if (text) {
        const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(mem), text, bytes);
        GlobalUnlock(mem);
        SetClipboardData(CF_UNICODETEXT, mem);
    }
    CloseClipboard();
}

class AppEditTest : public ::testing::Test {
  protected:
    void SetUp() override { delete_settings(); }
    void TearDown() override { delete_settings(); }
};

}  // namespace

TEST_F(AppEditTest, CommandsGiveTheModeAndSizeAndUndoRestoresThePixels) {
    struct Case {
        Mode mode;
        int command;
        Mode result;
        bool turned;  // width and height swap
    } cases[] = {
        {Mode::RGBA, IDM_CONVERT_GRAYSCALE, Mode::LA, false},
        {Mode::PA, IDM_CONVERT_GRAYSCALE, Mode::L, false},
        {Mode::P, IDM_CONVERT_RGB, Mode::RGB, false},
        {Mode::RGBA, IDM_EXTRACT_ALPHA, Mode::L, false},
        {Mode::PA, IDM_REMOVE_ALPHA, Mode::P, false},
        {Mode::CMYK, IDM_INVERT, Mode::CMYK, false},
        {Mode::PA, IDM_FILTER_EMBOSS, Mode::PA, false},
        {Mode::LA, IDM_FILTER_EQUALIZE, Mode::LA, false},
        {Mode::L, IDM_AUTO_CONTRAST, Mode::L, false},
        {Mode::P, IDM_EFFECT_SEPIA, Mode::RGB, false},
        {Mode::LA, IDM_EFFECT_LOMOGRAPH, Mode::RGBA, false},
        {Mode::P, IDM_EFFECT_POINTILIZE, Mode::P, false},
        {Mode::One, IDM_ROTATE_RIGHT, Mode::One, true},
        {Mode::RGB, IDM_FLIP_HORIZONTAL, Mode::RGB, false},
    };
    App app({});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << imaging::mode_name(c.mode) << " command " << c.command);
        std::shared_ptr<Image> original = picture(c.mode);
        const std::vector<uint8_t> original_bytes = bytes_of(*original);
        app.load_image(original);
        ASSERT_EQ(app.doc.img, original);
        command(app, c.command);
        ASSERT_NE(app.doc.img, original);
        EXPECT_EQ(app.doc.img->mode(), c.result);
        EXPECT_EQ(app.doc.img->width(), c.turned ? 30 : 40);
        EXPECT_EQ(status(app, 4), std::wstring(imaging::mode_name(c.result).begin(),
                                               imaging::mode_name(c.result).end()));
        EXPECT_EQ(status(app, 2).substr(0, 9), c.turned ? L" 30 x 40 " : L" 40 x 30 ");
        EXPECT_TRUE(menu_enabled(app, IDM_UNDO));
        // Only alpha documents offer the alpha commands.
        EXPECT_EQ(menu_enabled(app, IDM_REMOVE_ALPHA), imaging::mode_info(c.result).has_alpha);

        command(app, IDM_UNDO);
        EXPECT_EQ(app.doc.img, original);
        EXPECT_EQ(bytes_of(*app.doc.img), original_bytes);  // the history's image untouched
        EXPECT_EQ(status(app, 4), std::wstring(imaging::mode_name(c.mode).begin(),
                                               imaging::mode_name(c.mode).end()));
    }
}

TEST_F(AppEditTest, CommandsWithoutMeaningForTheModeLeaveTheHistoryAlone) {
    App app({});
    app.load_image(picture(Mode::One));
    for (int id : {IDM_AUTO_CONTRAST, IDM_FILTER_EQUALIZE, IDM_FILTER_BLUR}) {
        command(app, id);
        EXPECT_FALSE(menu_enabled(app, IDM_UNDO)) << id;
    }
    app.load_image(picture(Mode::RGB));
    command(app, IDM_CONVERT_RGB);
    EXPECT_FALSE(menu_enabled(app, IDM_UNDO));
    app.load_image(picture(Mode::L));
    command(app, IDM_CONVERT_GRAYSCALE);
    EXPECT_FALSE(menu_enabled(app, IDM_UNDO));
    EXPECT_EQ(status(app, 0), L"");
}

TEST_F(AppEditTest, RotateShowsTheImageAtOneHundredPercent) {
    App app({});
    app.load_image(
        std::make_shared<Image>(Image::filled(Mode::RGB, 4000, 3000, Pixel::of({90, 120, 150}))));
    ASSERT_LT(app.canvas->zoom(), 1.0);
    command(app, IDM_ROTATE_RIGHT);
    EXPECT_EQ(app.doc.img->width(), 3000);
    EXPECT_DOUBLE_EQ(app.canvas->zoom(), 1.0);
    EXPECT_EQ(status(app, 6), L"100 %");
    EXPECT_EQ(app.canvas->static_->img_width(), 3000);
    // The size text of a large picture fits its part of the status bar.
    int edges[7] = {};
    ASSERT_EQ(app.statusbar->send_message(SB_GETPARTS, 7, reinterpret_cast<LPARAM>(edges)), 7);
    EXPECT_GE(edges[2] - edges[1], app.statusbar->text_width(status(app, 2)));
}

TEST_F(AppEditTest, CropCutsTheSelectionAndUndoBringsTheWholeBack) {
    App app({});
    std::shared_ptr<Image> original = picture(Mode::RGB, 300, 200);
    app.load_image(original);
    ASSERT_DOUBLE_EQ(app.canvas->zoom(), 1.0);
    app.selection->set_rect({10, 20, 100, 50});
    app.selection->show();
    ASSERT_TRUE(menu_enabled(app, IDM_CROP));
    command(app, IDM_CROP);
    ASSERT_EQ(app.doc.img->width(), 100);
    EXPECT_EQ(app.doc.img->height(), 50);
    EXPECT_EQ(app.doc.img->get_pixel(0, 0), original->get_pixel(10, 20));
    EXPECT_FALSE(app.selection->visible);
    EXPECT_FALSE(menu_enabled(app, IDM_CROP));
    EXPECT_EQ(status(app, 2), L" 100 x 50 x 24 BPP");
    command(app, IDM_UNDO);
    EXPECT_EQ(app.doc.img, original);
    EXPECT_EQ(app.canvas->static_->img_width(), 300);
}

TEST_F(AppEditTest, CopyPutsTheShownPixelsOfTheRegionOnTheClipboard) {
    App app({});
    std::shared_ptr<Image> original = picture(Mode::RGB, 400, 300);
    app.load_image(original);
    command(app, IDM_COPY);
    std::optional<Image> whole = clipboard_bitmap(app.hwnd);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width(), 400);
    EXPECT_EQ(whole->height(), 300);
    EXPECT_EQ(bytes_of(*whole), bytes_of(*original));

    // At zoom 0.5 a selection of 101 x 51 view pixels at (11, 21) is 202 x 102 image pixels
    // at (22, 42).
    app.canvas->set_zoom(0.5);
    app.selection->set_rect({11, 21, 101, 51});
    app.selection->show();
    command(app, IDM_COPY);
    std::optional<Image> part = clipboard_bitmap(app.hwnd);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->width(), 202);
    EXPECT_EQ(part->height(), 102);
    EXPECT_EQ(part->get_pixel(0, 0), original->get_pixel(22, 42));
    EXPECT_EQ(part->get_pixel(201, 101), original->get_pixel(223, 143));

    // Transparent pixels are copied as shown, over the window colour.
    app.selection->show(SW_HIDE);
    app.load_image(
        std::make_shared<Image>(Image::filled(Mode::RGBA, 4, 4, Pixel::of({250, 0, 0, 0}))));
    command(app, IDM_COPY);
    std::optional<Image> shown = clipboard_bitmap(app.hwnd);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->get_pixel(1, 1),
              Pixel::of({double(BG_COLOR.r), double(BG_COLOR.g), double(BG_COLOR.b)}));
}

TEST_F(AppEditTest, CopyOfASelectionThinnerThanAPixelLeavesTheClipboardAlone) {
    App app({});
    app.load_image(picture(Mode::RGB, 40, 30));
    command(app, IDM_COPY);
    // At zoom 2 a selection one view pixel wide is half a pixel of the picture.
    app.canvas->set_zoom(2.0);
    app.selection->set_rect({10, 10, 1, 20});
    app.selection->show();
    command(app, IDM_COPY);
    std::optional<Image> kept = clipboard_bitmap(app.hwnd);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->width(), 40);
    // Emptying the clipboard deletes what it holds; the shared bitmap CreateBitmap gives for an
    // empty size must not be among it.
    ASSERT_TRUE(OpenClipboard(app.hwnd));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(GetObjectType(CreateBitmap(0, 1, 1, 32, nullptr)), static_cast<DWORD>(OBJ_BITMAP));
}

TEST_F(AppEditTest, PasteTakesTheBitmapBeforeTheText) {
    App app({});
    const Image bitmap = Image::filled(Mode::RGB, 13, 7, Pixel::of({1, 2, 3}));
    put_on_clipboard(app.hwnd, &bitmap, L"some text");
    command(app, IDM_PASTE);
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->mode(), Mode::RGB);
    EXPECT_EQ(app.doc.img->width(), 13);
    EXPECT_EQ(app.doc.img->get_pixel(12, 6), Pixel::of({1, 2, 3}));
    EXPECT_TRUE(app.is_dirty());
    EXPECT_TRUE(app.doc.filename.empty());

    // A selection on the former picture does not carry over to the pasted one.
    command(app, IDM_SELECT_ALL);
    ASSERT_TRUE(app.selection->visible);
    put_on_clipboard(app.hwnd, nullptr, L"pasted\r\ntext");
    command(app, IDM_PASTE);
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->mode(), Mode::L);
    EXPECT_GT(app.doc.img->height(), 20 + 2 * 10);  // two lines
    EXPECT_FALSE(app.selection->visible);
    EXPECT_FALSE(menu_enabled(app, IDM_CROP));

    // Nothing usable on the clipboard: the document stays.
    const imaging::ImagePtr before = app.doc.img;
    put_on_clipboard(app.hwnd, nullptr, nullptr);
    command(app, IDM_PASTE);
    EXPECT_EQ(app.doc.img, before);
}

TEST_F(AppEditTest, SelectAllAndClipboardCommandsServeAFocusedEditField) {
    App app({});
    app.load_image(picture(Mode::RGB, 120, 80));
    HWND edit = CreateWindowExW(0, L"EDIT", L"some text", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20,
                                app.hwnd, nullptr, nullptr, nullptr);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, 0);
    command(app, IDM_SELECT_ALL);
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 9u);
    EXPECT_FALSE(app.selection->visible);
    DestroyWindow(edit);

    SetFocus(app.hwnd);
    command(app, IDM_SELECT_ALL);
    EXPECT_TRUE(app.selection->visible);
    EXPECT_EQ(app.selection->get_rect(), (core::Rect{0, 0, 120, 80}));
    EXPECT_EQ(status(app, 1), L"0, 0  120 x 80");
}

// The main window after an effect on a large photo-sized picture, with a selection, kept open
// for 3 seconds when VELUMO_SCREENSHOT_DEMO is set, so that it can be looked at by eye.
TEST_F(AppEditTest, ScreenshotDemoEffectAndStatusBar) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the window";
    App app({});
    Image img(Mode::RGB, 3840, 2400);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            uint8_t* p = img.row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 255 / 3839);
            p[1] = static_cast<uint8_t>(y * 255 / 2399);
            p[2] = static_cast<uint8_t>(((x / 160 + y / 160) % 2) * 200 + 40);
        }
    app.load_image(std::make_shared<Image>(std::move(img)));
    command(app, IDM_EFFECT_POLAROID);
    app.selection->set_rect({40, 30, 120, 80});
    app.selection->show();
    const char* seconds = std::getenv("VELUMO_SCREENSHOT_SECONDS");
    winapp_test::pump(seconds ? static_cast<DWORD>(std::atoi(seconds) * 1000) : 3000);
}
