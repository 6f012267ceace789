// The main window as Windows users drive it: Ctrl+wheel zoom around the pointer, the other
// wheels, fit to window and the double-click toggle, the arrow keys, rotations with undo,
// the clipboard's PNG, DIBV5 and copied files, the end of the session, full screen from a
// maximised window, and the fitted window at the display's scale.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/platform/clipboard.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "core/constants.h"
#include "core/formats/clipboard_image.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/invert.h"
#include "temp_path.h"
#include "winapp/test_util.h"

namespace fs = std::filesystem;
using app_test::command;
using app_test::status;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

namespace {

// A picture whose every pixel differs from its neighbours, so that positions can be told.
Image gradient(int width, int height) {
    Image img(Mode::RGB, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.put_pixel(x, y,
                          Pixel::of({double(x % 256), double(y % 256), double((x + y) % 256)}));
    return img;
}

// The picture pixel (fractional) under a canvas client point.
struct PicturePoint {
    double x, y;
};
PicturePoint picture_point(const App& app, POINT client) {
    POINT view{0, 0};
    MapWindowPoints(app.canvas->static_->hwnd, app.canvas->hwnd, &view, 1);
    return {(client.x - view.x) / app.canvas->zoom(), (client.y - view.y) / app.canvas->zoom()};
}

// A canvas point `offset` into the part of the picture that is in view: the picture is
// centred, and at high scales narrower than the window, so a fixed canvas point may miss it.
POINT on_picture(const App& app, POINT offset) {
    POINT view{0, 0};
    MapWindowPoints(app.canvas->static_->hwnd, app.canvas->hwnd, &view, 1);
    return {std::max<LONG>(view.x, 0) + offset.x, std::max<LONG>(view.y, 0) + offset.y};
}

void wheel(App& app, UINT message, int delta, WORD keys, POINT client) {
    POINT screen = client;
    ClientToScreen(app.canvas->hwnd, &screen);
    app.send_message(message, MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta))),
                     MAKELPARAM(screen.x, screen.y));
}

bool menu_checked(const App& app, int id) {
    return (GetMenuState(app.hmenu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
}

class WindowBehaviour : public app_test::DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(dir, ec);
        DocumentTest::TearDown();
    }
    fs::path write_png(const std::string& name, const Image& img) {
        const fs::path path = dir / name;
        imaging::save_file(img, path, "PNG");
        return path;
    }
    fs::path dir = velumo_test::temp_path("velumo_window_test");
};

TEST_F(WindowBehaviour, CtrlWheelZoomsAroundThePointer) {
    App app({});
    open(app, std::make_shared<Image>(gradient(1600, 1200)));
    const double fitted = app.canvas->zoom();
    ASSERT_LT(fitted, 1.0);
    const std::wstring zoom_text = status(app, core::STATUSBAR_PART_ZOOM);
    struct Step {
        int delta;
        POINT at;
    };
    // In at a point off the centre, on a bit more, fractions of a notch, then out again.
    const Step steps[] = {
        {120, {60, 40}}, {240, {200, 150}}, {30, {31, 77}}, {30, {31, 77}}, {-120, {150, 90}}};
    for (const Step& s : steps) {
        const double before_zoom = app.canvas->zoom();
        const POINT at = on_picture(app, s.at);
        const PicturePoint before = picture_point(app, at);
        wheel(app, WM_MOUSEWHEEL, s.delta, MK_CONTROL, at);
        EXPECT_NEAR(app.canvas->zoom(), before_zoom * std::pow(1.2, s.delta / 120.0), 1e-9);
        const PicturePoint after = picture_point(app, at);
        // Within a screen pixel of where it was.
        EXPECT_NEAR(after.x * app.canvas->zoom(), before.x * app.canvas->zoom(), 1.0) << s.delta;
        EXPECT_NEAR(after.y * app.canvas->zoom(), before.y * app.canvas->zoom(), 1.0) << s.delta;
    }
    EXPECT_NE(status(app, core::STATUSBAR_PART_ZOOM), zoom_text);
    // A touchpad pinch is Ctrl+wheel too: the plain wheel with the Zoom choice does the same.
    command(app, IDM_WHEEL_ZOOM);
    EXPECT_TRUE(menu_checked(app, IDM_WHEEL_ZOOM));
    EXPECT_FALSE(menu_checked(app, IDM_WHEEL_SCROLL));
    const double z = app.canvas->zoom();
    wheel(app, WM_MOUSEWHEEL, 120, 0, {100, 100});
    EXPECT_NEAR(app.canvas->zoom(), z * 1.2, 1e-9);
}

TEST_F(WindowBehaviour, WheelScrollsUpDownAndSideways) {
    App app({});
    open(app, std::make_shared<Image>(gradient(1600, 1200)));
    command(app, IDM_ORIGINAL_SIZE);
    ASSERT_GT(app.canvas->scroll_max_x_px(), 0);
    ASSERT_GT(app.canvas->scroll_max_y_px(), 0);
    app.canvas->hscroll_to(0);
    app.canvas->vscroll_to(0);
    const double x0 = app.canvas->scroll_x(), y0 = app.canvas->scroll_y();
    // The plain wheel toward the user scrolls down, by default; a half notch waits for the next.
    EXPECT_TRUE(menu_checked(app, IDM_WHEEL_SCROLL));
    wheel(app, WM_MOUSEWHEEL, -60, 0, {10, 10});
    EXPECT_EQ(app.canvas->scroll_y(), y0);
    wheel(app, WM_MOUSEWHEEL, -60, 0, {10, 10});
    EXPECT_GT(app.canvas->scroll_y(), y0);
    EXPECT_EQ(app.canvas->scroll_x(), x0);
    EXPECT_DOUBLE_EQ(app.canvas->zoom(), 1.0);
    // Shift+wheel toward the user goes right; the horizontal wheel tilted left goes back.
    wheel(app, WM_MOUSEWHEEL, -120, MK_SHIFT, {10, 10});
    const double right = app.canvas->scroll_x();
    EXPECT_GT(right, x0);
    wheel(app, WM_MOUSEHWHEEL, -120, 0, {10, 10});
    EXPECT_LT(app.canvas->scroll_x(), right);
    wheel(app, WM_MOUSEHWHEEL, 240, 0, {10, 10});
    EXPECT_GT(app.canvas->scroll_x(), right);
}

TEST_F(WindowBehaviour, FitToWindowAndTheDoubleClickToggle) {
    App app({});
    open(app, std::make_shared<Image>(gradient(1600, 1200)));
    const double fitted = app.canvas->zoom();
    EXPECT_TRUE(app_test::menu_enabled(app, IDM_ZOOM_FIT));
    command(app, IDM_ZOOM_IN);
    command(app, IDM_ZOOM_IN);
    command(app, IDM_ZOOM_FIT);
    EXPECT_NEAR(app.canvas->zoom(), fitted, 1e-9);
    EXPECT_EQ(app.canvas->scroll_max_x_px(), 0);
    EXPECT_EQ(app.canvas->scroll_max_y_px(), 0);
    // The Fit key: numeric keypad "/".
    ACCEL accels[128];
    const int n = CopyAcceleratorTableW(app.haccel.get(), accels, 128);
    bool fit_key = false;
    for (int i = 0; i < n; ++i)
        fit_key |= accels[i].cmd == IDM_ZOOM_FIT && accels[i].key == VK_DIVIDE;
    EXPECT_TRUE(fit_key);

    // A double-click on the picture: 100 % with the clicked point kept, then fitted again.
    const POINT at = on_picture(app, {120, 90});
    const PicturePoint before = picture_point(app, at);
    POINT in_view = at;
    MapWindowPoints(app.canvas->hwnd, app.canvas->static_->hwnd, &in_view, 1);
    app.canvas->static_->send_message(WM_LBUTTONDBLCLK, MK_LBUTTON,
                                      MAKELPARAM(in_view.x, in_view.y));
    EXPECT_DOUBLE_EQ(app.canvas->zoom(), 1.0);
    EXPECT_EQ(status(app, core::STATUSBAR_PART_ZOOM), L"100 %");
    const PicturePoint after = picture_point(app, at);
    EXPECT_NEAR(after.x, before.x, 1.0);
    EXPECT_NEAR(after.y, before.y, 1.0);
    in_view = at;
    MapWindowPoints(app.canvas->hwnd, app.canvas->static_->hwnd, &in_view, 1);
    app.canvas->static_->send_message(WM_LBUTTONDBLCLK, MK_LBUTTON,
                                      MAKELPARAM(in_view.x, in_view.y));
    EXPECT_NEAR(app.canvas->zoom(), fitted, 1e-9);
    // The view's classes take double-clicks.
    EXPECT_TRUE(GetClassLongPtrW(app.canvas->static_->hwnd, GCL_STYLE) & CS_DBLCLKS);
}

TEST_F(WindowBehaviour, RotateLeftAnd180WithUndo) {
    App app({});
    Image img(Mode::RGB, 3, 2);
    img.put_pixel(0, 0, Pixel::of({255, 0, 0}));
    img.put_pixel(2, 0, Pixel::of({0, 255, 0}));
    img.put_pixel(0, 1, Pixel::of({0, 0, 255}));
    auto original = std::make_shared<Image>(std::move(img));
    open(app, original);
    EXPECT_TRUE(app_test::menu_enabled(app, IDM_ROTATE_LEFT));
    EXPECT_TRUE(app_test::menu_enabled(app, IDM_ROTATE_180));
    wchar_t text[64] = {};
    GetMenuStringW(app.hmenu, IDM_ROTATE_180, text, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(text), L"Rotate 1&80\u00B0");

    command(app, IDM_ROTATE_LEFT);
    ASSERT_EQ(app.doc.img->width(), 2);
    ASSERT_EQ(app.doc.img->height(), 3);
    // Counter-clockwise: the top-right corner comes to the top left.
    EXPECT_EQ(app.doc.img->get_pixel(0, 0), Pixel::of({0, 255, 0}));
    EXPECT_EQ(app.doc.img->get_pixel(0, 2), Pixel::of({255, 0, 0}));
    EXPECT_DOUBLE_EQ(app.canvas->zoom(), 1.0);
    command(app, IDM_UNDO);
    EXPECT_EQ(app.doc.img->width(), 3);
    EXPECT_EQ(app.doc.img->get_pixel(2, 0), Pixel::of({0, 255, 0}));

    command(app, IDM_ROTATE_180);
    EXPECT_EQ(app.doc.img->width(), 3);
    EXPECT_EQ(app.doc.img->get_pixel(2, 1), Pixel::of({255, 0, 0}));
    EXPECT_EQ(app.doc.img->get_pixel(0, 1), Pixel::of({0, 255, 0}));
    EXPECT_EQ(app.doc.img->get_pixel(2, 0), Pixel::of({0, 0, 255}));
    EXPECT_TRUE(app.is_dirty());
    command(app, IDM_UNDO);
    EXPECT_EQ(app.doc.img->get_pixel(0, 0), Pixel::of({255, 0, 0}));
    command(app, IDM_REDO);
    EXPECT_EQ(app.doc.img->get_pixel(2, 1), Pixel::of({255, 0, 0}));
}

TEST_F(WindowBehaviour, ArrowKeysScrollAZoomedPictureAndStepAFittedOne) {
    const fs::path first = write_png("a.png", gradient(300, 200));
    const fs::path second = write_png("b.png", gradient(200, 300));
    App app({first.wstring()});
    ASSERT_EQ(app.doc.filename, first);
    // Zoomed in past the view: the arrows scroll, a line or with Ctrl a page.
    for (int i = 0; i < 8; ++i)
        command(app, IDM_ZOOM_IN);
    ASSERT_GT(app.canvas->scroll_max_x_px(), 0);
    app.canvas->hscroll_to(0);
    app.canvas->vscroll_to(0);
    const int x0 = app.canvas->state().scroll_offset_px(core::Axis::Horizontal);
    command(app, IDM_KEY_RIGHT);
    const int x1 = app.canvas->state().scroll_offset_px(core::Axis::Horizontal);
    EXPECT_EQ(x1 - x0, core::SCROLL_LINE_PX);
    command(app, IDM_KEY_PAGE_RIGHT);
    EXPECT_EQ(app.canvas->state().scroll_offset_px(core::Axis::Horizontal) - x1,
              core::SCROLL_PAGE_PX);
    const int y0 = app.canvas->state().scroll_offset_px(core::Axis::Vertical);
    command(app, IDM_KEY_DOWN);
    EXPECT_EQ(app.canvas->state().scroll_offset_px(core::Axis::Vertical) - y0,
              core::SCROLL_LINE_PX);
    command(app, IDM_KEY_UP);
    EXPECT_EQ(app.canvas->state().scroll_offset_px(core::Axis::Vertical), y0);
    EXPECT_EQ(app.doc.filename, first);
    // Fitted: Right is the next picture of the folder, Left the previous.
    command(app, IDM_ZOOM_FIT);
    ASSERT_EQ(app.canvas->scroll_max_x_px(), 0);
    winapp_test::pump(5000, [&] { return app_test::menu_enabled(app, IDM_NEXT_IMAGE); });
    command(app, IDM_KEY_RIGHT);
    EXPECT_EQ(app.doc.filename, second);
    command(app, IDM_KEY_LEFT);
    EXPECT_EQ(app.doc.filename, first);
}

TEST_F(WindowBehaviour, NextImageWheelStepsThroughTheFolder) {
    const fs::path first = write_png("a.png", gradient(30, 20));
    const fs::path second = write_png("b.png", gradient(20, 30));
    App app({first.wstring()});
    command(app, IDM_WHEEL_NEXT_IMAGE);
    winapp_test::pump(5000, [&] { return app_test::menu_enabled(app, IDM_NEXT_IMAGE); });
    wheel(app, WM_MOUSEWHEEL, -120, 0, {5, 5});
    EXPECT_EQ(app.doc.filename, second);
    wheel(app, WM_MOUSEWHEEL, 120, 0, {5, 5});
    EXPECT_EQ(app.doc.filename, first);
}

// The clipboard as a browser fills it: "PNG" with alpha (and a bitmap without it).
TEST_F(WindowBehaviour, PastedPngKeepsItsAlphaAndCopyGivesItBack) {
    App app({});
    Image rgba(Mode::RGBA, 4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            rgba.put_pixel(x, y,
                           Pixel::of({double(60 * x), double(80 * y), 200, double(x * 80 + y)}));
    const imaging::Bytes png = imaging::save_memory(rgba, "PNG");
    ASSERT_TRUE(OpenClipboard(app.hwnd));
    EmptyClipboard();
    ASSERT_TRUE(set_clipboard_bytes(png_clipboard_format(), png));
    HBITMAP opaque = CreateBitmap(4, 3, 1, 32, nullptr);
    SetClipboardData(CF_BITMAP, opaque);
    CloseClipboard();

    command(app, IDM_PASTE);
    ASSERT_TRUE(app.doc.img);
    ASSERT_EQ(app.doc.img->mode(), Mode::RGBA);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(app.doc.img->get_pixel(x, y), rgba.get_pixel(x, y)) << x << "," << y;

    // Copy offers the transparency as "PNG" and as a DIBV5 beside the bitmap.
    ASSERT_TRUE(OpenClipboard(app.hwnd));
    EmptyClipboard();
    CloseClipboard();
    command(app, IDM_COPY);
    ASSERT_TRUE(OpenClipboard(app.hwnd));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    std::optional<imaging::Bytes> copied_png = clipboard_bytes(png_clipboard_format());
    std::optional<imaging::Bytes> copied_dib = clipboard_bytes(CF_DIBV5);
    CloseClipboard();
    ASSERT_TRUE(copied_png && copied_dib);
    const Image from_png = imaging::open_memory(std::span<const uint8_t>(*copied_png));
    const Image from_dib = core::image_from_dib(*copied_dib);
    for (const Image* back : {&from_png, &from_dib}) {
        ASSERT_EQ(back->mode(), Mode::RGBA);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(back->get_pixel(x, y), rgba.get_pixel(x, y)) << x << "," << y;
    }
}

TEST_F(WindowBehaviour, PastedDibv5KeepsAlphaAndACopiedFileOpens) {
    App app({});
    Image rgba = Image::filled(Mode::RGBA, 2, 2, Pixel::of({10, 20, 30, 99}));
    ASSERT_TRUE(OpenClipboard(app.hwnd));
    EmptyClipboard();
    ASSERT_TRUE(set_clipboard_bytes(CF_DIBV5, core::dibv5_from_image(rgba)));
    CloseClipboard();
    command(app, IDM_PASTE);
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->mode(), Mode::RGBA);
    EXPECT_EQ(app.doc.img->get_pixel(1, 1), Pixel::of({10, 20, 30, 99}));

    // Explorer's Copy of a file: CF_HDROP with a DROPFILES block.
    const fs::path file = write_png("copied.png", gradient(7, 5));
    const std::wstring name = file.wstring();
    std::vector<uint8_t> block(sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t), 0);
    auto* drop = reinterpret_cast<DROPFILES*>(block.data());
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(block.data() + sizeof(DROPFILES), name.c_str(), name.size() * sizeof(wchar_t));
    ASSERT_TRUE(OpenClipboard(app.hwnd));
    EmptyClipboard();
    ASSERT_TRUE(set_clipboard_bytes(CF_HDROP, block));
    CloseClipboard();
    app.doc.edit(std::make_shared<Image>(app.doc.img->copy()));  // no prompt: ask_save is off
    command(app, IDM_PASTE);
    EXPECT_EQ(app.doc.filename, file);
    EXPECT_EQ(app.doc.img->width(), 7);
}

TEST_F(WindowBehaviour, EndOfSessionAsksAboutChangesAndWritesTheSettings) {
    App app({});
    open(app, std::make_shared<Image>(gradient(20, 10)));
    command(app, IDM_ASK_SAVE);
    app.doc.edit(std::make_shared<Image>(imaging::invert(*app.doc.img)));
    std::wstring asked;
    auto answer = [&asked](int button) {
        return [&asked, button] {
            HWND box = winapp_test::find_thread_dialog();
            if (!box) return false;
            wchar_t text[64] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 64);
            asked = text;
            PostMessageW(box, WM_COMMAND, button, 0);
            return true;
        };
    };
    {
        winapp_test::ModalDriver cancel(answer(IDCANCEL));
        EXPECT_EQ(app.send_message(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    }
    EXPECT_EQ(asked, L"Save changes?");
    EXPECT_TRUE(IsWindow(app.hwnd));
    {
        winapp_test::ModalDriver no(answer(IDNO));
        EXPECT_EQ(app.send_message(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    }
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyW(HKEY_CURRENT_USER, L"Software\\Velumo", &key), ERROR_SUCCESS);
    app.send_message(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, L"Software\\Velumo", &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(WindowBehaviour, FullScreenFromMaximisedGivesAMaximisedWindowBack) {
    App app({});
    open(app, std::make_shared<Image>(gradient(200, 100)));
    ShowWindow(app.hwnd, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(app.hwnd));
    const RECT maximised = app.get_window_rect();
    command(app, IDM_FULLSCREEN);
    EXPECT_EQ(GetWindowLongPtrW(app.hwnd, GWL_STYLE) & WS_CAPTION, 0);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(app.hwnd, MONITOR_DEFAULTTONEAREST), &info);
    const RECT full = app.get_window_rect();
    EXPECT_EQ(full.right - full.left, info.rcMonitor.right - info.rcMonitor.left);
    EXPECT_EQ(full.bottom - full.top, info.rcMonitor.bottom - info.rcMonitor.top);
    command(app, IDM_FULLSCREEN);
    EXPECT_TRUE(IsZoomed(app.hwnd));
    EXPECT_NE(GetWindowLongPtrW(app.hwnd, GWL_STYLE) & WS_CAPTION, 0);
    const RECT back = app.get_window_rect();
    EXPECT_EQ(back.right - back.left, maximised.right - maximised.left);
    EXPECT_EQ(back.bottom - back.top, maximised.bottom - maximised.top);
}

TEST_F(WindowBehaviour, MaximisedAndTheWheelChoiceAreRemembered) {
    {
        App app({});
        command(app, IDM_WHEEL_NEXT_IMAGE);
        SetWindowPos(app.hwnd, nullptr, 40, 50, 600, 450, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(app.hwnd, SW_MAXIMIZE);
        PostMessageW(app.hwnd, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
        EXPECT_EQ(app.run(), 0);
    }
    App again({});
    EXPECT_TRUE(IsZoomed(again.hwnd));
    EXPECT_TRUE(menu_checked(again, IDM_WHEEL_NEXT_IMAGE));
    ShowWindow(again.hwnd, SW_RESTORE);
    const RECT rc = again.get_window_rect();
    EXPECT_EQ(rc.right - rc.left, 600);
    EXPECT_EQ(rc.bottom - rc.top, 450);
}

// At any display scale (run under Wine with LogPixels 96, 144 and 192) a fitted picture fills
// the canvas exactly: the window's frame, menu, toolbar and status bar are allowed for at
// their real sizes, so no scroll bar shows.
TEST_F(WindowBehaviour, FittedPictureShowsWithoutScrollBarsAtTheDisplayScale) {
    const fs::path path = write_png("fitted.png", gradient(500, 300));
    App app({path.wstring()});
    ASSERT_TRUE(app.doc.img);
    EXPECT_DOUBLE_EQ(app.canvas->zoom(), 1.0);
    const LONG_PTR style = GetWindowLongPtrW(app.canvas->hwnd, GWL_STYLE);
    EXPECT_EQ(style & (WS_HSCROLL | WS_VSCROLL), 0) << "dpi " << app.window_dpi();
    const RECT canvas = app.canvas->get_window_rect();
    // As wide as the picture, or wider where the menu bar needs the room (high scales).
    EXPECT_GE(canvas.right - canvas.left, 500) << "dpi " << app.window_dpi();
    EXPECT_EQ(canvas.bottom - canvas.top, 300) << "dpi " << app.window_dpi();
    // A large one is shrunk into the work area of the window's monitor, again without bars.
    app.load_file(write_png("large.png", gradient(4000, 3000)));
    EXPECT_LT(app.canvas->zoom(), 1.0);
    EXPECT_EQ(GetWindowLongPtrW(app.canvas->hwnd, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
    const RECT window = app.get_window_rect();
    const core::Rect area = app.work_area();
    EXPECT_LE(window.bottom, area.bottom());
    EXPECT_LE(window.right, area.right());
}

TEST_F(WindowBehaviour, OpenDialogListsAllFilesRawAndText) {
    App app({});
    const std::wstring& f = app.filter_open;
    EXPECT_NE(f.find(std::wstring(L"All files (*.*)\0*.*\0", 20)), std::wstring::npos);
    EXPECT_NE(f.find(L"Raw pixel data (*.raw)"), std::wstring::npos);
    EXPECT_NE(f.find(L"Text files (*.txt)"), std::wstring::npos);
}

// A move to a monitor of another scale: the suggested rectangle is taken and the toolbar, the
// canvas and the status bar are laid out again, one below the other.
TEST_F(WindowBehaviour, ScaleChangeTakesTheSuggestedRectangleAndLaysOutAgain) {
    App app({});
    open(app, std::make_shared<Image>(gradient(300, 200)));
    command(app, IDM_DARK);
    RECT suggested{30, 40, 30 + 700, 40 + 520};
    const int dpi = app.window_dpi();
    app.send_message(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    const RECT rc = app.get_window_rect();
    EXPECT_EQ(rc.left, 30);
    EXPECT_EQ(rc.top, 40);
    EXPECT_EQ(rc.right - rc.left, 700);
    EXPECT_EQ(rc.bottom - rc.top, 520);
    EXPECT_TRUE(IsWindowVisible(app.toolbar_main->hwnd));
    EXPECT_TRUE(app.toolbar_main->is_dark);
    EXPECT_EQ(app.canvas->get_window_rect().top, app.toolbar_main->get_window_rect().bottom);
    EXPECT_EQ(app.canvas->get_window_rect().bottom, app.statusbar->get_window_rect().top);
    // The toolbar made again still routes its commands and knows the document's state.
    EXPECT_NE(app.toolbar_main->send_message(TB_ISBUTTONENABLED, IDM_ZOOM_IN, 0), 0);
    app.send_message(WM_COMMAND, MAKEWPARAM(IDM_ZOOM_IN, BN_CLICKED),
                     reinterpret_cast<LPARAM>(app.toolbar_main->hwnd));
    EXPECT_DOUBLE_EQ(app.canvas->zoom(), 1.2);
}

}  // namespace
