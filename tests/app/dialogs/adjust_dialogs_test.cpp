// The parametric filter and colour balance dialogs as a user drives them from the menu: the
// live value texts, what OK makes of the document and its history, and that Cancel changes
// nothing.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "core/adjust/param_filter.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "winapp/scoped.h"
#include "winapp/test_util.h"

namespace {

using dialog_test::click;
using dialog_test::on;
using dialog_test::Script;
using dialog_test::slide;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

using app_test::command;
using app_test::status;
using dialog_test::slider_position;

// A 40 x 30 'RGBA' picture: a colour gradient under a varying alpha.
imaging::ImagePtr rgba_picture() {
    Image rgb(Mode::RGB, 40, 30);
    Image alpha(Mode::L, 40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            rgb.put_pixel(x, y, Pixel::of({double(x * 6), double(y * 8), 100}));
            alpha.put_pixel(x, y, Pixel::of({double((x * 7 + y * 13) % 256)}));
        }
    return std::make_shared<Image>(imaging::put_alpha(rgb, alpha));
}

void expect_same_alpha(const Image& a, const Image& b) {
    const Image alpha_a = imaging::get_channel(a, "A");
    const Image alpha_b = imaging::get_channel(b, "A");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(alpha_a.get_pixel(x, y), alpha_b.get_pixel(x, y)) << x << "," << y;
}

using AdjustDialogsTest = app_test::DocumentTest;

// ---- parametric filters ----------------------------------------------------------------

TEST_F(AdjustDialogsTest, BrightnessPreviewsTheValueAndAppliesOnceKeepingAlpha) {
    App app({});
    open(app, rgba_picture());
    const imaging::ImagePtr before = app.doc.img;
    std::wstring start, moved;
    Script script({on(L"Brightness", [&](HWND d) {
        start = dialog_test::text(d, IDC_FILTER_EDIT);
        slide(d, IDC_FILTER_SLIDER, 750);
        moved = dialog_test::text(d, IDC_FILTER_EDIT);
        click(d, IDOK);
    })});
    command(app, IDM_FILTER_PARAM_BRIGHTNESS);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(start, L"0");
    EXPECT_EQ(moved, L"0.50");
    ASSERT_EQ(app.doc.img->mode(), Mode::RGBA);
    EXPECT_EQ(app.doc.undo_stack.size(), 2u);
    // Offset 127.5 on every colour sample, rounded; alpha bit for bit.
    EXPECT_EQ(app.doc.img->get_pixel(1, 1), Pixel::of({134, 136, 228, 20}));
    expect_same_alpha(*app.doc.img, *before);
}

TEST_F(AdjustDialogsTest, FilterCancelAndResetChangeNothing) {
    App app({});
    auto p = std::make_shared<Image>(imaging::convert(*rgba_picture(), Mode::P));
    open(app, p);
    int pos_after_reset = -1;
    std::wstring text_after_reset;
    Script script({on(L"Posterize", [&](HWND d) {
        slide(d, IDC_FILTER_SLIDER, 900);
        click(d, IDC_BTN_RESET);
        pos_after_reset = slider_position(d, IDC_FILTER_SLIDER);
        text_after_reset = dialog_test::text(d, IDC_FILTER_EDIT);
        slide(d, IDC_FILTER_SLIDER, 300);
        click(d, IDCANCEL);
    })});
    command(app, IDM_FILTER_PARAM_POSTERIZE);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(pos_after_reset, 0);
    EXPECT_EQ(text_after_reset, L"8");
    expect_unchanged(app, p);
}

TEST_F(AdjustDialogsTest, FilterOkAtTheDefaultPushesNothing) {
    App app({});
    auto l = std::make_shared<Image>(imaging::convert(*rgba_picture(), Mode::L));
    open(app, l);
    Script script({on(L"Gaussian Blur", [&](HWND d) {
        slide(d, IDC_FILTER_SLIDER, 400);
        slide(d, IDC_FILTER_SLIDER, 0);
        click(d, IDOK);
    })});
    command(app, IDM_FILTER_PARAM_GAUSSIAN_BLUR);
    ASSERT_TRUE(script.finished());
    expect_unchanged(app, l);
}

TEST_F(AdjustDialogsTest, GammaArrowKeyStepsAndABilevelImageBecomesPalette) {
    App app({});
    open(app, std::make_shared<Image>(
                  imaging::convert(imaging::convert(*rgba_picture(), Mode::L), Mode::One)));
    std::wstring start, stepped;
    Script script({on(L"Gamma Correction", [&](HWND d) {
        start = dialog_test::text(d, IDC_FILTER_EDIT);
        dialog_test::press(d, IDC_FILTER_SLIDER, VK_RIGHT);
        stepped = dialog_test::text(d, IDC_FILTER_EDIT);
        click(d, IDOK);
    })});
    command(app, IDM_FILTER_PARAM_GAMMA);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(start, L"1.00");
    EXPECT_EQ(stepped, L"1.01");
    ASSERT_EQ(app.doc.img->mode(), Mode::P);
    EXPECT_EQ(app.doc.img->palette().size(), 2);
    EXPECT_EQ(app.doc.undo_stack.size(), 2u);
    EXPECT_EQ(status(app, 4), L"P");
}

// The screen point a quarter of the way along a slider's channel, which starts and ends 10
// pixels inside its window.
POINT quarter_of_channel(HWND slider) {
    RECT rc{};
    GetWindowRect(slider, &rc);
    return {rc.left + 10 + (rc.right - rc.left - 20) / 4, (rc.top + rc.bottom) / 2};
}

// A left click on a control at a screen point, as the control receives one: the pointer
// there and the left button down in this thread's key state while the button messages are
// handled. (Input through the system's queue would go to whichever window is under the
// shared pointer when tests run side by side.)
void left_click_at(HWND control, POINT at) {
    SetCursorPos(at.x, at.y);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    const BYTE before = keys[VK_LBUTTON];
    POINT client = at;
    ScreenToClient(control, &client);
    const LPARAM where = MAKELPARAM(client.x, client.y);
    keys[VK_LBUTTON] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, where);
    keys[VK_LBUTTON] = before;
    SetKeyboardState(keys);
    SendMessageW(control, WM_LBUTTONUP, 0, where);
}

TEST_F(AdjustDialogsTest, AClickInTheChannelJumpsToThePointUnderTheMouse) {
    App app({});
    auto rgb = std::make_shared<Image>(imaging::convert(*rgba_picture(), Mode::RGB));
    open(app, rgb);
    int pos = -1;
    std::wstring text;
    Script script({on(L"Solarize", [&](HWND d) {
        HWND slider = GetDlgItem(d, IDC_FILTER_SLIDER);
        left_click_at(slider, quarter_of_channel(slider));
        pos = slider_position(d, IDC_FILTER_SLIDER);
        text = dialog_test::text(d, IDC_FILTER_EDIT);
        click(d, IDCANCEL);
    })});
    command(app, IDM_FILTER_PARAM_SOLARIZE);
    ASSERT_TRUE(script.finished());
    EXPECT_NEAR(pos, 250, 5);
    EXPECT_EQ(text, std::to_wstring(255 - core::solarize_threshold(core::filter_factor(pos))));
    expect_unchanged(app, rgb);
}

TEST_F(AdjustDialogsTest, PageKeysMoveTheSliderByAPageWhereverThePointerIs) {
    App app({});
    auto rgb = std::make_shared<Image>(imaging::convert(*rgba_picture(), Mode::RGB));
    open(app, rgb);
    struct Seen {
        int pos;
        std::wstring text;
    };
    std::vector<Seen> filter, balance;
    auto press_pages = [](HWND d, int slider_id, int edit_id, std::vector<Seen>& seen) {
        HWND slider = GetDlgItem(d, slider_id);
        // The pointer over the channel, far from where the keys take the thumb.
        const POINT at = quarter_of_channel(slider);
        SetCursorPos(at.x, at.y);
        for (UINT key : {VK_NEXT, VK_NEXT, VK_PRIOR}) {
            dialog_test::press(d, slider_id, key);
            seen.push_back({slider_position(d, slider_id), dialog_test::text(d, edit_id)});
        }
    };
    Script script({on(L"Contrast",
                      [&](HWND d) {
                          press_pages(d, IDC_FILTER_SLIDER, IDC_FILTER_EDIT, filter);
                          click(d, IDCANCEL);
                      }),
                   on(L"Color Balance", [&](HWND d) {
                       press_pages(d, IDC_SLIDER_R, IDC_EDIT_R, balance);
                       click(d, IDCANCEL);
                   })});
    command(app, IDM_FILTER_PARAM_CONTRAST);
    command(app, IDM_COLOR_BALANCE);
    ASSERT_TRUE(script.finished());
    // Pages of 50 from the middle of 0..1000, and of 10 from the middle of 0..200.
    ASSERT_EQ(filter.size(), 3u);
    EXPECT_EQ(filter[0].pos, 550);
    EXPECT_EQ(filter[0].text, L"0.10");
    EXPECT_EQ(filter[1].pos, 600);
    EXPECT_EQ(filter[2].pos, 550);
    ASSERT_EQ(balance.size(), 3u);
    EXPECT_EQ(balance[0].pos, 110);
    EXPECT_EQ(balance[0].text, L"10");
    EXPECT_EQ(balance[1].pos, 120);
    EXPECT_EQ(balance[2].pos, 110);
    expect_unchanged(app, rgb);
}

// The preview canvas's bitmap view inside a filter dialog.
HWND preview_view(HWND dialog) {
    HWND canvas = FindWindowExW(dialog, nullptr, L"Canvas", nullptr);
    return canvas ? FindWindowExW(canvas, nullptr, L"MyStatic", nullptr) : nullptr;
}

TEST_F(AdjustDialogsTest, BlurPreviewGrowsWithTheDialogToShowWhatOkGives) {
    App app({});
    // Squares of 8 pixels: every edge shows how far the blur reaches.
    Image squares(Mode::RGB, 480, 320);
    for (int y = 0; y < squares.height(); ++y)
        for (int x = 0; x < squares.width(); ++x)
            squares.put_pixel(
                x, y, (x / 8 + y / 8) % 2 ? Pixel::of({230, 200, 40}) : Pixel::of({20, 40, 90}));
    open(app, std::make_shared<Image>(std::move(squares)));
    SIZE first{}, grown{};
    const POINT probes[] = {{7, 3}, {8, 3}, {100, 101}, {243, 160}, {479, 319}};
    std::vector<COLORREF> previewed;
    auto view_size = [](HWND view) {
        RECT rc{};
        GetClientRect(view, &rc);
        return SIZE{rc.right, rc.bottom};
    };
    Script script({on(L"Gaussian Blur", [&](HWND d) {
        HWND view = preview_view(d);
        first = view_size(view);
        SetWindowPos(d, nullptr, 0, 0, 700, 560, SWP_NOMOVE | SWP_NOZORDER);
        slide(d, IDC_FILTER_SLIDER, 1000);  // radius 5
        grown = view_size(view);
        RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        winapp::ScopedDC dc(view);
        for (const POINT& p : probes)
            previewed.push_back(GetPixel(dc.get(), p.x, p.y));
        click(d, IDOK);
    })});
    command(app, IDM_FILTER_PARAM_GAUSSIAN_BLUR);
    ASSERT_TRUE(script.finished());
    EXPECT_LT(first.cx, 480);
    EXPECT_EQ(grown.cx, 480);
    EXPECT_EQ(grown.cy, 320);
    // At 1:1 the preview is the result, pixel for pixel.
    ASSERT_EQ(previewed.size(), std::size(probes));
    for (size_t i = 0; i < previewed.size(); ++i) {
        const Pixel p = app.doc.img->get_pixel(probes[i].x, probes[i].y);
        EXPECT_EQ(previewed[i], RGB(p.v[0], p.v[1], p.v[2])) << probes[i].x << "," << probes[i].y;
    }
}

TEST_F(AdjustDialogsTest, FilterLaysOutAgainWhenSizedAndKeepsAMinimumSize) {
    App app({});
    open(app, rgba_picture());
    MINMAXINFO limits{};
    RECT client{}, slider{}, cancel{};
    Script script({on(L"Contrast", [&](HWND d) {
        SendMessageW(d, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        SetWindowPos(d, nullptr, 0, 0, 520, 480, SWP_NOMOVE | SWP_NOZORDER);
        GetClientRect(d, &client);
        for (auto [id, rc] :
             {std::pair{IDC_FILTER_SLIDER, &slider}, std::pair{IDCANCEL, &cancel}}) {
            GetWindowRect(GetDlgItem(d, id), rc);
            MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(rc), 2);
        }
        click(d, IDCANCEL);
    })});
    command(app, IDM_FILTER_PARAM_CONTRAST);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(limits.ptMinTrackSize.x, 340);
    EXPECT_EQ(limits.ptMinTrackSize.y, 340);
    EXPECT_EQ(slider.left, 9);
    EXPECT_EQ(slider.top, client.bottom - 73);
    EXPECT_EQ(slider.right - slider.left, client.right - 57);
    EXPECT_EQ(cancel.left, client.right - 99);
    EXPECT_EQ(cancel.top, client.bottom - 33);
}

// ---- colour balance --------------------------------------------------------------------

TEST_F(AdjustDialogsTest, BalanceShowsTheValuesAndPullsChannelsToBlackAndWhite) {
    App app({});
    auto rgb = std::make_shared<Image>(imaging::convert(*rgba_picture(), Mode::RGB));
    open(app, rgb);
    std::wstring start, red, green;
    Script script({on(L"Color Balance", [&](HWND d) {
        start = dialog_test::text(d, IDC_EDIT_R);
        slide(d, IDC_SLIDER_R, 0);
        slide(d, IDC_SLIDER_G, 200);
        red = dialog_test::text(d, IDC_EDIT_R);
        green = dialog_test::text(d, IDC_EDIT_G);
        click(d, IDOK);
    })});
    command(app, IDM_COLOR_BALANCE);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(start, L"0");
    EXPECT_EQ(red, L"-100");
    EXPECT_EQ(green, L"100");
    ASSERT_EQ(app.doc.img->mode(), Mode::RGB);
    EXPECT_EQ(app.doc.img->get_pixel(5, 3), Pixel::of({0, 255, 100}));
    EXPECT_EQ(app.doc.undo_stack.size(), 2u);
}

TEST_F(AdjustDialogsTest, BalanceInTheMiddleStillMakesOneEdit) {
    App app({});
    auto rgb = std::make_shared<Image>(imaging::convert(*rgba_picture(), Mode::RGB));
    open(app, rgb);
    Script script({on(L"Color Balance", [&](HWND d) { click(d, IDOK); })});
    command(app, IDM_COLOR_BALANCE);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(app.doc.undo_stack.size(), 2u);
    for (int y = 0; y < rgb->height(); ++y)
        for (int x = 0; x < rgb->width(); ++x)
            ASSERT_EQ(app.doc.img->get_pixel(x, y), rgb->get_pixel(x, y));
}

TEST_F(AdjustDialogsTest, BalanceResetForgetsTheMovedChannelAndGreyWithAlphaBecomesRgba) {
    App app({});
    auto la = std::make_shared<Image>(imaging::convert(*rgba_picture(), Mode::LA));
    open(app, la);
    std::wstring red_after_reset;
    Script script({on(L"Color Balance", [&](HWND d) {
        slide(d, IDC_SLIDER_R, 30);
        click(d, IDC_BTN_RESET);
        red_after_reset = dialog_test::text(d, IDC_EDIT_R);
        dialog_test::press(d, IDC_SLIDER_B, VK_LEFT);
        click(d, IDOK);
    })});
    command(app, IDM_COLOR_BALANCE);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(red_after_reset, L"0");
    ASSERT_EQ(app.doc.img->mode(), Mode::RGBA);
    EXPECT_EQ(status(app, 4), L"RGBA");
    EXPECT_EQ(app.doc.undo_stack.size(), 2u);
    // Grey 60 with blue one step toward black: 60, 60, 59.
    const double grey = la->get_pixel(3, 2).v[0];
    const Pixel p = app.doc.img->get_pixel(3, 2);
    EXPECT_EQ(p.v[0], grey);
    EXPECT_EQ(p.v[1], grey);
    EXPECT_EQ(p.v[2], std::round(grey * 0.99));
    expect_same_alpha(*app.doc.img, *la);
}

TEST_F(AdjustDialogsTest, BalanceCancelChangesNothing) {
    App app({});
    auto cmyk = std::make_shared<Image>(imaging::convert(*rgba_picture(), Mode::CMYK));
    open(app, cmyk);
    Script script({on(L"Color Balance", [&](HWND d) {
        slide(d, IDC_SLIDER_B, 10);
        click(d, IDCANCEL);
    })});
    command(app, IDM_COLOR_BALANCE);
    ASSERT_TRUE(script.finished());
    expect_unchanged(app, cmyk);
}

}  // namespace
