#include "core/view/frame_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/formats/image_sizes.h"
#include "core/ui/status_texts.h"

using core::PopupItem;
using core::Size;

namespace {

std::vector<int> range(int from, int to, int step) {
    std::vector<int> v;
    for (int i = from; i < to; i += step)
        v.push_back(i);
    return v;
}

TEST(FrameMenu, OffersEveryFrameUpToTheLimit) {
    EXPECT_EQ(core::frame_menu_frames(21, 7), range(0, 21, 1));
    EXPECT_EQ(core::frame_menu_frames(2, 0), (std::vector<int>{0, 1}));
    EXPECT_TRUE(core::frame_menu_frames(1, 0).empty());
    EXPECT_TRUE(core::frame_menu_frames(0, 0).empty());
}

TEST(FrameMenu, SamplesLongSequences) {
    // 100 frames, current 5: step 4 gives 0, 4, ..., 96, then the last frame 99 and frame 5.
    std::vector<int> expected = range(0, 97, 4);
    expected.insert(expected.begin() + 2, 5);
    expected.push_back(99);
    EXPECT_EQ(core::frame_menu_frames(100, 5), expected);

    struct Case {
        int count, current;
        size_t items;
    } cases[] = {
        {22, 0, 22},                  // step 1: 0 .. 20 and 21
        {41, 0, 41},                  // step 1: not capped at 21
        {50, 0, 26},                  // 0, 2, ..., 48, 49
        {50, 3, 27},                  // and the current frame
        {50, 49, 26},                 // the current frame is the last one
        {1000, 0, 23}, {100, 8, 26},  // 8 is already on the grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " frames, current " << c.current);
        const std::vector<int> frames = core::frame_menu_frames(c.count, c.current);
        EXPECT_EQ(frames.size(), c.items);
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
        EXPECT_EQ(frames.back(), c.count - 1);
        EXPECT_NE(std::find(frames.begin(), frames.end(), c.current), frames.end());
    }
}

TEST(FrameMenu, ItemsAreNumberedFromOneWithTheCurrentChecked) {
    const std::vector<PopupItem> items = core::frame_menu(100, 5);
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[0], (PopupItem{"1", 1, false}));
    EXPECT_EQ(items[1], (PopupItem{"5", 5, false}));
    EXPECT_EQ(items[2], (PopupItem{"6", 6, true}));
    EXPECT_EQ(items.back(), (PopupItem{"100", 100, false}));
}

TEST(FrameMenu, IcoSizesDescendingWithTheCurrentChecked) {
    const imaging::InfoValue sizes{imaging::InfoList{imaging::InfoValue::ints({16, 16}),
                                                     imaging::InfoValue::ints({48, 48}),
                                                     imaging::InfoValue::ints({32, 32})}};
    const std::vector<Size> sorted = core::sort_sizes(core::sizes_from_info(sizes));
    const int current = core::size_position(sorted, {48, 48});
    EXPECT_EQ(core::frames_text(current, static_cast<int>(sorted.size())), "1 / 3");
    EXPECT_EQ(core::ico_size_menu(sorted, current),
              (std::vector<PopupItem>{{"48 x 48", 1, true}, {"32 x 32", 2}, {"16 x 16", 3}}));
    // Picking "16 x 16" (identifier 3) shows the third of three sizes.
    EXPECT_EQ(core::frames_text(3 - 1, 3), "3 / 3");
}

TEST(FrameMenu, IcnsSizesInListOrder) {
    const imaging::InfoValue sizes{imaging::InfoList{imaging::InfoValue::ints({16, 16, 1}),
                                                     imaging::InfoValue::ints({16, 16, 2}),
                                                     imaging::InfoValue::ints({512, 512, 1})}};
    EXPECT_EQ(core::icns_size_menu(core::icns_sizes_from_info(sizes), 1),
              (std::vector<PopupItem>{
                  {"@1 x 16 x 16", 1}, {"@2 x 16 x 16", 2, true}, {"@1 x 512 x 512", 3}}));
}

TEST(ImageSizes, SortedByWidthThenHeightWithoutRepeats) {
    const imaging::InfoValue sizes{
        imaging::InfoList{imaging::InfoValue::ints({32, 24}), imaging::InfoValue::ints({16, 16}),
                          imaging::InfoValue::ints({32, 32}), imaging::InfoValue::ints({32, 24}),
                          imaging::InfoValue{"not a size"}, imaging::InfoValue::ints({256, 256})}};
    const std::vector<Size> sorted = core::sort_sizes(core::sizes_from_info(sizes));
    EXPECT_EQ(sorted, (std::vector<Size>{{256, 256}, {32, 32}, {32, 24}, {16, 16}}));
    EXPECT_EQ(core::size_position(sorted, {32, 24}), 2);
    EXPECT_EQ(core::size_position(sorted, {64, 64}), 0);  // not in the file: the first entry
    EXPECT_EQ(core::sizes_from_info(core::sizes_to_info(sorted)), sorted);
    EXPECT_TRUE(core::sizes_from_info(imaging::InfoValue{12}).empty());
}

}  // namespace
