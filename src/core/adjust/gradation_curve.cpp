// The gradation curve: point editing, the natural cubic spline and its table.
#include "core/adjust/gradation_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/pool.h"

namespace core {
namespace {

// Second derivatives of the natural cubic spline through `p` at knots 0, 1, 2, ...:
// m[i-1] + 4 m[i] + m[i+1] = 6 (p[i-1] - 2 p[i] + p[i+1]), m at both ends 0 (Thomas algorithm).
std::vector<double> second_derivatives(const std::vector<double>& p) {
    const size_t n = p.size();
    std::vector<double> m(n, 0.0);
    if (n < 3) return m;
    std::vector<double> c(n, 0.0), d(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double rhs = 6.0 * (p[i - 1] - 2.0 * p[i] + p[i + 1]);
        const double denom = 4.0 - c[i - 1];
        c[i] = 1.0 / denom;
        d[i] = (rhs - d[i - 1]) / denom;
    }
    for (size_t i = n - 2; i >= 1; --i) {
        m[i] = d[i] - c[i] * m[i + 1];
        if (i == 1) break;
    }
    return m;
}

double evaluate(const std::vector<double>& p, const std::vector<double>& m, double t) {
    const size_t last = p.size() - 1;
    const double clamped = std::clamp(t, 0.0, static_cast<double>(last));
    const size_t i = std::min(static_cast<size_t>(clamped), last - 1);
    const double u = clamped - static_cast<double>(i);
    const double v = 1.0 - u;
    return v * p[i] + u * p[i + 1] + ((v * v * v - v) * m[i] + (u * u * u - u) * m[i + 1]) / 6.0;
}

}  // namespace

void CurvePoints::reset() {
    points_ = {{0, 0}, {255, 255}};
}

std::optional<size_t> CurvePoints::nearest_inner(int x) const {
    std::optional<size_t> best;
    for (size_t i = 1; i + 1 < points_.size(); ++i)
        if (!best || std::abs(points_[i].x - x) < std::abs(points_[*best].x - x)) best = i;
    return best;
}

size_t CurvePoints::press(int x, int y) {
    const std::optional<size_t> near = nearest_inner(x);
    if (!near) {
        points_.insert(points_.begin() + 1, {x, y});
        return 1;
    }
    if (std::abs(points_[*near].x - x) < CURVE_MIN_DISTANCE) {
        points_[*near] = {x, y};
        return *near;
    }
    const size_t at = x > points_[*near].x ? *near + 1 : *near;
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(at), {x, y});
    return at;
}

void CurvePoints::drag(size_t index, int x, int y) {
    if (index == 0 || index + 1 >= points_.size()) return;
    points_[index] = {std::max(points_[index - 1].x + 1, std::min(points_[index + 1].x - 1, x)), y};
}

bool CurvePoints::remove_near(int x) {
    const std::optional<size_t> near = nearest_inner(x);
    if (!near || std::abs(points_[*near].x - x) >= CURVE_MIN_DISTANCE) return false;
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(*near));
    return true;
}

CurveSpline::CurveSpline(const std::vector<CurvePoint>& points) {
    for (const CurvePoint& p : points) {
        x_.push_back(p.x);
        y_.push_back(p.y);
    }
    mx_ = second_derivatives(x_);
    my_ = second_derivatives(y_);
}

std::pair<double, double> CurveSpline::at(double t) const {
    return {evaluate(x_, mx_, t), evaluate(y_, my_, t)};
}

std::vector<std::pair<double, double>> CurveSpline::sample(int count) const {
    std::vector<std::pair<double, double>> out;
    out.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        out.push_back(at(count > 1 ? last_parameter() * k / (count - 1) : 0.0));
    return out;
}

double CurveSpline::y_at(double x) const {
    double lo = 0.0;
    double hi = last_parameter();
    for (int step = 0; step < 50; ++step) {
        const double mid = (lo + hi) / 2;
        if (evaluate(x_, mx_, mid) < x)
            lo = mid;
        else
            hi = mid;
    }
    return evaluate(y_, my_, (lo + hi) / 2);
}

imaging::Lut curve_lut(const CurveSpline& spline) {
    imaging::Lut table{};
    for (int v = 0; v < 256; ++v)
        table[static_cast<size_t>(v)] =
            static_cast<int>(std::clamp(std::nearbyint(spline.y_at(v)), 0.0, 255.0));
    return table;
}

std::optional<imaging::Image> curve_working_input(const imaging::Image& document) {
    switch (document.mode()) {
        case imaging::Mode::P:
            return imaging::convert(document, imaging::Mode::RGB);
        case imaging::Mode::PA:
            // A tone curve on palette indices would scramble the colours: work on the colours.
            return imaging::convert(document, imaging::Mode::RGBA);
        case imaging::Mode::One:
            return imaging::convert(document, imaging::Mode::L);
        default:
            return std::nullopt;
    }
}

std::vector<std::wstring> curve_channel_names(imaging::Mode mode) {
    if (mode == imaging::Mode::RGB || mode == imaging::Mode::RGBA)
        return {L"RGB", L"Red", L"Green", L"Blue"};
    if (mode == imaging::Mode::CMYK) return {L"CMYK", L"Cyan", L"Magenta", L"Yellow", L"Black"};
    return {};
}

imaging::Image apply_curve(const imaging::Image& input, const imaging::Lut& table, int channel) {
    if (channel <= 0) return imaging::point(input, table);
    std::vector<imaging::Image> bands = imaging::split(input);
    const auto index = static_cast<size_t>(channel - 1);
    bands.at(index) = imaging::point(bands[index], table);
    std::vector<const imaging::Image*> pointers;
    for (const imaging::Image& band : bands)
        pointers.push_back(&band);
    return imaging::merge(input.mode(), pointers);
}

namespace {

using ByteTables = std::array<std::array<uint8_t, 256>, 3>;

void write_curve_rows(const imaging::Image& input, const ByteTables& bands, uint8_t* dst,
                      size_t stride, int first, int last) {
    const auto& r = bands[0];
    const auto& g = bands[1];
    const auto& b = bands[2];
    const bool rgb = input.mode() == imaging::Mode::RGB;
    const auto width = static_cast<size_t>(input.width());
    for (int y = first; y < last; ++y) {
        const uint8_t* src = input.row(y);
        uint8_t* out = dst + stride * static_cast<size_t>(y);
        if (rgb) {
            for (size_t x = 0; x < width; ++x) {
                out[3 * x] = b[src[3 * x + 2]];
                out[3 * x + 1] = g[src[3 * x + 1]];
                out[3 * x + 2] = r[src[3 * x]];
            }
        } else {
            for (size_t x = 0; x < width; ++x)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = r[src[x]];
        }
    }
}

}  // namespace

bool write_curve_display_rows(const imaging::Image& input, const imaging::Lut& table, int channel,
                              uint8_t* dst, size_t stride) {
    if (!curve_writes_display(input)) return false;
    // Byte tables per band, the identity for bands the curve leaves alone.
    ByteTables bands{};
    for (size_t b = 0; b < bands.size(); ++b) {
        const bool mapped = channel <= 0 || static_cast<size_t>(channel - 1) == b;
        for (size_t v = 0; v < 256; ++v)
            bands[b][v] = static_cast<uint8_t>(mapped ? std::clamp(table[v], 0, 255) : int(v));
    }
    imaging::parallel_rows(input.height(), imaging::rows_per_band(input.stride() + stride),
                           [&](int64_t y0, int64_t y1) {
                               write_curve_rows(input, bands, dst, stride, static_cast<int>(y0),
                                                static_cast<int>(y1));
                           });
    return true;
}

imaging::Image curve_result_for_document(imaging::Image result, imaging::Mode document_mode) {
    if (document_mode != imaging::Mode::P && document_mode != imaging::Mode::PA) return result;
    imaging::ConvertOptions options;
    options.palette_kind = imaging::PaletteKind::Adaptive;
    options.dither = imaging::Dither::None;
    return imaging::convert(result, document_mode, options);
}

}  // namespace core
