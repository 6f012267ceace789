#include "core/adjust/gradation_curve.h"

#include <gtest/gtest.h>

#include "core/view/display_bitmap.h"

using core::CurvePoint;
using core::CurvePoints;
using core::CurveSpline;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

namespace {

TEST(GradationCurve, TwoPointsGiveTheIdentity) {
    const imaging::Lut table = core::curve_lut(CurveSpline(CurvePoints().points()));
    EXPECT_EQ(table, imaging::identity_lut());
}

TEST(GradationCurve, ThreePointsGiveTheNaturalSpline) {
    // Knots at parameters 0, 1, 2; the middle second derivative is 1.5 (p0 - 2 p1 + p2), so
    // half-way along the first piece the curve is (p0 + p1) / 2 - m1 / 16:
    // x = 64 + 1.5 / 16 = 64.09375, y = 100 + 217.5 / 16 = 113.59375.
    const CurveSpline spline({{0, 0}, {128, 200}, {255, 255}});
    const auto [x, y] = spline.at(0.5);
    EXPECT_DOUBLE_EQ(x, 64.09375);
    EXPECT_DOUBLE_EQ(y, 113.59375);
    EXPECT_NEAR(spline.y_at(64.09375), 113.59375, 1e-9);
    const imaging::Lut table = core::curve_lut(spline);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[128], 200);
    EXPECT_EQ(table[255], 255);
    for (int v = 1; v < 256; ++v)
        ASSERT_GE(table[v], table[v - 1]) << v;
    // The samples run from the first to the last control point.
    const auto samples = spline.sample(core::CURVE_SAMPLE_SIZE);
    ASSERT_EQ(samples.size(), 256u);
    EXPECT_DOUBLE_EQ(samples.front().first, 0.0);
    EXPECT_DOUBLE_EQ(samples.back().second, 255.0);
}

TEST(GradationCurve, OvershootIsClampedToTheByteRange) {
    // A steep rise to 250 at x = 40 bulges above 255 on the way to the end point, and a dip
    // at the start goes below 0.
    const imaging::Lut high = core::curve_lut(CurveSpline({{0, 0}, {40, 250}, {255, 255}}));
    EXPECT_GT(CurveSpline({{0, 0}, {40, 250}, {255, 255}}).y_at(100), 255.0);
    EXPECT_EQ(high[100], 255);
    const imaging::Lut low = core::curve_lut(CurveSpline({{0, 0}, {215, 5}, {255, 255}}));
    EXPECT_LT(CurveSpline({{0, 0}, {215, 5}, {255, 255}}).y_at(100), 0.0);
    EXPECT_EQ(low[100], 0);
    for (int v : high)
        ASSERT_LE(v, 255);
    for (int v : low)
        ASSERT_GE(v, 0);
}

TEST(GradationCurve, PressGrabsWithinFifteenUnitsAndAddsFartherAway) {
    CurvePoints points;
    EXPECT_EQ(points.press(128, 100), 1u);
    EXPECT_EQ(points.points().size(), 3u);
    EXPECT_EQ(points.press(143, 90), 1u);  // 15 away: grabbed and moved
    EXPECT_EQ(points.points()[1], (CurvePoint{143, 90}));
    EXPECT_EQ(points.press(159, 80), 2u);  // 16 away: a new point after it
    EXPECT_EQ(points.press(20, 10), 1u);   // before the nearest
    ASSERT_EQ(points.points().size(), 5u);
    // Dragging stops one unit inside the neighbours.
    points.drag(1, 200, 30);
    EXPECT_EQ(points.points()[1], (CurvePoint{142, 30}));
    points.drag(1, -50, 30);
    EXPECT_EQ(points.points()[1], (CurvePoint{1, 30}));
    // End points never move; right clicks remove only near inner points.
    points.drag(0, 10, 10);
    EXPECT_EQ(points.points()[0], (CurvePoint{0, 0}));
    EXPECT_FALSE(points.remove_near(240));
    EXPECT_TRUE(points.remove_near(170));
    EXPECT_EQ(points.points().size(), 4u);
    points.reset();
    EXPECT_EQ(points.points(), (std::vector<CurvePoint>{{0, 0}, {255, 255}}));
    EXPECT_FALSE(points.remove_near(0));
}

TEST(GradationCurve, OneChannelOrAllChannelsAlphaIncluded) {
    const Image rgba = Image::filled(Mode::RGBA, 2, 1, Pixel::of({10, 20, 30, 40}));
    imaging::Lut plus = imaging::identity_lut();
    for (int& v : plus)
        v += 5;
    EXPECT_EQ(core::apply_curve(rgba, plus, 0).get_pixel(1, 0), Pixel::of({15, 25, 35, 45}));
    EXPECT_EQ(core::apply_curve(rgba, plus, 1).get_pixel(1, 0), Pixel::of({15, 20, 30, 40}));
    EXPECT_EQ(core::apply_curve(rgba, plus, 3).get_pixel(0, 0), Pixel::of({10, 20, 35, 40}));
    EXPECT_EQ(core::curve_channel_names(Mode::CMYK).size(), 5u);
    EXPECT_TRUE(core::curve_channel_names(Mode::LA).empty());
}

TEST(GradationCurve, WorkingInputAndResultByDocumentMode) {
    EXPECT_EQ(core::curve_working_input(Image(Mode::One, 2, 2))->mode(), Mode::L);
    EXPECT_FALSE(core::curve_working_input(Image(Mode::RGBA, 2, 2)));
    std::optional<Image> working = core::curve_working_input(Image(Mode::P, 2, 2));
    ASSERT_TRUE(working);
    EXPECT_EQ(working->mode(), Mode::RGB);
    EXPECT_EQ(core::curve_result_for_document(std::move(*working), Mode::P).mode(), Mode::P);
    std::optional<Image> with_alpha = core::curve_working_input(Image(Mode::PA, 2, 2));
    ASSERT_TRUE(with_alpha);
    EXPECT_EQ(with_alpha->mode(), Mode::RGBA);
    EXPECT_EQ(core::curve_result_for_document(std::move(*with_alpha), Mode::PA).mode(), Mode::PA);
    EXPECT_EQ(core::curve_result_for_document(Image(Mode::RGB, 2, 2), Mode::RGB).mode(), Mode::RGB);
}

TEST(GradationCurve, DisplayRowsMatchTheAppliedCurve) {
    Image rgb(Mode::RGB, 5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            rgb.put_pixel(x, y, Pixel::of({double(40 * x), double(50 * y), double(10 * x + y)}));
    const imaging::Lut table = core::curve_lut(CurveSpline({{0, 0}, {60, 200}, {255, 255}}));
    for (int channel : {0, 2}) {
        const Image expected = core::apply_curve(rgb, table, channel);
        const size_t stride = core::display_stride(5);
        std::vector<uint8_t> rows(stride * 3, 0), direct(stride * 3, 0);
        core::write_display_rows(expected, {0, 0, 0}, rows.data(), stride);
        ASSERT_TRUE(core::write_curve_display_rows(rgb, table, channel, direct.data(), stride));
        EXPECT_EQ(direct, rows) << channel;
    }
    // Large enough to be written by two threads: both halves right.
    Image large(Mode::RGB, 1200, 1000);
    for (int y = 0; y < 1000; y += 333)
        for (int x = 0; x < 1200; x += 7)
            large.put_pixel(x, y, Pixel::of({double(x % 256), double(y % 256), 90}));
    const size_t large_stride = core::display_stride(1200);
    std::vector<uint8_t> expected(large_stride * 1000, 0), direct(large_stride * 1000, 0);
    core::write_display_rows(core::apply_curve(large, table, 0), {0, 0, 0}, expected.data(),
                             large_stride);
    ASSERT_TRUE(core::write_curve_display_rows(large, table, 0, direct.data(), large_stride));
    EXPECT_TRUE(direct == expected);

    const Image grey = Image::filled(Mode::L, 3, 2, Pixel::of({60}));
    std::vector<uint8_t> out(core::display_stride(3) * 2, 0);
    ASSERT_TRUE(
        core::write_curve_display_rows(grey, table, 0, out.data(), core::display_stride(3)));
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[5], 200);
    EXPECT_FALSE(core::write_curve_display_rows(Image(Mode::RGBA, 1, 1), table, 0, out.data(), 4));
}

}  // namespace
