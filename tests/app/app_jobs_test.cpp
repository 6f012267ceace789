// Edits of large pictures on the worker, as a user meets them: the window keeps answering
// while the job runs, with its text in the status bar and the busy cursor; what would change
// the document waits; the result and its history step are those of the edit made at once;
// closing the window during a job is safe.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/platform/clipboard.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "core/adjust/edit_recipes.h"
#include "core/background_job.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/transpose.h"
#include "winapp/test_util.h"

namespace {

using app_test::menu_enabled;
using app_test::status;
using imaging::Image;
using imaging::Mode;

std::vector<uint8_t> bytes_of(const Image& img) {
    return {img.data(), img.data() + img.byte_size()};
}

// A photo-sized picture whose rows and columns all differ.
std::shared_ptr<Image> large_picture(int width = 3000, int height = 2000) {
    auto img = std::make_shared<Image>(Mode::RGB, width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = img->row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 3);
            p[2] = static_cast<uint8_t>((x ^ y) & 0xff);
        }
    }
    return img;
}

// The command as the menu sends it, without waiting for a job it starts.
void send_command(App& app, int id) {
    app.send_message(WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

class AppJobsTest : public app_test::DocumentTest {};

TEST_F(AppJobsTest, ALargePictureIsEditedOnTheWorkerWhileTheWindowAnswers) {
    App app({});
    std::shared_ptr<Image> original = large_picture();
    ASSERT_TRUE(core::edit_in_background(original->width(), original->height()));
    open(app, original);

    send_command(app, IDM_INVERT);
    // The command has returned with the job still to be applied: the window's thread is free.
    ASSERT_TRUE(app.job_running());
    EXPECT_EQ(app.doc.img, original);
    EXPECT_EQ(status(app, 0), L"Applying Invert\u2026");
    // The busy cursor over the window.
    EXPECT_EQ(app.send_message(WM_SETCURSOR, reinterpret_cast<WPARAM>(app.hwnd),
                               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_APPSTARTING));
    // It paints meanwhile.
    RedrawWindow(app.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    app.finish_job();
    EXPECT_FALSE(app.job_running());
    ASSERT_NE(app.doc.img, original);
    EXPECT_EQ(bytes_of(*app.doc.img),
              bytes_of(*core::apply_edit_recipe(*original, core::EditRecipe::invert)));
    EXPECT_EQ(status(app, 0), L"");
    // The window's own cursor again.
    app.send_message(WM_SETCURSOR, reinterpret_cast<WPARAM>(app.hwnd),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_APPSTARTING));
    // One history step, as an edit made at once leaves it.
    EXPECT_EQ(app.doc.undo_stack.size(), 2u);
    EXPECT_TRUE(menu_enabled(app, IDM_UNDO));
    app_test::command(app, IDM_UNDO);
    EXPECT_EQ(app.doc.img, original);
}

TEST_F(AppJobsTest, TheWindowAnswersAnotherThreadWhileTheJobRuns) {
    App app({});
    std::shared_ptr<Image> original = large_picture();
    open(app, original);
    // The edit cannot end before another thread has had its answer from the window (were it
    // run on the window's thread, neither would ever come: the test would time out).
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    ASSERT_TRUE(app.run_edit([gate](const Image& img) -> std::optional<Image> {
        gate.wait();
        return imaging::transpose(img, imaging::Transpose::FLIP_TOP_BOTTOM);
    }));
    ASSERT_TRUE(app.job_running());
    std::atomic<bool> answered{false};
    std::atomic<bool> asked{false};
    std::thread other([&] {
        wchar_t title[64] = {};
        DWORD_PTR length = 0;
        answered = SendMessageTimeoutW(app.hwnd, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(title),
                                       SMTO_NORMAL, 10000, &length) != 0;
        asked = true;
        release.set_value();
    });
    winapp_test::pump(20000, [&] { return asked.load(); });
    other.join();
    EXPECT_TRUE(answered.load());
    app.finish_job();
    EXPECT_EQ(bytes_of(*app.doc.img),
              bytes_of(imaging::transpose(*original, imaging::Transpose::FLIP_TOP_BOTTOM)));
}

TEST_F(AppJobsTest, WhatWouldChangeTheDocumentWaitsForTheJob) {
    App app({});
    std::shared_ptr<Image> original = large_picture();
    open(app, original);
    app_test::command(app, IDM_INVERT);
    ASSERT_EQ(app.doc.undo_stack.size(), 2u);
    const imaging::ImagePtr inverted = app.doc.img;

    send_command(app, IDM_FLIP_HORIZONTAL);
    ASSERT_TRUE(app.job_running());
    // Menus: the edits and the history off, the view on.
    for (int id : {IDM_INVERT, IDM_FLIP_VERTICAL, IDM_UNDO, IDM_SAVE, IDM_OPEN, IDM_RESIZE})
        EXPECT_FALSE(menu_enabled(app, id)) << id;
    for (int id : {IDM_ZOOM_IN, IDM_ZOOM_FIT, IDM_IMAGE_INFOS, IDM_COPY})
        EXPECT_TRUE(menu_enabled(app, id)) << id;
    // Keys send the same commands whatever the menus show: refused, and so is another picture.
    send_command(app, IDM_UNDO);
    send_command(app, IDM_INVERT);
    send_command(app, IDM_ROTATE_RIGHT);
    app.load_image(large_picture(600, 500));
    EXPECT_EQ(app.doc.img, inverted);
    EXPECT_EQ(status(app, 0), L"Applying Flip Horizontal\u2026");
    // A view command runs.
    send_command(app, IDM_ZOOM_IN);

    app.finish_job();
    EXPECT_EQ(app.doc.undo_stack.size(), 3u);
    EXPECT_EQ(bytes_of(*app.doc.img),
              bytes_of(imaging::transpose(*inverted, imaging::Transpose::FLIP_LEFT_RIGHT)));
    EXPECT_EQ(app.doc.img->width(), original->width());
    for (int id : {IDM_INVERT, IDM_UNDO, IDM_SAVE, IDM_OPEN, IDM_RESIZE})
        EXPECT_TRUE(menu_enabled(app, id)) << id;
    app_test::command(app, IDM_UNDO);
    EXPECT_EQ(app.doc.img, inverted);
    app_test::command(app, IDM_UNDO);
    EXPECT_EQ(app.doc.img, original);
}

TEST_F(AppJobsTest, ACopyOfALargePictureIsEncodedOnTheWorker) {
    App app({});
    std::shared_ptr<Image> original = large_picture();
    open(app, original);
    send_command(app, IDM_COPY);
    ASSERT_TRUE(app.job_running());
    EXPECT_EQ(status(app, 0), L"Copying to the clipboard\u2026");
    app.finish_job();
    ASSERT_TRUE(OpenClipboard(app.hwnd));
    const bool bitmap = IsClipboardFormatAvailable(CF_BITMAP) != FALSE;
    std::optional<imaging::Bytes> png = clipboard_bytes(png_clipboard_format());
    CloseClipboard();
    EXPECT_TRUE(bitmap);
    ASSERT_TRUE(png);
    const Image back = imaging::open_memory(std::span<const uint8_t>(*png));
    EXPECT_EQ(back.width(), original->width());
    EXPECT_EQ(bytes_of(back), bytes_of(*original));
}

TEST_F(AppJobsTest, ASmallPictureIsEditedAtOnce) {
    App app({});
    auto small = large_picture(512, 512);
    ASSERT_FALSE(core::edit_in_background(small->width(), small->height()));
    open(app, small);
    send_command(app, IDM_ROTATE_RIGHT);
    EXPECT_FALSE(app.job_running());
    EXPECT_EQ(bytes_of(*app.doc.img),
              bytes_of(imaging::transpose(*small, imaging::Transpose::ROTATE_270)));
}

TEST_F(AppJobsTest, ClosingTheWindowDuringAJobDropsItsResultSafely) {
    std::weak_ptr<Image> input;
    {
        App app({});
        std::shared_ptr<Image> original = large_picture();
        input = original;
        open(app, original);
        original.reset();
        send_command(app, IDM_EFFECT_POLAROID);
        ASSERT_TRUE(app.job_running());
        // The document has not changed: quitting asks nothing. The window goes while the
        // job may still run.
        PostMessageW(app.hwnd, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
        EXPECT_EQ(app.run(), 0);
    }
    // The job ended with the window and let its picture go; its message finds no window.
    EXPECT_TRUE(input.expired());
    winapp_test::pump(50);
}

}  // namespace

namespace {

// The main window while an effect works on a photo-sized picture, for looking at by eye: the
// job's text in the status bar, the Image menu's edits off. Runs when VELUMO_SCREENSHOT_DEMO
// is set, for VELUMO_SCREENSHOT_SECONDS (3 by default), the effect started again whenever it
// ends; VELUMO_SCREENSHOT_DARK=1 shows the dark theme.
TEST_F(AppJobsTest, ScreenshotDemoAJobRunning) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the window";
    App app({});
    if (std::getenv("VELUMO_SCREENSHOT_DARK")) app_test::command(app, IDM_DARK);
    open(app, large_picture(3840, 2400));
    const char* seconds = std::getenv("VELUMO_SCREENSHOT_SECONDS");
    const DWORD until = GetTickCount() + (seconds ? std::atoi(seconds) * 1000 : 3000);
    while (GetTickCount() < until) {
        if (!app.job_running()) send_command(app, IDM_EFFECT_POINTILIZE);
        winapp_test::pump(20);
    }
    app.finish_job();
}

}  // namespace
