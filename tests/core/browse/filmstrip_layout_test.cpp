#include "core/browse/filmstrip_layout.h"

#include <gtest/gtest.h>

namespace {

using core::FilmstripLayout;

FilmstripLayout strip(size_t count, int view_width) {
    FilmstripLayout layout;
    layout.count = count;
    layout.view_width = view_width;
    layout.cell_width = 100;
    return layout;
}

TEST(FilmstripLayout, CellUnderAPoint) {
    const FilmstripLayout s = strip(10, 350);
    EXPECT_EQ(s.index_at(0, 0), 0u);
    EXPECT_EQ(s.index_at(99, 0), 0u);
    EXPECT_EQ(s.index_at(100, 0), 1u);
    EXPECT_EQ(s.index_at(10, 250), 2u);  // scrolled by two and a half cells
    EXPECT_EQ(s.index_at(349, 650), 9u);
    EXPECT_EQ(s.index_at(350, 0), std::nullopt);  // beyond the view
    EXPECT_EQ(s.index_at(-1, 0), std::nullopt);
    EXPECT_EQ(strip(2, 350).index_at(250, 0), std::nullopt);  // past the last cell
}

TEST(FilmstripLayout, CellsInViewAndScrollLimits) {
    const FilmstripLayout s = strip(10, 350);
    EXPECT_EQ(s.max_scroll(), 650);
    EXPECT_EQ(s.visible(0), (FilmstripLayout::Range{0, 4}));  // the fourth in part
    EXPECT_EQ(s.visible(250), (FilmstripLayout::Range{2, 6}));
    EXPECT_EQ(s.visible(9999), (FilmstripLayout::Range{6, 10}));  // clamped to the end
    EXPECT_EQ(strip(2, 350).max_scroll(), 0);
    EXPECT_EQ(strip(2, 350).visible(0), (FilmstripLayout::Range{0, 2}));
    EXPECT_EQ(strip(0, 350).visible(0), (FilmstripLayout::Range{0, 0}));
    EXPECT_EQ(s.clamp_scroll(-5), 0);
}

TEST(FilmstripLayout, CurrentPictureKeptInView) {
    const FilmstripLayout s = strip(20, 350);
    EXPECT_EQ(s.scroll_to_show(2, 0), 0);       // in view: no move
    EXPECT_EQ(s.scroll_to_show(3, 0), 175);     // in part: centred (350 - 175 = 175)
    EXPECT_EQ(s.scroll_to_show(10, 0), 875);    // far away: centred
    EXPECT_EQ(s.scroll_to_show(0, 875), 0);     // centring clamped at the start
    EXPECT_EQ(s.scroll_to_show(19, 0), 1650);   // and at the end
    EXPECT_EQ(s.scroll_to_show(25, 100), 100);  // no such cell: unchanged
}

}  // namespace
