#include "imaging/ops/draw.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>

using namespace imaging;

namespace {

const Pixel INK = Pixel::of({255});

int count_set(const Image& img) {
    int n = 0;
    for (size_t i = 0; i < img.byte_size(); ++i)
        n += img.data()[i] != 0;
    return n;
}

bool set(const Image& img, int x, int y) {
    return img.get_pixel(x, y).v[0] != 0;
}

// Mirror symmetry of the drawing about the centre lines of box b.
void expect_symmetric(const Image& img, const ShapeBox& b) {
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) {
            ASSERT_EQ(set(img, x, y), set(img, b.x0 + b.x1 - x, y)) << x << ", " << y;
            ASSERT_EQ(set(img, x, y), set(img, x, b.y0 + b.y1 - y)) << x << ", " << y;
        }
}

}  // namespace

TEST(Draw, RectanglesHaveExactPixelCounts) {
    struct Case {
        const char* name;
        ShapeBox box;
        int outline_width;  // 0: filled
        int count;
    } cases[] = {
        {"filled", {2, 3, 6, 5}, 0, 15},
        {"corners swapped", {6, 5, 2, 3}, 0, 15},
        {"single pixel", {4, 4, 4, 4}, 0, 1},
        {"outline", {1, 1, 8, 8}, 1, 28},
        {"outline width 2", {1, 1, 8, 8}, 2, 48},
        {"outline filling the box", {1, 1, 4, 4}, 2, 16},
        {"clipped", {-5, -5, 2, 1}, 0, 6},
        {"covering everything", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 100},
        {"outline around the image", {-1, -1, 10, 10}, 1, 0},
        {"outside", {20, 20, 30, 30}, 0, 0},
    };
    for (const auto& c : cases) {
        Image img(Mode::L, 10, 10);
        if (c.outline_width)
            draw_rectangle(img, c.box, INK, c.outline_width);
        else
            fill_rectangle(img, c.box, INK);
        EXPECT_EQ(count_set(img), c.count) << c.name;
    }
}

TEST(Draw, EllipseIsSymmetricAndInscribed) {
    for (ShapeBox b : {ShapeBox{3, 2, 15, 10}, ShapeBox{2, 2, 14, 14}, ShapeBox{1, 1, 16, 8}}) {
        Image img(Mode::L, 20, 16);
        fill_ellipse(img, b, INK);
        expect_symmetric(img, b);
        // Touches all four sides of its box, never a corner, nothing outside.
        const int cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        EXPECT_TRUE(set(img, b.x0, cy) && set(img, b.x1, cy));
        EXPECT_TRUE(set(img, cx, b.y0) && set(img, cx, b.y1));
        EXPECT_FALSE(set(img, b.x0, b.y0) || set(img, b.x1, b.y1));
        Image outside = img.copy();
        fill_rectangle(outside, b, Pixel::of({0}));
        EXPECT_EQ(count_set(outside), 0);
    }
}

TEST(Draw, CircleOfThirteenPixels) {
    // The pixel centres inside the circle that fills a 13 x 13 box, row by row.
    Image img(Mode::L, 13, 13);
    fill_ellipse(img, {0, 0, 12, 12}, INK);
    const int widths[13] = {5, 9, 11, 11, 13, 13, 13, 13, 13, 11, 11, 9, 5};
    for (int y = 0; y < 13; ++y) {
        int n = 0;
        for (int x = 0; x < 13; ++x)
            n += set(img, x, y);
        EXPECT_EQ(n, widths[y]) << "row " << y;
    }
}

TEST(Draw, EllipseOutlineIsARing) {
    Image ring(Mode::L, 24, 24);
    draw_ellipse(ring, {2, 2, 21, 21}, INK, 3);
    expect_symmetric(ring, {2, 2, 21, 21});
    EXPECT_FALSE(set(ring, 11, 11));
    EXPECT_TRUE(set(ring, 2, 11) && set(ring, 4, 11) && !set(ring, 5, 11));
    Image disc(Mode::L, 24, 24);
    fill_ellipse(disc, {2, 2, 21, 21}, INK);
    EXPECT_LT(count_set(ring), count_set(disc));
}

TEST(Draw, ShapesFarOutsideAreClipped) {
    Image img(Mode::RGB, 8, 8);
    fill_ellipse(img, {-100, -100, 3, 3}, Pixel::of({1, 2, 3}));
    fill_ellipse(img, {INT_MAX - 10, 0, INT_MAX, 5}, Pixel::of({1, 2, 3}));
    draw_ellipse(img, {-3, -3, 10, 10}, Pixel::of({1, 2, 3}), 100);
    draw_line(img, {-1e9, -1e9}, {1e9, 1e9}, Pixel::of({9, 9, 9}));
    draw_line(img, {-1e300, 3}, {1e300, 3}, Pixel::of({9, 9, 9}), 3);
    draw_line(img, {NAN, 0}, {3, 3}, Pixel::of({9, 9, 9}));
    const PointF far[] = {{-1e12, -1e12}, {1e12, 0}, {0, 1e12}};
    fill_polygon(img, far, Pixel::of({4, 4, 4}));
    EXPECT_THROW(fill_ellipse(img, {INT_MIN, 0, INT_MAX, 5}, INK), Error);
    // The diagonal crosses the image corner to corner.
    Image diag(Mode::L, 8, 8);
    draw_line(diag, {-1e9, -1e9}, {1e9, 1e9}, INK);
    EXPECT_EQ(count_set(diag), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(set(diag, i, i));
}

TEST(Draw, LinesIncludeBothEnds) {
    struct Case {
        const char* name;
        PointF a, b;
        int width;
        int count;
    } cases[] = {
        {"horizontal", {0, 0}, {9, 0}, 1, 10}, {"diagonal", {0, 0}, {4, 4}, 1, 5},
        {"steep", {2, 0}, {3, 9}, 1, 10},      {"dot", {5, 5}, {5, 5}, 1, 1},
        {"wide", {2, 5}, {7, 5}, 3, 18},       {"wide even", {5, 1}, {5, 8}, 2, 16},
        {"zero width", {0, 0}, {9, 9}, 0, 0},
    };
    for (const auto& c : cases) {
        Image img(Mode::L, 12, 12);
        draw_line(img, c.a, c.b, INK, c.width);
        EXPECT_EQ(count_set(img), c.count) << c.name;
        if (c.width > 0) {
            EXPECT_TRUE(set(img, int(c.a.x), int(c.a.y))) << c.name;
            EXPECT_TRUE(set(img, int(c.b.x), int(c.b.y))) << c.name;
        }
    }
}

TEST(Draw, PolygonFillRules) {
    const PointF square[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    Image sq(Mode::L, 12, 12);
    fill_polygon(sq, square, INK);
    EXPECT_EQ(count_set(sq), 100);

    Image outline(Mode::L, 12, 12);
    draw_polygon(outline, square, INK);
    EXPECT_EQ(count_set(outline), 36);

    // A five-pointed star drawn in one stroke: its centre pentagon is crossed twice.
    PointF star[5];
    for (int i = 0; i < 5; ++i) {
        const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        star[i] = {20 + 18 * std::cos(a), 20 + 18 * std::sin(a)};
    }
    Image even_odd(Mode::L, 41, 41);
    fill_polygon(even_odd, star, INK, FillRule::EvenOdd);
    Image non_zero(Mode::L, 41, 41);
    fill_polygon(non_zero, star, INK, FillRule::NonZero);
    EXPECT_FALSE(set(even_odd, 20, 20));
    EXPECT_TRUE(set(non_zero, 20, 20));
    EXPECT_TRUE(set(even_odd, 20, 5) && set(non_zero, 20, 5));  // inside the top point
}

TEST(Draw, ColourFollowsTheMode) {
    struct Case {
        Mode mode;
        Pixel colour, stored;
    } cases[] = {
        {Mode::P, Pixel::of({7}), Pixel::of({7})},
        {Mode::PA, Pixel::of({7, 9}), Pixel::of({7, 9})},
        {Mode::One, Pixel::of({1}), Pixel::of({255})},
        {Mode::RGBA, Pixel::of({1, 2, 3}), Pixel::of({1, 2, 3, 255})},
        {Mode::I, Pixel::of({-70000}), Pixel::of({-70000})},
        {Mode::F, Pixel::of({0.25}), Pixel::of({0.25})},
    };
    for (const auto& c : cases) {
        Image img(c.mode, 4, 4);
        fill_ellipse(img, {0, 0, 3, 3}, c.colour);
        EXPECT_EQ(img.get_pixel(1, 1), c.stored) << mode_name(c.mode);
        draw_line(img, {0, 3}, {3, 3}, c.colour, 2);
        EXPECT_EQ(img.get_pixel(0, 3), c.stored) << mode_name(c.mode);
    }
}
