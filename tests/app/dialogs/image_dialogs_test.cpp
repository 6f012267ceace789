// The new-image, resize and colour depth dialogs as a user drives them from the menu: what
// they offer, what OK makes of the document and its history, and that Cancel changes nothing.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <map>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "core/document/state.h"
#include "winapp/test_util.h"

namespace {

using dialog_test::click;
using dialog_test::on;
using dialog_test::Script;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

using app_test::command;
using app_test::menu_enabled;
using app_test::status;
// An 8 x 6 picture of five colours.
imaging::ImagePtr five_colours() {
    auto img = std::make_shared<Image>(Image::filled(Mode::RGB, 8, 6, Pixel::of({10, 20, 30})));
    for (int i = 0; i < 4; ++i)
        img->put_pixel(i, 0, Pixel::of({double(60 * i), 200, double(250 - 50 * i)}));
    return img;
}

using ImageDialogsTest = app_test::DocumentTest;

// ---- colour depth ----------------------------------------------------------------------

TEST_F(ImageDialogsTest, DepthOffersTheTargetsOfAnRgbImageAndMakesSixteenColours) {
    App app({});
    open(app, five_colours());
    std::map<int, bool> enabled;
    bool grey_checked = false;
    Script script({on(L"Color Depth", [&](HWND d) {
        for (int id :
             {IDC_DEPTH_BTN_RGBA, IDC_DEPTH_BTN_CMYK, IDC_DEPTH_BTN_RGB, IDC_DEPTH_BTN_LA,
              IDC_DEPTH_BTN_PA, IDC_DEPTH_BTN_L, IDC_DEPTH_BTN_P_4, IDC_DEPTH_BTN_P_CUSTOM})
            enabled[id] = dialog_test::enabled(d, id);
        grey_checked = dialog_test::checked(d, IDC_DEPTH_BTN_L);
        click(d, IDC_DEPTH_BTN_P_4);
        click(d, IDOK);
    })});
    command(app, IDM_CHANGE_DEPTH);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(enabled, (std::map<int, bool>{{IDC_DEPTH_BTN_RGBA, false},
                                            {IDC_DEPTH_BTN_CMYK, true},
                                            {IDC_DEPTH_BTN_RGB, false},
                                            {IDC_DEPTH_BTN_LA, false},
                                            {IDC_DEPTH_BTN_PA, false},
                                            {IDC_DEPTH_BTN_L, true},
                                            {IDC_DEPTH_BTN_P_4, true},
                                            {IDC_DEPTH_BTN_P_CUSTOM, true}}));
    EXPECT_TRUE(grey_checked);
    ASSERT_EQ(app.doc.img->mode(), Mode::P);
    EXPECT_EQ(app.doc.img->palette().size(), 16);
    EXPECT_EQ(app.doc.undo_stack.size(), 2u);
    EXPECT_EQ(status(app, 2), L" 8 x 6 x 4 BPP");
    EXPECT_EQ(status(app, 4), L"P");
    EXPECT_TRUE(menu_enabled(app, IDM_EDIT_PALETTE));
}

TEST_F(ImageDialogsTest, DepthCustomCountIsReadFromThreeCharactersAndMustBeANumber) {
    App app({});
    open(app, five_colours());
    bool open_after_letters = false;
    Script script({on(L"Color Depth", [&](HWND d) {
        click(d, IDC_DEPTH_BTN_P_CUSTOM);
        dialog_test::set_text(d, IDC_DEPTH_EDIT_CUSTOM, L"abc");
        click(d, IDOK);
        open_after_letters = IsWindowVisible(d) != FALSE;
        dialog_test::type(d, IDC_DEPTH_EDIT_CUSTOM, L"1000");
        click(d, IDOK);
    })});
    command(app, IDM_CHANGE_DEPTH);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(open_after_letters);
    ASSERT_EQ(app.doc.img->mode(), Mode::P);
    EXPECT_EQ(app.doc.img->palette().size(), 100);
    EXPECT_EQ(app.doc.undo_stack.size(), 2u);  // one conversion, not two
}

TEST_F(ImageDialogsTest, DepthCancelChangesNothing) {
    App app({});
    open(app, five_colours());
    const imaging::ImagePtr before = app.doc.img;
    Script script({on(L"Color Depth", [](HWND d) {
        click(d, IDC_DEPTH_BTN_P_1);
        click(d, IDCANCEL);
    })});
    command(app, IDM_CHANGE_DEPTH);
    ASSERT_TRUE(script.finished());
    expect_unchanged(app, before);
}

// ---- resize ----------------------------------------------------------------------------

TEST_F(ImageDialogsTest, ResizeKeepsTheRatioWhileTypingAndShowsTheResultAtZoom1) {
    App app({});
    open(app, std::make_shared<Image>(Mode::P, 800, 600));
    std::wstring height, current, new_size, method;
    Script script({on(L"Resize Image", [&](HWND d) {
        dialog_test::type(d, IDC_EDIT_WIDTH, L"400");
        height = dialog_test::text(d, IDC_EDIT_HEIGHT);
        current = dialog_test::text(d, IDC_STATIC_CURRENT_SIZE);
        new_size = dialog_test::text(d, IDC_STATIC_NEW_SIZE);
        method = dialog_test::text(d, IDC_COMBO_METHOD);
        click(d, IDOK);
    })});
    command(app, IDM_RESIZE);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(height, L"300");
    EXPECT_EQ(current, L"Current size: 800 x 600 Pixels");
    EXPECT_EQ(new_size, L"New size: 800 x 600 Pixels");  // not following the edits
    EXPECT_EQ(method, L"Bicubic");
    EXPECT_EQ(app.doc.img->width(), 400);
    EXPECT_EQ(app.doc.img->height(), 300);
    EXPECT_EQ(app.doc.img->mode(), Mode::RGB);
    EXPECT_EQ(app.doc.undo_stack.size(), 2u);
    EXPECT_DOUBLE_EQ(app.canvas->zoom(), 1.0);
    EXPECT_EQ(status(app, 6), L"100 %");
    EXPECT_FALSE(menu_enabled(app, IDM_EDIT_PALETTE));
}

TEST_F(ImageDialogsTest, ResizeLimitsPixelsAndRefusesSizesItCannotMake) {
    App app({});
    open(app, std::make_shared<Image>(Mode::RGB, 800, 600));
    const imaging::ImagePtr before = app.doc.img;
    std::wstring limited_width, limited_height;
    bool open_after_zero = false, open_after_too_large = false, told = false;
    Script script({
        on(L"Resize Image",
           [&](HWND d) {
               dialog_test::type(d, IDC_EDIT_WIDTH, L"12345");
               limited_width = dialog_test::text(d, IDC_EDIT_WIDTH);
               limited_height = dialog_test::text(d, IDC_EDIT_HEIGHT);
               dialog_test::type(d, IDC_EDIT_WIDTH, L"0");
               click(d, IDOK);
               open_after_zero = IsWindowVisible(d) != FALSE;
               // No limit in percent: a million percent is beyond the pixel budget.
               click(d, IDC_RADIO_PCT);
               dialog_test::type(d, IDC_EDIT_WIDTH, L"1000000");
               click(d, IDOK);  // the message box runs inside this click
           }),
        on(L"Invalid Settings",
           [&](HWND box) {
               told = true;
               click(box, IDOK);
           }),
        on(L"Resize Image",
           [&](HWND d) {
               open_after_too_large = true;
               click(d, IDCANCEL);
           }),
    });
    command(app, IDM_RESIZE);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(limited_width, L"9999");
    EXPECT_EQ(limited_height, L"7499");
    EXPECT_TRUE(open_after_zero);
    EXPECT_TRUE(told);
    EXPECT_TRUE(open_after_too_large);
    expect_unchanged(app, before);
}

// ---- new image -------------------------------------------------------------------------

TEST_F(ImageDialogsTest, NewImageReadsFiveCharactersAndBecomesAMemoryDocument) {
    App app({});
    bool open_after_letters = false;
    Script script({on(L"New Image", [&](HWND d) {
        dialog_test::set_text(d, IDC_NEW_EDIT_WIDTH, L"12a");
        click(d, IDOK);
        open_after_letters = IsWindowVisible(d) != FALSE;
        dialog_test::type(d, IDC_NEW_EDIT_WIDTH, L"123456");
        dialog_test::type(d, IDC_NEW_EDIT_HEIGHT, L"7");
        click(d, IDOK);
    })});
    command(app, IDM_NEW);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(open_after_letters);
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->width(), 12345);
    EXPECT_EQ(app.doc.img->height(), 7);
    EXPECT_EQ(app.doc.img->mode(), Mode::RGB);
    EXPECT_EQ(app.doc.img->get_pixel(12344, 6), Pixel::of({255, 255, 255}));
    EXPECT_TRUE(app.doc.filename.empty());
    EXPECT_EQ(app.get_window_text(256), L"Memory Image - Velumo");
    EXPECT_EQ(app.doc.undo_stack.size(), 1u);
}

TEST_F(ImageDialogsTest, NewImageAsksOnceAboutUnsavedChanges) {
    App app({});
    app.state[core::STATE_ASK_SAVE] = true;
    open(app, five_colours());  // made in memory: unsaved
    int prompts_after_ok = 0;
    Script script({
        on(L"Velumo", [](HWND box) { click(box, IDNO); }),
        on(L"New Image",
           [](HWND d) {
               dialog_test::type(d, IDC_NEW_EDIT_WIDTH, L"10");
               dialog_test::type(d, IDC_NEW_EDIT_HEIGHT, L"20");
               click(d, IDOK);
           }),
        [&] {
            if (HWND box = dialog_test::find_dialog(L"Velumo")) {
                ++prompts_after_ok;
                click(box, IDCANCEL);
            }
            return true;
        },
    });
    command(app, IDM_NEW);
    winapp_test::pump(200, [&] { return script.finished(); });
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(prompts_after_ok, 0);
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->width(), 10);
    EXPECT_EQ(app.doc.img->height(), 20);
}

TEST_F(ImageDialogsTest, NewImageCancelledAtThePromptOrInTheDialogChangesNothing) {
    App app({});
    app.state[core::STATE_ASK_SAVE] = true;
    open(app, five_colours());
    const imaging::ImagePtr before = app.doc.img;
    bool dialog_after_cancel = false;
    {
        Script at_prompt({
            on(L"Velumo", [](HWND box) { click(box, IDCANCEL); }),
            [&] {
                if (HWND d = dialog_test::find_dialog(L"New Image")) {
                    dialog_after_cancel = true;
                    click(d, IDCANCEL);
                }
                return true;
            },
        });
        command(app, IDM_NEW);
        winapp_test::pump(200, [&] { return at_prompt.finished(); });
        EXPECT_TRUE(at_prompt.finished());
    }
    EXPECT_FALSE(dialog_after_cancel);
    expect_unchanged(app, before);

    app.state[core::STATE_ASK_SAVE] = false;
    bool open_after_zero = false;
    Script in_dialog({on(L"New Image", [&](HWND d) {
        dialog_test::type(d, IDC_NEW_EDIT_WIDTH, L"0");
        click(d, IDOK);
        open_after_zero = IsWindowVisible(d) != FALSE;
        click(d, IDCANCEL);
    })});
    command(app, IDM_NEW);
    ASSERT_TRUE(in_dialog.finished());
    EXPECT_TRUE(open_after_zero);
    expect_unchanged(app, before);
}

TEST_F(ImageDialogsTest, NewImageBackgroundColourIsChosenAndKept) {
    App app({});
    Script script({
        on(L"New Image", [](HWND d) { click(d, IDC_NEW_BTN_BGCOLOR); }),
        on(L"Color",
           [](HWND picker) {
               // The colour dialog's red, green and blue fields.
               for (int id : {706, 707, 708})
                   dialog_test::set_text(picker, id, L"0");
               click(picker, IDOK);
           }),
        on(L"New Image",
           [](HWND d) {
               dialog_test::type(d, IDC_NEW_EDIT_WIDTH, L"4");
               dialog_test::type(d, IDC_NEW_EDIT_HEIGHT, L"3");
               click(d, IDOK);
           }),
    });
    command(app, IDM_NEW);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(core::state_int(app.state, core::STATE_BGCOLOR_NEW), 0);
    ASSERT_TRUE(app.doc.img);
    EXPECT_EQ(app.doc.img->get_pixel(3, 2), Pixel::of({0, 0, 0}));
}

}  // namespace
