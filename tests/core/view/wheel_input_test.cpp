#include "core/view/wheel_input.h"

#include <gtest/gtest.h>

using core::ArrowKey;
using core::Axis;
using core::KeyAction;
using core::WheelAction;
using core::WheelMode;

namespace {

TEST(WheelInput, ActionByModeAndKeys) {
    struct Case {
        WheelMode mode;
        bool horizontal, ctrl, shift;
        WheelAction action;
    };
    const Case cases[] = {
        {WheelMode::scroll, false, false, false, WheelAction::scroll_vertical},
        {WheelMode::scroll, false, true, false, WheelAction::zoom},
        {WheelMode::scroll, false, false, true, WheelAction::scroll_horizontal},
        {WheelMode::scroll, true, false, false, WheelAction::scroll_horizontal},
        {WheelMode::scroll, true, true, false, WheelAction::scroll_horizontal},
        {WheelMode::zoom, false, false, false, WheelAction::zoom},
        {WheelMode::zoom, false, false, true, WheelAction::scroll_horizontal},
        {WheelMode::next_image, false, false, false, WheelAction::step_image},
        {WheelMode::next_image, false, true, false, WheelAction::zoom},
        {WheelMode::next_image, true, false, false, WheelAction::scroll_horizontal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::wheel_action(c.mode, c.horizontal, c.ctrl, c.shift), c.action)
            << static_cast<int>(c.mode) << c.horizontal << c.ctrl << c.shift;
    EXPECT_EQ(core::wheel_mode_from_int(2), WheelMode::next_image);
    EXPECT_EQ(core::wheel_mode_from_int(7), WheelMode::scroll);
    EXPECT_EQ(core::wheel_mode_from_int(-1), WheelMode::scroll);
}

TEST(WheelInput, FractionsAddUpToNotches) {
    core::WheelAccumulator a;
    EXPECT_EQ(a.notches(120), 1);
    EXPECT_EQ(a.notches(-360), -3);
    // A touchpad's small deltas: nothing until a notch is full, the rest kept.
    EXPECT_EQ(a.notches(40), 0);
    EXPECT_EQ(a.notches(40), 0);
    EXPECT_EQ(a.notches(50), 1);
    EXPECT_EQ(a.rest(), 10);
    // Turning back drops the rest instead of spending the first 10 of the new direction on it.
    EXPECT_EQ(a.notches(-115), 0);
    EXPECT_EQ(a.rest(), -115);
    EXPECT_EQ(a.notches(-5), -1);
    EXPECT_EQ(a.rest(), 0);
    EXPECT_EQ(a.notches(250), 2);
    a.reset();
    EXPECT_EQ(a.rest(), 0);
}

TEST(WheelInput, ArrowKeys) {
    using K = KeyAction::Kind;
    struct Case {
        const char* name;
        ArrowKey key;
        bool ctrl, frames;
        int max_x, max_y;
        KeyAction action;
    };
    const Case cases[] = {
        {"frames step", ArrowKey::right, false, true, 500, 500, {K::frame, Axis::Horizontal, 1}},
        {"frames back", ArrowKey::left, false, true, 0, 0, {K::frame, Axis::Horizontal, -1}},
        {"ctrl pages a multi-frame picture",
         ArrowKey::left,
         true,
         true,
         500,
         0,
         {K::scroll, Axis::Horizontal, -1, true}},
        {"zoomed: a line right",
         ArrowKey::right,
         false,
         false,
         500,
         0,
         {K::scroll, Axis::Horizontal, 1, false}},
        {"zoomed: up", ArrowKey::up, false, false, 0, 9, {K::scroll, Axis::Vertical, -1, false}},
        {"zoomed: ctrl down pages",
         ArrowKey::down,
         true,
         true,
         0,
         9,
         {K::scroll, Axis::Vertical, 1, true}},
        {"fitted: next picture",
         ArrowKey::right,
         false,
         false,
         0,
         0,
         {K::image, Axis::Horizontal, 1}},
        {"fitted: previous picture",
         ArrowKey::left,
         false,
         false,
         0,
         0,
         {K::image, Axis::Horizontal, -1}},
        {"taller only: left does nothing", ArrowKey::left, false, false, 0, 40, {}},
        {"fitted: up does nothing", ArrowKey::up, false, false, 0, 0, {}},
        {"fitted: ctrl right does nothing", ArrowKey::right, true, false, 0, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::arrow_key_action(c.key, c.ctrl, c.frames, c.max_x, c.max_y), c.action)
            << c.name;
}

}  // namespace
