// The raw import, opened by loading a .raw file, and the histogram, opened by its command, as
// a user drives them: what they offer, what OK reads, what wrong settings are told, and that
// Cancel changes nothing.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <array>

#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "temp_path.h"
#include "app/app.h"
#include "app/app_test_util.h"
#include "app/dialog_test_util.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "core/adjust/gradation_curve.h"
#include "core/constants.h"
#include "imaging/checked.h"
#include "winapp/scoped.h"

namespace {

using dialog_test::click;
using dialog_test::on;
using dialog_test::Script;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

using app_test::command;
using app_test::status;
class InspectDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo"); }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        for (const auto& path : written_)
            std::filesystem::remove(path);
    }

    std::filesystem::path write_raw(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = velumo_test::temp_path(name) += ".RAW";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        written_.push_back(path);
        return path;
    }

    void open(App& app, imaging::ImagePtr img) {
        app.load_image(std::move(img));
        ASSERT_EQ(app.doc.undo_stack.size(), 1u);
    }

  private:
    std::vector<std::filesystem::path> written_;
};

// 300 bytes: 100 pixels of 3 bytes, proposed as 24 bits, 10 x 10.
std::vector<uint8_t> ramp(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// ---- raw import ------------------------------------------------------------------------

TEST_F(InspectDialogsTest, RawFileOpensWithTheProposedLayout) {
    App app({});
    const auto path = write_raw("proposed", ramp(300));
    std::wstring width, height, header;
    bool bpp24 = false, interleaved = false, others_unchecked = true;
    Script script({on(L"Open Raw Image", [&](HWND d) {
        width = dialog_test::text(d, IDC_RAW_EDIT_WIDTH);
        height = dialog_test::text(d, IDC_RAW_EDIT_HEIGHT);
        header = dialog_test::text(d, IDC_RAW_EDIT_HEADER);
        bpp24 = dialog_test::checked(d, IDC_RAW_RBN_BPP_24);
        interleaved = dialog_test::checked(d, IDC_RAW_CHK_INTERLEAVED);
        for (int id : {IDC_RAW_RBN_BPP_8, IDC_RAW_RBN_BPP_32, IDC_RAW_CHK_BGR,
                       IDC_RAW_CHK_VERTICAL_FLIP, IDC_RAW_CHK_ALPHA})
            others_unchecked = others_unchecked && !dialog_test::checked(d, id);
        click(d, IDOK);
    })});
    app.load_file(path);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(width, L"10");
    EXPECT_EQ(height, L"10");
    EXPECT_EQ(header, L"");
    EXPECT_TRUE(bpp24);
    EXPECT_TRUE(interleaved);
    EXPECT_TRUE(others_unchecked);
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->mode(), Mode::RGB);
    EXPECT_EQ(app.doc.img->width(), 10);
    EXPECT_EQ(app.doc.img->get_pixel(1, 0), Pixel::of({3, 4, 5}));
    EXPECT_EQ(app.doc.img->format(), "");
    EXPECT_EQ(app.doc.filename, path);
    EXPECT_EQ(status(app, core::STATUSBAR_PART_MODE), L"RGB");
}

TEST_F(InspectDialogsTest, RawSettingsChosenInTheDialogAreRead) {
    App app({});
    // A 2-byte header, then 2 x 2 pixels, 4 bytes each, planar, bottom row first.
    std::vector<uint8_t> bytes{0xEE, 0xEE};
    for (uint8_t plane = 0; plane < 4; ++plane)
        for (uint8_t i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(16 * plane + i));
    const auto path = write_raw("chosen", bytes);
    Script script({on(L"Open Raw Image", [&](HWND d) {
        dialog_test::type(d, IDC_RAW_EDIT_WIDTH, L"2");
        dialog_test::type(d, IDC_RAW_EDIT_HEIGHT, L"2");
        dialog_test::type(d, IDC_RAW_EDIT_HEADER, L"2");
        click(d, IDC_RAW_RBN_BPP_32);
        click(d, IDC_RAW_CHK_INTERLEAVED);  // off: planar
        click(d, IDC_RAW_CHK_ALPHA);
        click(d, IDC_RAW_CHK_BGR);
        click(d, IDC_RAW_CHK_VERTICAL_FLIP);
        click(d, IDOK);
    })});
    app.load_file(path);
    ASSERT_TRUE(script.finished());
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->mode(), Mode::RGBA);
    // Stored pixel 0 (top-left of the bottom row): planes B, G, R, A = 0, 16, 32, 48.
    EXPECT_EQ(app.doc.img->get_pixel(0, 1), Pixel::of({32, 16, 0, 48}));
    EXPECT_EQ(app.doc.img->get_pixel(1, 0), Pixel::of({35, 19, 3, 51}));
}

TEST_F(InspectDialogsTest, WrongRawSettingsAreToldAndCancelKeepsTheDocument) {
    App app({});
    auto before = std::make_shared<Image>(Image::filled(Mode::L, 3, 3, Pixel::of({7})));
    open(app, before);
    const auto path = write_raw("wrong", ramp(300));
    std::vector<std::wstring> told;
    const auto tell = [&](const std::wstring& caption) {
        return on(caption, [&told, caption](HWND box) {
            told.push_back(caption);
            click(box, IDOK);
        });
    };
    std::wstring width_after;
    Script script({
        on(L"Open Raw Image",
           [&](HWND d) {
               dialog_test::type(d, IDC_RAW_EDIT_WIDTH, L"0");
               click(d, IDOK);
           }),
        tell(L"Invalid Settings"),
        on(L"Open Raw Image",
           [&](HWND d) {
               // Past the digits-only filter, as pasting can.
               dialog_test::set_text(d, IDC_RAW_EDIT_WIDTH, L"-4");
               click(d, IDOK);
           }),
        tell(L"Invalid Settings"),
        on(L"Open Raw Image",
           [&](HWND d) {
               dialog_test::type(d, IDC_RAW_EDIT_WIDTH, L"9999999");
               dialog_test::type(d, IDC_RAW_EDIT_HEIGHT, L"9999999");
               click(d, IDOK);
           }),
        tell(L"Invalid Settings"),
        on(L"Open Raw Image",
           [&](HWND d) {
               dialog_test::type(d, IDC_RAW_EDIT_WIDTH, L"10");
               dialog_test::type(d, IDC_RAW_EDIT_HEIGHT, L"10");
               dialog_test::type(d, IDC_RAW_EDIT_HEADER, L"1");  // 301 bytes needed
               click(d, IDOK);
           }),
        tell(L"Wrong Settings"),
        on(L"Open Raw Image",
           [&](HWND d) {
               dialog_test::type(d, IDC_RAW_EDIT_HEADER, L"");
               click(d, IDC_RAW_RBN_BPP_96);  // 1200 bytes needed
               click(d, IDOK);
           }),
        tell(L"Wrong Settings"),
        on(L"Open Raw Image",
           [&](HWND d) {
               width_after = dialog_test::text(d, IDC_RAW_EDIT_WIDTH);
               click(d, IDCANCEL);
           }),
    });
    app.load_file(path);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(told, (std::vector<std::wstring>{L"Invalid Settings", L"Invalid Settings",
                                               L"Invalid Settings", L"Wrong Settings",
                                               L"Wrong Settings"}));
    EXPECT_EQ(width_after, L"10");
    // After Cancel the file goes to the library like any other, which cannot read it.
    EXPECT_EQ(app.doc.img, before);
    EXPECT_EQ(app.doc.undo_stack.size(), 1u);
    EXPECT_NE(status(app, 0), L"");
}

TEST_F(InspectDialogsTest, EmptyRawFileOffersNoSizeAndReadsNothing) {
    App app({});
    const auto path = write_raw("empty", {});
    std::wstring width;
    bool told = false;
    Script script({
        on(L"Open Raw Image",
           [&](HWND d) {
               width = dialog_test::text(d, IDC_RAW_EDIT_WIDTH);
               dialog_test::type(d, IDC_RAW_EDIT_WIDTH, L"1");
               dialog_test::type(d, IDC_RAW_EDIT_HEIGHT, L"1");
               click(d, IDOK);
           }),
        on(L"Wrong Settings",
           [&](HWND box) {
               told = true;
               click(box, IDOK);
           }),
        on(L"Open Raw Image", [&](HWND d) { click(d, IDCANCEL); }),
    });
    app.load_file(path);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(width, L"");
    EXPECT_TRUE(told);
    EXPECT_FALSE(app.doc.img);
}

// ---- histogram -------------------------------------------------------------------------

// Whether the chart has a bar pixel (not the background) at value `v`, `height` pixels up.
bool bar_at(HWND dialog, int v, int height, bool dark) {
    HDC dc = GetDC(dialog);
    const COLORREF pixel = GetPixel(dc, 12 + 2 * v, 243 - height);
    ReleaseDC(dialog, dc);
    return pixel == (dark ? RGB(255, 255, 255) : RGB(0, 0, 0));
}

TEST_F(InspectDialogsTest, HistogramDrawsTheChosenChannelAndChangesNothing) {
    App app({});
    auto before = std::make_shared<Image>(Image::filled(Mode::RGB, 8, 6, Pixel::of({10, 20, 30})));
    open(app, before);
    std::map<int, bool> enabled;
    bool grey_checked = false;
    // Bars seen per choice: at the value's foot, at its top (200 pixels) and above it.
    std::vector<bool> red, blue;
    bool red_elsewhere = true;
    Script script({on(L"Histogram", [&](HWND d) {
        grey_checked = dialog_test::checked(d, IDC_HIST_RBN_GRAY);
        for (int id : {IDC_HIST_RBN_R, IDC_HIST_RBN_G, IDC_HIST_RBN_B, IDC_HIST_RBN_A})
            enabled[id] = dialog_test::enabled(d, id);
        click(d, IDC_HIST_RBN_R);
        UpdateWindow(d);
        red = {bar_at(d, 10, 0, false), bar_at(d, 10, 199, false), bar_at(d, 10, 200, false)};
        red_elsewhere = bar_at(d, 30, 0, false);
        click(d, IDC_HIST_RBN_B);
        UpdateWindow(d);
        blue = {bar_at(d, 30, 0, false), bar_at(d, 10, 0, false)};
        click(d, IDCANCEL);
    })});
    command(app, IDM_HISTOGRAM);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(grey_checked);
    EXPECT_TRUE(enabled[IDC_HIST_RBN_R]);
    EXPECT_TRUE(enabled[IDC_HIST_RBN_B]);
    EXPECT_FALSE(enabled[IDC_HIST_RBN_A]);
    EXPECT_EQ(red, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(red_elsewhere);
    EXPECT_EQ(blue, (std::vector<bool>{true, false}));
    EXPECT_EQ(app.doc.img, before);
    EXPECT_EQ(app.doc.undo_stack.size(), 1u);
    EXPECT_FALSE(app.doc.undo_stack.can_undo());
}

TEST_F(InspectDialogsTest, HistogramChoicesFollowTheMode) {
    App app({});
    std::map<std::wstring, std::vector<std::wstring>> captions;
    std::map<std::wstring, bool> any_enabled;
    const auto look = [&](const std::wstring& name) {
        return on(L"Histogram", [&, name](HWND d) {
            bool any = false;
            for (int id : {IDC_HIST_RBN_R, IDC_HIST_RBN_G, IDC_HIST_RBN_B, IDC_HIST_RBN_A}) {
                captions[name].push_back(dialog_test::text(d, id));
                any = any || dialog_test::enabled(d, id);
            }
            any_enabled[name] = any;
            click(d, IDC_HIST_RBN_GRAY);
            click(d, IDCANCEL);
        });
    };
    {
        open(app,
             std::make_shared<Image>(Image::filled(Mode::CMYK, 4, 4, Pixel::of({1, 2, 3, 4}))));
        Script script({look(L"CMYK")});
        command(app, IDM_HISTOGRAM);
        ASSERT_TRUE(script.finished());
    }
    {
        app.load_image(std::make_shared<Image>(Image::filled(Mode::L, 4, 4, Pixel::of({9}))),
                       false);
        Script script({look(L"L")});
        command(app, IDM_HISTOGRAM);
        ASSERT_TRUE(script.finished());
    }
    EXPECT_EQ(captions[L"CMYK"],
              (std::vector<std::wstring>{L"Cyan", L"Magenta", L"Yellow", L"Black"}));
    EXPECT_TRUE(any_enabled[L"CMYK"]);
    EXPECT_FALSE(any_enabled[L"L"]);
}

// ---- gradation curve -------------------------------------------------------------------

// A press and release of the left button at curve coordinates (x, y).
void curve_click(HWND dialog, int x, int y) {
    const LPARAM at = MAKELPARAM(12 + x, 290 - y);
    SendMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(dialog, WM_LBUTTONUP, 0, at);
}

TEST_F(InspectDialogsTest, CurveBentWithTheMouseBecomesOneEdit) {
    App app({});
    open(app, std::make_shared<Image>(Image::filled(Mode::RGB, 8, 6, Pixel::of({128, 64, 0}))));
    const imaging::Lut table = core::curve_lut(core::CurveSpline({{0, 0}, {128, 200}, {255, 255}}));
    bool combo_enabled = false;
    Script script({on(L"Gradation Curve", [&](HWND d) {
        combo_enabled = dialog_test::enabled(d, IDC_GRADATION_COMBO_CHANNEL);
        curve_click(d, 128, 200);
        click(d, IDOK);
    })});
    command(app, IDM_GRADATION_CURVE);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(combo_enabled);
    EXPECT_EQ(app.doc.img->get_pixel(0, 0), Pixel::of({200, double(table[64]), 0}));
    EXPECT_GT(table[64], 64);
    EXPECT_EQ(app.doc.undo_stack.size(), 2u);
}

TEST_F(InspectDialogsTest, CurveOnOneChannelAndCancelChangeNothing) {
    App app({});
    auto before =
        std::make_shared<Image>(Image::filled(Mode::RGB, 8, 6, Pixel::of({128, 128, 128})));
    open(app, before);
    Script script({on(L"Gradation Curve", [&](HWND d) {
        HWND combo = GetDlgItem(d, IDC_GRADATION_COMBO_CHANNEL);
        SendMessageW(combo, CB_SETCURSEL, 1, 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_GRADATION_COMBO_CHANNEL, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        curve_click(d, 128, 30);
        click(d, IDCANCEL);
    })});
    command(app, IDM_GRADATION_CURVE);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(app.doc.img, before);
    EXPECT_EQ(app.doc.undo_stack.size(), 1u);

    // The same on red, confirmed: only red changes.
    Script again({on(L"Gradation Curve", [&](HWND d) {
        HWND combo = GetDlgItem(d, IDC_GRADATION_COMBO_CHANNEL);
        SendMessageW(combo, CB_SETCURSEL, 1, 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_GRADATION_COMBO_CHANNEL, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        curve_click(d, 128, 30);
        click(d, IDOK);
    })});
    command(app, IDM_GRADATION_CURVE);
    ASSERT_TRUE(again.finished());
    EXPECT_EQ(app.doc.img->get_pixel(3, 3), Pixel::of({30, 128, 128}));
}

TEST_F(InspectDialogsTest, CurveOnABilevelImageWithoutChangeMakesItGreyWithOneMoreStep) {
    App app({});
    open(app, std::make_shared<Image>(Image(Mode::One, 8, 6)));
    bool combo_enabled = true;
    Script script({on(L"Gradation Curve", [&](HWND d) {
        combo_enabled = dialog_test::enabled(d, IDC_GRADATION_COMBO_CHANNEL);
        // Curve coordinates below 0: outside the area, nothing happens.
        SendMessageW(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12 + 100, 295));
        click(d, IDOK);
    })});
    command(app, IDM_GRADATION_CURVE);
    ASSERT_TRUE(script.finished());
    EXPECT_FALSE(combo_enabled);
    // Worked on as grey, and grey it stays.
    EXPECT_EQ(app.doc.img->mode(), Mode::L);
    EXPECT_EQ(status(app, core::STATUSBAR_PART_MODE), L"L");
    EXPECT_EQ(app.doc.undo_stack.size(), 2u);
}

// The pixel at (x, y) of the canvas's bitmap, as blue, green, red.
std::array<uint8_t, 3> shown_pixel(App& app, int x, int y) {
    DIBSECTION ds{};
    if (GetObjectW(app.canvas->static_->h_bitmap(), sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits)
        return {};
    const auto* row = static_cast<const uint8_t*>(ds.dsBm.bmBits) +
                      static_cast<size_t>(y) * static_cast<size_t>(ds.dsBm.bmWidthBytes);
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

TEST_F(InspectDialogsTest, CurvePreviewIsShownAndCancelShowsTheDocumentAgain) {
    App app({});
    auto photo = std::make_shared<Image>(Image::filled(Mode::RGB, 64, 48, Pixel::of({100, 50, 0})));
    open(app, photo);
    const imaging::Lut table = core::curve_lut(core::CurveSpline({{0, 0}, {100, 160}, {255, 255}}));
    const auto curved = [&](int v) { return static_cast<uint8_t>(table[static_cast<size_t>(v)]); };
    std::array<uint8_t, 3> first{}, second{};
    Script script({on(L"Gradation Curve", [&](HWND d) {
        curve_click(d, 100, 160);
        first = shown_pixel(app, 10, 20);
        // A second change rewrites the same picture again from the document, not from the
        // preview before it.
        curve_click(d, 100, 160);
        second = shown_pixel(app, 63, 47);
        click(d, IDCANCEL);
    })});
    command(app, IDM_GRADATION_CURVE);
    ASSERT_TRUE(script.finished());
    const std::array<uint8_t, 3> expected{curved(0), curved(50), curved(100)};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(shown_pixel(app, 10, 20), (std::array<uint8_t, 3>{0, 50, 100}));
    EXPECT_EQ(app.doc.img, photo);
    EXPECT_EQ(app.doc.undo_stack.size(), 1u);
}

// OK goes through the same edit path as the menu commands: a result the library cannot make
// (here beyond the pixel budget; no memory for it reads "Not enough memory for this
// operation") is told in the status bar, the document stays, and so does the dialog.
TEST_F(InspectDialogsTest, CurveWhoseResultCannotBeMadeIsToldAndChangesNothing) {
    App app({});
    auto photo = std::make_shared<Image>(Image::filled(Mode::RGB, 64, 48, Pixel::of({100, 50, 0})));
    open(app, photo);
    std::wstring told;
    bool still_open = false;
    Script script({on(L"Gradation Curve", [&](HWND d) {
        curve_click(d, 100, 160);
        const uint64_t budget = imaging::pixel_budget();
        imaging::set_pixel_budget(100);
        click(d, IDOK);
        imaging::set_pixel_budget(budget);
        told = status(app, 0);
        still_open = IsWindowVisible(d) != FALSE;
        click(d, IDCANCEL);
    })});
    command(app, IDM_GRADATION_CURVE);
    ASSERT_TRUE(script.finished());
    EXPECT_NE(told.find(L"too large"), std::wstring::npos) << to_utf8(told);
    EXPECT_TRUE(still_open);
    EXPECT_EQ(app.doc.img, photo);
    EXPECT_EQ(app.doc.undo_stack.size(), 1u);
    EXPECT_FALSE(app.doc.undo_stack.can_undo());
    EXPECT_EQ(shown_pixel(app, 10, 20), (std::array<uint8_t, 3>{0, 50, 100}));
}

TEST_F(InspectDialogsTest, CurvePreviewReachesAReducedView) {
    App app({});
    // Larger than the window, so the view shows it reduced from its own smaller copy.
    auto photo =
        std::make_shared<Image>(Image::filled(Mode::RGB, 2400, 1600, Pixel::of({100, 50, 0})));
    open(app, photo);
    ASSERT_LT(app.canvas->zoom(), 1.0);
    const imaging::Lut table = core::curve_lut(core::CurveSpline({{0, 0}, {100, 160}, {255, 255}}));
    COLORREF before = CLR_INVALID, during = CLR_INVALID;
    const auto on_screen = [&] {
        HWND view = app.canvas->static_->hwnd;
        RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        winapp::ScopedDC dc(view);
        return GetPixel(dc.get(), 5, 5);
    };
    Script script({on(L"Gradation Curve", [&](HWND d) {
        before = on_screen();
        curve_click(d, 100, 160);
        during = on_screen();
        click(d, IDCANCEL);
    })});
    command(app, IDM_GRADATION_CURVE);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(before, RGB(100, 50, 0));
    EXPECT_EQ(during, RGB(table[100], table[50], table[0]));
    EXPECT_EQ(on_screen(), RGB(100, 50, 0));
}

}  // namespace
