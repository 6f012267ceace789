#include "core/document/state.h"

#include <gtest/gtest.h>

using core::State;
using core::WindowPlacement;

namespace {

TEST(State, Defaults) {
    const State s = core::default_state();
    EXPECT_EQ(s.size(), 19u);
    EXPECT_EQ(core::window_placement(s), (WindowPlacement{-2147483647 - 1, -2147483647 - 1,
                                                          -2147483647 - 1, -2147483647 - 1}));
    EXPECT_EQ(core::state_int(s, "bg_color"), 0x444444);
    EXPECT_EQ(core::state_list(s, "plugins"), (core::StateList{"jpeg_transform"}));
    EXPECT_EQ(core::state_int(s, "bgcolor_new"), 0xFFFFFF);
    EXPECT_FALSE(core::state_bool(s, "use_dark"));
    EXPECT_TRUE(core::state_bool(s, "show_toolbar"));
    EXPECT_TRUE(core::state_bool(s, "resize_window"));
    EXPECT_FALSE(core::state_bool(s, "ask_save"));
    EXPECT_TRUE(core::state_bool(s, "quick_preview"));
    EXPECT_EQ(core::state_int(s, "mouse_wheel"), 0);  // the plain wheel scrolls
    EXPECT_TRUE(core::state_bool(s, "color_management"));
    EXPECT_EQ(core::state_int(s, "sort_by"), 0);  // by name
    EXPECT_FALSE(core::state_bool(s, "sort_descending"));
    EXPECT_EQ(core::state_int(s, "slideshow_interval"), 4);
    EXPECT_FALSE(core::state_bool(s, "slideshow_shuffle"));
    EXPECT_TRUE(core::state_bool(s, "slideshow_loop"));
    EXPECT_TRUE(core::state_list(s, "last_folder").empty());
    EXPECT_FALSE(core::state_bool(s, "show_filmstrip"));
    EXPECT_TRUE(core::state_bool(s, "auto_rotate"));
}

TEST(State, MissingOrMistypedValuesReadAsTheDefault) {
    State s = core::default_state();
    s.erase("show_toolbar");
    s["resize_window"] = 7;
    s["bg_color"] = true;
    s["plugins"] = core::StateList{};
    s["use_dark"] = true;
    EXPECT_TRUE(core::state_bool(s, "show_toolbar"));
    EXPECT_TRUE(core::state_bool(s, "resize_window"));
    EXPECT_EQ(core::state_int(s, "bg_color"), 0x444444);
    EXPECT_TRUE(core::state_list(s, "plugins").empty());  // an empty list is a value
    EXPECT_TRUE(core::state_bool(s, "use_dark"));
}

TEST(State, WindowPlacementRoundTripAndPartialMaps) {
    State s = core::default_state();
    core::set_window_placement(s, {10, 20, 800, 600});
    EXPECT_EQ(core::window_placement(s), (WindowPlacement{10, 20, 800, 600}));
    s["window"] = core::StateMap{{"left", 3}};
    EXPECT_EQ(core::window_placement(s).left, 3);
    EXPECT_EQ(core::window_placement(s).height, core::WINDOW_COORD_DEFAULT);
}

TEST(State, PlacementStoredAtQuitKeepsMonitorCoordinatesAndMaximised) {
    // A monitor left of the primary one has negative coordinates: they are kept.
    EXPECT_EQ(core::placement_from_window_rect({-1600, -3, 1000, 700}),
              (WindowPlacement{-1600, -3, 1000, 700}));
    EXPECT_EQ(core::placement_from_window_rect({40, 30, 1000, 700}, true),
              (WindowPlacement{40, 30, 1000, 700, true}));
    // The maximised flag round-trips through the map; an old map without it reads as normal.
    State s = core::default_state();
    core::set_window_placement(s, {-1600, 20, 800, 600, true});
    EXPECT_EQ(core::window_placement(s), (WindowPlacement{-1600, 20, 800, 600, true}));
    s["window"] = core::StateMap{{"left", 3}, {"top", 4}, {"width", 5}, {"height", 6}};
    EXPECT_FALSE(core::window_placement(s).maximized);
}

TEST(State, ToggleFlipsATruthValue) {
    State s = core::default_state();
    EXPECT_FALSE(core::toggle_state(s, "resize_window"));
    EXPECT_FALSE(core::state_bool(s, "resize_window"));
    EXPECT_TRUE(core::toggle_state(s, "resize_window"));
    EXPECT_TRUE(core::toggle_state(s, "ask_save"));
}

}  // namespace
