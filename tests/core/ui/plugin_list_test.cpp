#include "core/ui/plugin_list.h"

#include <gtest/gtest.h>

namespace {

using core::StateList;

TEST(PluginList, StartsOnlyEnabledEntriesInFolderOrder) {
    EXPECT_EQ(core::plugins_to_start({"a", "b"}, {"b", "c"}), (std::vector<std::string>{"b"}));
    EXPECT_EQ(core::plugins_to_start({"z", "a", "m"}, {"m", "a", "z"}),
              (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_TRUE(core::plugins_to_start({}, {"jpeg_transform"}).empty());
}

TEST(PluginList, TickingAndClearingEditTheList) {
    StateList list{"b", "c"};
    core::set_plugin_enabled(list, "a", true);
    EXPECT_EQ(list, (StateList{"b", "c", "a"}));
    core::set_plugin_enabled(list, "a", false);
    EXPECT_EQ(list, (StateList{"b", "c"}));  // ticked and cleared again: as it was
    core::set_plugin_enabled(list, "b", true);
    EXPECT_EQ(list, (StateList{"b", "c"}));  // no duplicate
    core::set_plugin_enabled(list, "x", false);
    EXPECT_EQ(list, (StateList{"b", "c"}));
    // A name that was stored twice by some other hand is cleared completely.
    StateList twice{"b", "c", "b"};
    core::set_plugin_enabled(twice, "b", false);
    EXPECT_EQ(twice, (StateList{"c"}));
}

TEST(PluginList, CheckBoxChanges) {
    constexpr unsigned CLEARED = 1u << 12, TICKED = 2u << 12, SELECTED = 0x2, FOCUSED = 0x1;
    struct Case {
        unsigned old_state, new_state;
        std::optional<bool> expected;
    } cases[] = {
        {0, TICKED, std::nullopt},  // a row being filled
        {CLEARED, TICKED, true},
        {TICKED, CLEARED, false},
        {CLEARED, CLEARED | SELECTED | FOCUSED, false},  // selection only: clearing is idempotent
        {TICKED, TICKED | SELECTED, true},               // selection only: ticking is idempotent
        {TICKED, 0, std::nullopt},                       // no state image
        {TICKED, 3u << 12, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::check_box_change(c.old_state, c.new_state), c.expected)
            << std::hex << c.old_state << " -> " << c.new_state;
}

}  // namespace
