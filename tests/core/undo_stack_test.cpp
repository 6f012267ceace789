#include "core/undo_stack.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
