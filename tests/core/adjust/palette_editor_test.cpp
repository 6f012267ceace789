#include "core/adjust/palette_editor.h"

#include <gtest/gtest.h>

#include "core/colorref.h"

using core::Point;
using imaging::Image;
using imaging::InfoValue;
using imaging::Mode;
using imaging::Palette;

namespace {

constexpr uint32_t BG = 0x444444;

// A 'P' image as loaded from a file whose entry 1 (250, 10, 20) is transparent: the palette
// shows the background there and `transcolor` keeps the file's colour.
Image loaded_transparent() {
    Image img(Mode::P, 4, 2);
    img.set_palette(Palette{{0, 0, 0, 0x44, 0x44, 0x44, 0, 200, 0}});
    img.info_set("transparency", 1);
    img.info_set("transcolor", InfoValue::ints({250, 10, 20}));
    for (int x = 0; x < 4; ++x)
        img.row(0)[x] = static_cast<uint8_t>(x % 3);
    return img;
}

TEST(PaletteEditor, ColorrefsAndBack) {
    const Palette p{{1, 2, 3, 255, 0, 128}};
    const std::vector<uint32_t> crs = core::palette_colorrefs(p);
    EXPECT_EQ(crs, (std::vector<uint32_t>{0x030201, 0x8000FF}));
    EXPECT_EQ(core::palette_from_colorrefs(crs), p);
}

TEST(PaletteEditor, StartsWithTheTrueColourOfTheTransparentEntry) {
    const core::PaletteEdit edit = core::start_palette_edit(loaded_transparent());
    EXPECT_EQ(edit.trans, 1);
    EXPECT_EQ(edit.palette, (std::vector<uint32_t>{0, core::RGB_TO_CR(250, 10, 20), 0x00C800}));

    // A mark naming no entry, or on a 'PA' image, is no mark.
    Image outside = loaded_transparent();
    outside.info_set("transparency", 7);
    EXPECT_EQ(core::start_palette_edit(outside).trans, -1);
    Image pa(Mode::PA, 2, 2);
    pa.info_set("transparency", 1);
    EXPECT_EQ(core::start_palette_edit(pa).trans, -1);
    EXPECT_FALSE(core::can_mark_transparent(pa));
    EXPECT_TRUE(core::can_mark_transparent(outside));
}

TEST(PaletteEditor, RightClickMovesOrRemovesTheMark) {
    core::PaletteEdit edit{{0, 1, 2}, 1};
    core::toggle_transparent(edit, 2);
    EXPECT_EQ(edit.trans, 2);
    core::toggle_transparent(edit, 2);
    EXPECT_EQ(edit.trans, -1);
    core::toggle_transparent(edit, 0);
    EXPECT_EQ(edit.trans, 0);
}

TEST(PaletteEditor, ApplyShowsTheBackgroundAtTheTransparentEntry) {
    core::PaletteEdit edit = core::start_palette_edit(loaded_transparent());
    edit.palette[2] = 0xFF0000;  // blue
    EXPECT_EQ(core::preview_palette(edit, 0x102030),
              (Palette{{0, 0, 0, 0x30, 0x20, 0x10, 0, 0, 255}}));
}

TEST(PaletteEditor, OkKeepsTheTrueColourInTranscolor) {
    Image img = loaded_transparent();
    core::PaletteEdit edit = core::start_palette_edit(img);
    core::toggle_transparent(edit, 2);  // the mark moves to the green entry
    core::confirm_palette_edit(img, edit, BG);
    EXPECT_EQ(img.palette(), (Palette{{0, 0, 0, 250, 10, 20, 0x44, 0x44, 0x44}}));
    ASSERT_TRUE(img.info_get("transparency"));
    EXPECT_EQ(img.info_get("transparency")->as_int(), 2);
    EXPECT_EQ(img.info_get("transcolor")->as_ints(), (std::vector<int64_t>{0, 200, 0}));

    core::toggle_transparent(edit, 2);
    core::confirm_palette_edit(img, edit, BG);
    EXPECT_EQ(img.palette(), (Palette{{0, 0, 0, 250, 10, 20, 0, 200, 0}}));
    EXPECT_FALSE(img.info_get("transparency"));
    EXPECT_FALSE(img.info_get("transcolor"));
}

TEST(PaletteEditor, TruePaletteIsWhatTheFileHeld) {
    EXPECT_EQ(core::true_palette(loaded_transparent()),
              (Palette{{0, 0, 0, 250, 10, 20, 0, 200, 0}}));
    Image broken = loaded_transparent();
    broken.info_set("transcolor", InfoValue::ints({1, 2}));
    EXPECT_EQ(core::true_palette(broken), broken.palette());
}

TEST(PaletteEditor, ImportedPaletteCoversEveryIndexInUse) {
    Image img(Mode::P, 3, 1);
    img.set_palette(Palette::greyscale(256));
    img.row(0)[2] = 5;
    const Image out = core::image_with_palette(img, Palette{{9, 9, 9, 8, 8, 8}}, BG);
    ASSERT_EQ(out.palette().size(), 6);
    EXPECT_EQ(out.palette().at(1), (std::array<uint8_t, 3>{8, 8, 8}));
    EXPECT_EQ(out.palette().at(5), (std::array<uint8_t, 3>{0, 0, 0}));

    Image pa(Mode::PA, 2, 1);
    pa.set_palette(Palette::greyscale(256));
    pa.row(0)[2] = 3;    // index of the second pixel
    pa.row(0)[3] = 200;  // alpha, not an index
    EXPECT_EQ(core::highest_index_used(pa), 3);
    EXPECT_EQ(core::image_with_palette(pa, Palette{{1, 1, 1}}, BG).palette().size(), 4);
}

TEST(PaletteEditor, ImportedPaletteKeepsTheTransparentMark) {
    const Palette file{{10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40}};
    const Image out = core::image_with_palette(loaded_transparent(), file, BG);
    EXPECT_EQ(out.palette().at(1), (std::array<uint8_t, 3>{0x44, 0x44, 0x44}));
    EXPECT_EQ(out.info_get("transcolor")->as_ints(), (std::vector<int64_t>{20, 20, 20}));
    EXPECT_EQ(core::true_palette(out), file);

    // The marked entry is gone from the shorter palette and no pixel uses it.
    Image unused = loaded_transparent();
    unused.info_set("transparency", 2);
    for (int x = 0; x < 4; ++x)
        unused.row(0)[x] = 0;
    const Image dropped = core::image_with_palette(unused, Palette{{7, 7, 7}}, BG);
    EXPECT_EQ(dropped.palette(), (Palette{{7, 7, 7}}));
    EXPECT_FALSE(dropped.info_get("transparency"));
    EXPECT_FALSE(dropped.info_get("transcolor"));
}

TEST(PaletteEditor, GridGeometryAndHits) {
    EXPECT_EQ(core::swatch_corner(0), (Point{5, 5}));
    EXPECT_EQ(core::swatch_corner(17), (Point{25, 25}));
    EXPECT_EQ(core::swatch_corner(255), (Point{305, 305}));
    struct Case {
        Point p;
        int count;
        int index;
    } cases[] = {
        {{5, 5}, 256, 0},    {{20, 20}, 256, 0},     {{24, 24}, 256, 0},  // the gap belongs to it
        {{25, 5}, 256, 1},   {{320, 320}, 256, 255}, {{45, 25}, 256, 18},
        {{4, 30}, 256, -1},   // left of the grid, not the end of the row above
        {{326, 5}, 256, -1},  // right of the last column
        {{5, 4}, 256, -1},   {{5, 25}, 16, -1},      {{324, 5}, 16, 15},
        {{5, 330}, 256, -1}, {{65, 5}, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << " of " << c.count);
        EXPECT_EQ(core::swatch_at(c.p, c.count), c.index);
    }
    EXPECT_EQ(core::palette_grid_size(256), (core::Size{326, 326}));
    EXPECT_EQ(core::palette_grid_size(16), (core::Size{326, 26}));
    EXPECT_EQ(core::palette_grid_size(17), (core::Size{326, 46}));
    EXPECT_EQ(core::palette_grid_size(2), (core::Size{326, 26}));
}

TEST(PaletteEditor, PickMapsTheCursorThroughTheZoom) {
    const core::Rect view{100, 50, 50, 40};  // a 100 x 80 image at 50 %
    const core::Rect dialog{140, 80, 200, 200};
    const core::Size image{100, 80};
    using P = std::optional<Point>;
    auto pick = [&](Point cursor) {
        return core::picked_pixel(cursor, view, view, dialog, 0.5, image);
    };
    EXPECT_EQ(pick({101, 51}), (P{{2, 2}}));
    EXPECT_EQ(pick({139, 79}), (P{{78, 58}}));
    EXPECT_EQ(pick({145, 85}), std::nullopt);  // over the dialog
    EXPECT_EQ(pick({99, 60}), std::nullopt);
    EXPECT_EQ(pick({150, 60}), std::nullopt);
    // At 300 % a pixel is three screen pixels wide; the view reaches past the canvas, whose
    // visible part starts at y 60.
    const core::Rect big{100, 50, 300, 240};
    const core::Rect visible{100, 60, 200, 100};
    EXPECT_EQ(core::picked_pixel({108, 65}, big, visible, {}, 3.0, image), (P{{2, 5}}));
    EXPECT_EQ(core::picked_pixel({108, 55}, big, visible, {}, 3.0, image), std::nullopt);
}

TEST(PaletteEditor, EditorGoesBesideTheMainWindow) {
    const core::Rect work{0, 0, 1024, 740};
    const core::Size dialog{350, 450};
    using P = std::optional<Point>;
    EXPECT_EQ(core::place_beside({0, 10, 480, 300}, dialog, work), (P{{480, 10}}));
    EXPECT_EQ(core::place_beside({600, 400, 400, 300}, dialog, work), (P{{250, 290}}));
    EXPECT_EQ(core::place_beside({100, 0, 800, 600}, dialog, work), std::nullopt);
    // A dialog taller than the work area keeps its title bar on screen.
    EXPECT_EQ(core::place_beside({0, 100, 480, 300}, {350, 900}, work), (P{{480, 0}}));
}

TEST(PaletteEditor, IndexUnderAPixel) {
    Image pa(Mode::PA, 2, 1);
    pa.set_palette(Palette{{0, 0, 0, 1, 1, 1}});
    pa.row(0)[0] = 1;
    pa.row(0)[1] = 0;
    pa.row(0)[2] = 9;  // past the palette
    EXPECT_EQ(core::palette_index_at(pa, {0, 0}), 1);
    EXPECT_EQ(core::palette_index_at(pa, {1, 0}), -1);
    EXPECT_EQ(core::palette_index_at(pa, {2, 0}), -1);
}

TEST(PaletteEditor, Texts) {
    EXPECT_EQ(core::palette_index_text(17), "Index: 17");
    EXPECT_EQ(core::palette_value_text(core::RGB_TO_CR(250, 10, 0)), "Value: RGB(250, 10, 0)");
}

}  // namespace
