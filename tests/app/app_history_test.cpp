// The history behind the main window when memory runs short: an edit whose result cannot be
// made, or a step whose image cannot be brought back, leaves the document as it was and says
// so in the status bar.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/resources.h"
#include "imaging/checked.h"
#include "imaging/error.h"
#include "imaging/ops/invert.h"
#include "imaging/ops/transpose.h"

namespace {

using app_test::command;
using app_test::menu_enabled;
using app_test::status;
using imaging::Image;
using imaging::Mode;

// Large enough that the history compresses it once it is two steps away.
std::shared_ptr<Image> picture() {
    auto img = std::make_shared<Image>(Mode::RGB, 200, 150);
    for (int y = 0; y < 150; ++y)
        for (size_t i = 0; i < img->stride(); ++i)
            img->row(y)[i] = static_cast<uint8_t>(y * 3 + i % 251);
    return img;
}

using AppHistoryTest = app_test::DocumentTest;

TEST_F(AppHistoryTest, AnEditWithoutMemoryForItsResultChangesNothing) {
    // On the window's thread, and on the worker for a large picture.
    for (const std::shared_ptr<Image>& original :
         {picture(), std::make_shared<Image>(Mode::RGB, 1200, 900)}) {
        SCOPED_TRACE(original->width());
        App app({});
        open(app, original);
        std::atomic<int> tries{0};
        app.run_edit([&](const Image&) -> std::optional<Image> {
            ++tries;
            throw imaging::OutOfMemory("out of memory: cannot allocate a 200 x 150 image");
        });
        app.finish_job();
        EXPECT_EQ(tries.load(), 2);  // once more after the history's background work is done
        EXPECT_EQ(status(app, 0), L"Not enough memory for this operation");
        expect_unchanged(app, original);
        EXPECT_FALSE(menu_enabled(app, IDM_UNDO));

        app.run_edit([](const Image&) -> std::optional<Image> { throw std::bad_alloc(); });
        app.finish_job();
        EXPECT_EQ(status(app, 0), L"Not enough memory for this operation");
        expect_unchanged(app, original);
    }
}

TEST_F(AppHistoryTest, AStepWhoseImageCannotComeBackChangesNothing) {
    App app({});
    auto original = picture();
    open(app, original);
    const Image inverted = imaging::invert(*original);
    original.reset();
    command(app, IDM_INVERT);
    command(app, IDM_FLIP_HORIZONTAL);
    command(app, IDM_INVERT);
    app.doc.undo_stack.wait_idle();  // the inverted picture is compressed by now
    command(app, IDM_UNDO);
    const imaging::ImagePtr shown = app.doc.img;

    const uint64_t budget = imaging::pixel_budget();
    imaging::set_pixel_budget(100);
    command(app, IDM_UNDO);
    imaging::set_pixel_budget(budget);
    EXPECT_EQ(app.doc.img, shown);
    EXPECT_EQ(app.doc.undo_stack.index(), 2);
    EXPECT_NE(status(app, 0), L"");
    EXPECT_TRUE(menu_enabled(app, IDM_UNDO));
    EXPECT_TRUE(menu_enabled(app, IDM_REDO));

    command(app, IDM_UNDO);
    ASSERT_EQ(app.doc.undo_stack.index(), 1);
    EXPECT_EQ(0, std::memcmp(app.doc.img->data(), inverted.data(), inverted.byte_size()));
}

}  // namespace
