// The gradation curve: control points edited with the mouse, the natural cubic spline through
// them, and the 256-entry table it gives.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image.h"
#include "imaging/ops/point.h"

namespace core {

// Hit distance along x, in curve units, for grabbing or removing a point.
inline constexpr int CURVE_MIN_DISTANCE = 16;
// Points sampled along the curve for drawing.
inline constexpr int CURVE_SAMPLE_SIZE = 256;

struct CurvePoint {
    int x = 0;
    int y = 0;
    bool operator==(const CurvePoint&) const = default;
};

// The control points, sorted by x. The first and last are the end points (0, 0) and
// (255, 255): they never move and are never removed.
class CurvePoints {
  public:
    CurvePoints() { reset(); }
    const std::vector<CurvePoint>& points() const { return points_; }
    void reset();
    // A left press at curve coordinates (x, y): grabs the inner point whose x is nearest (the
    // earlier on a tie) when it is nearer than CURVE_MIN_DISTANCE and moves it there, else
    // inserts a new point beside it; returns the index of the point being dragged.
    size_t press(int x, int y);
    // Moves the dragged point to y and to x kept one unit inside its neighbours.
    void drag(size_t index, int x, int y);
    // A right press: removes the nearest inner point when it is near enough; whether it did.
    bool remove_near(int x);

  private:
    std::optional<size_t> nearest_inner(int x) const;
    std::vector<CurvePoint> points_;
};

// A natural cubic spline through points in their order, each coordinate a cubic of the curve
// parameter, with the parameter running 0, 1, 2, ... through the points and zero second
// derivative at both ends.
class CurveSpline {
  public:
    explicit CurveSpline(const std::vector<CurvePoint>& points);
    // The point at parameter t in [0, points - 1].
    std::pair<double, double> at(double t) const;
    double last_parameter() const { return static_cast<double>(x_.size() - 1); }
    // `count` points spread evenly over the parameter range, first to last control point.
    std::vector<std::pair<double, double>> sample(int count) const;
    // The y of the curve where its x is `x`, by 50 bisection steps over the parameter.
    double y_at(double x) const;

  private:
    // Per coordinate: the values at the knots and their second derivatives.
    std::vector<double> x_, y_, mx_, my_;
};

// The table of the curve: for v = 0..255 the curve's y at x = v, rounded half to even and
// clamped to 0..255.
imaging::Lut curve_lut(const CurveSpline& spline);

// The conversion of the document the curve works on: a palette image as 'RGB' ('RGBA' with
// alpha), a bilevel one as 'L'; nothing when the document itself serves.
std::optional<imaging::Image> curve_working_input(const imaging::Image& document);

// The channel list of the dialog for a working input; empty when it offers no choice.
std::vector<std::wstring> curve_channel_names(imaging::Mode working_mode);

// The curve applied to the working input: to every channel (alpha included) when `channel`
// is 0, else only to channel `channel` (1 = first colour channel) of the dialog's list.
imaging::Image apply_curve(const imaging::Image& input, const imaging::Lut& table, int channel);

// The preview of apply_curve for the display, written straight from the working input into
// 24-bit top-down rows (blue, green, red; `stride` bytes a row, padding left as it is), with
// no intermediate image: one read and one write per pixel. 'RGB' and 'L' inputs only; false
// (nothing written) for the others, which go through apply_curve and the display conversion.
bool write_curve_display_rows(const imaging::Image& input, const imaging::Lut& table, int channel,
                              uint8_t* dst, size_t stride);
// Whether write_curve_display_rows takes `input`.
inline bool curve_writes_display(const imaging::Image& input) {
    return input.mode() == imaging::Mode::RGB || input.mode() == imaging::Mode::L;
}

// What OK makes the document: a palette document is quantised back to an adaptive palette
// without dithering.
imaging::Image curve_result_for_document(imaging::Image result, imaging::Mode document_mode);

}  // namespace core
