#include "core/document/undo_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/checked.h"
#include "imaging/error.h"

using core::EVENT_CAN_REDO_CHANGED;
using core::EVENT_CAN_UNDO_CHANGED;
using core::UndoStack;

namespace {

imaging::ImagePtr image() {
    return std::make_shared<imaging::Image>(imaging::Mode::L, 1, 1);
}

// Records every event as "U1", "R0", ...
struct Recorder {
    std::vector<std::string> events;
    explicit Recorder(UndoStack& stack) {
        stack.connect(EVENT_CAN_UNDO_CHANGED,
                      [this](bool v) { events.push_back(v ? "U1" : "U0"); });
        stack.connect(EVENT_CAN_REDO_CHANGED,
                      [this](bool v) { events.push_back(v ? "R1" : "R0"); });
    }
};

}  // namespace

TEST(UndoStack, UndoRedoAndPushAfterUndoDropsTheRedoBranch) {
    UndoStack stack;
    Recorder rec(stack);
    auto base = image(), a = image(), b = image(), c = image();
    stack.clear(base);
    stack.push(a);
    stack.push(b);
    EXPECT_EQ(stack.undo(), a);
    EXPECT_EQ(stack.undo(), base);
    EXPECT_FALSE(stack.can_undo());
    EXPECT_EQ(stack.redo(), a);
    EXPECT_TRUE(stack.can_undo());
    stack.push(c);
    EXPECT_EQ(stack.size(), 3u);
    EXPECT_FALSE(stack.can_redo());
    EXPECT_EQ(stack.undo(), a);
    EXPECT_EQ(stack.undo(), base);
    EXPECT_EQ(stack.undo(), nullptr);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"U1", "R1", "U0", "U1", "R0", "R1", "U0"}));
}

TEST(UndoStack, EmptyHistoryGivesNothingAndEmitsNothing) {
    UndoStack stack;
    Recorder rec(stack);
    EXPECT_EQ(stack.undo(), nullptr);
    EXPECT_EQ(stack.redo(), nullptr);
    stack.clear();
    stack.clear(image());
    EXPECT_EQ(stack.undo(), nullptr);
    EXPECT_EQ(stack.redo(), nullptr);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(stack.index(), 0);
}

TEST(UndoStack, TenPushesEmitCanUndoOnce) {
    UndoStack stack;
    Recorder rec(stack);
    stack.clear(image());
    for (int i = 0; i < 10; ++i)
        stack.push(image());
    EXPECT_EQ(rec.events, std::vector<std::string>{"U1"});
}

TEST(UndoStack, PushOntoEmptyHistoryReportsUndoButUndoGivesNothing) {
    UndoStack stack;
    stack.clear();
    stack.push(image());
    EXPECT_TRUE(stack.can_undo());
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(stack.undo(), nullptr);
}

TEST(UndoStack, ClearEmitsOnlyForFlagsThatWereSet) {
    UndoStack stack;
    stack.clear(image());
    stack.push(image());
    stack.push(image());
    stack.undo();
    Recorder rec(stack);
    stack.clear(image());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"U0", "R0"}));
}

TEST(UndoStack, DisconnectRemovesOneRegistration) {
    UndoStack stack;
    int calls = 0;
    auto counter = [&](bool) { ++calls; };
    auto first = stack.connect(EVENT_CAN_UNDO_CHANGED, counter);
    stack.connect(EVENT_CAN_UNDO_CHANGED, counter);
    stack.disconnect(EVENT_CAN_UNDO_CHANGED, first);
    stack.disconnect(EVENT_CAN_UNDO_CHANGED, 12345);  // unknown: ignored
    stack.clear(image());
    stack.push(image());
    EXPECT_EQ(calls, 1);
}

namespace {

using imaging::Image;
using imaging::Mode;

constexpr Mode DOCUMENT_MODES[] = {Mode::One, Mode::L,   Mode::P,    Mode::LA,
                                   Mode::PA,  Mode::RGB, Mode::RGBA, Mode::CMYK};
constexpr int WIDTH = 640, HEIGHT = 480;
constexpr size_t LARGEST = size_t{WIDTH} * HEIGHT * 4;

uint8_t noise(uint64_t n) {
    n = (n ^ (n >> 31)) * 0x7fb5d329728ea185ULL;
    n = (n ^ (n >> 27)) * 0x81dadef4bc2dd44dULL;
    return static_cast<uint8_t>(n ^ (n >> 33));
}

// State n of a test history: mode, palette, info and pixels all depend on n. Even states are
// smooth (they compress well), odd ones noise (they hardly compress).
imaging::ImagePtr state(int n) {
    const Mode mode = DOCUMENT_MODES[n % 8];
    auto img = std::make_shared<Image>(Image::uninitialized(mode, WIDTH, HEIGHT));
    const size_t row = img->stride();
    for (int y = 0; y < HEIGHT; ++y)
        for (size_t i = 0; i < row; ++i)
            img->row(y)[i] = n % 2 ? noise((uint64_t{1} << 40) * n + y * row + i)
                                   : static_cast<uint8_t>(n + y + i / 16);
    if (imaging::mode_info(mode).has_palette)
        img->set_palette(imaging::Palette{{static_cast<uint8_t>(n), 1, 2, 3, 4, 5}});
    img->info_set("state", n);
    img->info_set("icc_profile", imaging::Bytes(3000, static_cast<uint8_t>(n)));
    img->set_format(n ? "" : "PNG");
    return img;
}

void expect_state(const imaging::ImagePtr& img, int n) {
    ASSERT_TRUE(img) << n;
    const imaging::ImagePtr want = state(n);
    ASSERT_EQ(img->mode(), want->mode()) << n;
    ASSERT_EQ(img->width(), WIDTH);
    ASSERT_EQ(img->height(), HEIGHT);
    EXPECT_EQ(0, std::memcmp(img->data(), want->data(), want->byte_size())) << n;
    EXPECT_EQ(img->palette(), want->palette()) << n;
    EXPECT_EQ(img->info(), want->info()) << n;
    EXPECT_EQ(img->format(), want->format()) << n;
}

core::UndoMemory small_budget() {
    core::UndoMemory memory;
    memory.memory_budget = size_t{1} << 20;
    return memory;
}

}  // namespace

TEST(UndoStack, MemoryStaysBoundedAndEveryStateComesBackExactly) {
    const core::UndoMemory memory = small_budget();
    UndoStack stack(memory);
    UndoStack plain;  // the same steps with tiny images, which stay whole
    Recorder rec(stack), plain_rec(plain);
    constexpr int EDITS = 40;  // about 28 MB of images
    stack.clear(state(0));
    plain.clear(image());
    imaging::ImagePtr kept = state(7);  // still held here: the history hands out this object
    size_t peak = 0;
    for (int n = 1; n <= EDITS; ++n) {
        stack.push(n == 7 ? kept : state(n));
        plain.push(image());
        peak = std::max(peak, stack.held_bytes());
    }
    stack.wait_idle();
    // Two whole neighbours at most, the rest compressed within the budget or in the file.
    EXPECT_LE(stack.held_bytes(), memory.memory_budget + 2 * LARGEST);
    EXPECT_LE(peak, memory.memory_budget + 5 * LARGEST);

    for (int n = EDITS - 1; n >= 0; --n) {
        imaging::ImagePtr img = stack.undo();
        plain.undo();
        expect_state(img, n);
        if (n == 7) {
            EXPECT_EQ(img, kept);
        }
    }
    EXPECT_EQ(stack.undo(), nullptr);
    stack.wait_idle();
    EXPECT_LE(stack.held_bytes(), memory.memory_budget + 2 * LARGEST);
    for (int n = 1; n <= EDITS; ++n) {
        expect_state(stack.redo(), n);
        plain.redo();
    }
    EXPECT_EQ(stack.redo(), nullptr);
    EXPECT_EQ(rec.events, plain_rec.events);
}

TEST(UndoStack, AStepThatCannotGetItsMemoryChangesNothing) {
    UndoStack stack(small_budget());
    stack.clear(state(0));
    for (int n = 1; n <= 3; ++n)
        stack.push(state(n));
    stack.wait_idle();
    expect_state(stack.undo(), 2);  // a neighbour: kept whole
    Recorder rec(stack);
    const uint64_t budget = imaging::pixel_budget();
    imaging::set_pixel_budget(100);  // state 1 is compressed and now too large to make
    EXPECT_THROW(stack.undo(), imaging::Error);
    imaging::set_pixel_budget(budget);
    EXPECT_EQ(stack.index(), 2);
    expect_state(stack.current(), 2);
    EXPECT_TRUE(rec.events.empty());
    expect_state(stack.undo(), 1);
    expect_state(stack.undo(), 0);
}

namespace {

// Frames whose pixels are all the frame number.
class NumberedFrames : public imaging::FrameSource {
  public:
    int frame_count() const override { return 8; }
    void seek(Image& image, int index) override {
        std::memset(image.data(), index, image.byte_size());
    }
};

}  // namespace

TEST(UndoStack, AFrameChosenInPlaceIsTheFrameUndoComesBackTo) {
    UndoStack stack(small_budget());
    auto frames = std::make_shared<NumberedFrames>();
    auto base = std::make_shared<Image>(Mode::L, WIDTH, HEIGHT);
    base->set_frame_source(frames, 0);
    stack.clear(base);
    base.reset();
    stack.push(state(1));
    stack.push(state(2));  // the base is compressed at frame 0
    stack.wait_idle();
    stack.undo();
    imaging::ImagePtr shown = stack.undo();
    ASSERT_EQ(shown->frame_index(), 0);
    shown->seek(5);  // the document steps to another frame in place
    shown.reset();
    stack.push(state(3));
    stack.push(state(4));
    stack.wait_idle();
    stack.undo();
    shown = stack.undo();
    EXPECT_EQ(shown->frame_source(), frames);
    EXPECT_EQ(shown->frame_index(), 5);
    EXPECT_EQ(shown->get_pixel(WIDTH - 1, HEIGHT - 1), imaging::Pixel::of({5}));
}
