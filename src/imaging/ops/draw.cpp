// Scanline drawing of rectangles, ellipses, lines and polygons.
#include "imaging/ops/draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace imaging {
namespace {

// The colour as stored bytes, and span filling clipped to the image.
class Painter {
  public:
    Painter(Image& image, const Pixel& colour) : image_(image), bpp_(image.pixel_size()) {
        // Storing through a 1 x 1 image applies the mode's own rules (clamping, '1' levels,
        // opaque default alpha).
        Image one = Image::filled(image.mode(), 1, 1, colour);
        std::memcpy(px_.data(), one.data(), bpp_);
    }

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    // Pixels xa..xb (inclusive) of row y.
    void span(int64_t y, int64_t xa, int64_t xb) {
        if (y < 0 || y >= image_.height()) return;
        xa = std::max<int64_t>(xa, 0);
        xb = std::min<int64_t>(xb, image_.width() - 1);
        if (xa > xb) return;
        uint8_t* p = image_.row(static_cast<int>(y)) + xa * bpp_;
        const size_t n = static_cast<size_t>(xb - xa + 1);
        switch (bpp_) {
            case 1:
                std::memset(p, px_[0], n);
                break;
            case 2:
                fill<2>(p, n);
                break;
            case 3:
                fill<3>(p, n);
                break;
            default:
                fill<4>(p, n);
                break;
        }
    }

    void dot(int64_t x, int64_t y) { span(y, x, x); }

  private:
    // The pixel size fixed at compile time: each copy is then a plain store, not a call.
    template <int N>
    void fill(uint8_t* p, size_t n) const {
        for (size_t i = 0; i < n; ++i, p += N)
            std::memcpy(p, px_.data(), N);
    }

    Image& image_;
    int bpp_;
    std::array<uint8_t, 4> px_{};
};

ShapeBox normalised(const ShapeBox& b) {
    return {std::min(b.x0, b.x1), std::min(b.y0, b.y1), std::max(b.x0, b.x1), std::max(b.y0, b.y1)};
}

// The exact ellipse test squares products of the box's sides; 2^30 keeps them inside 128 bits.
ShapeBox ellipse_box(const ShapeBox& box) {
    const ShapeBox b = normalised(box);
    constexpr int64_t LIMIT = int64_t{1} << 30;
    if (int64_t{b.x1} - b.x0 >= LIMIT || int64_t{b.y1} - b.y0 >= LIMIT)
        throw Error("ellipse: box larger than 2^30 pixels");
    return b;
}

bool finite(PointF a) {
    return std::isfinite(a.x) && std::isfinite(a.y);
}

void fill_box(Painter& p, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t ya = std::max<int64_t>(y0, 0);
    const int64_t yb = std::min<int64_t>(y1, p.height() - 1);
    for (int64_t y = ya; y <= yb; ++y)
        p.span(y, x0, x1);
}

// Half-width of the ellipse row at doubled offset v from the centre, in doubled units: the
// largest u >= 0 with (u / W)^2 + (v / H)^2 <= 1, or -1 when the row misses. W and H are the
// box's width and height in pixels; u and v count from the centre in half pixels, so that pixel
// centres of an even and of an odd box both fall on integers.
//
// The answer is the largest u the exact test accepts, whatever the estimate it starts from, so
// the common small ellipse takes a double estimate and 64-bit products: below 2^15 on both sides
// u^2 h^2 + v^2 w^2 stays under 2^62.
template <class Wide, class Real>
int64_t half_span(int64_t v, int64_t w, int64_t h) {
    auto inside = [&](int64_t u) {
        return Wide(u) * u * h * h + Wide(v) * v * w * w <= Wide(w) * w * h * h;
    };
    const Real hd = static_cast<Real>(h);
    const Real vd = static_cast<Real>(v);
    auto u = static_cast<int64_t>(static_cast<Real>(w) * std::sqrt(hd * hd - vd * vd) / hd);
    // The estimate can be a unit off; the exact test settles it.
    while (u > 0 && !inside(u))
        --u;
    while (inside(u + 1))
        ++u;
    return inside(u) ? u : -1;
}

int64_t ellipse_half_span(int64_t v, int64_t w, int64_t h) {
    if (v < 0) v = -v;
    if (v > h) return -1;
    constexpr int64_t SMALL = int64_t{1} << 15;
    if (w < SMALL && h < SMALL) return half_span<int64_t, double>(v, w, h);
    return half_span<__int128, long double>(v, w, h);
}

// Columns of the ellipse in box b on row y, or false when the row misses it.
bool ellipse_row(const ShapeBox& b, int64_t y, int64_t* xa, int64_t* xb) {
    const int64_t w = int64_t{b.x1} - b.x0 + 1;
    const int64_t h = int64_t{b.y1} - b.y0 + 1;
    const int64_t v = 2 * y - b.y0 - b.y1;
    const int64_t u = ellipse_half_span(v, w, h);
    if (u < 0) return false;
    // x = (u + x0 + x1) / 2 for the u of the right parity; rounding inwards keeps it symmetric.
    const int64_t s = int64_t{b.x0} + b.x1;
    *xa = -((u - s) >> 1);  // ceil((s - u) / 2)
    *xb = (s + u) >> 1;     // floor((s + u) / 2)
    return *xa <= *xb;
}

struct Edge {
    double x0, y0, x1, y1;
};

// Fills pixel centres inside the polygon; a centre on a left or top edge is inside, on a right
// or bottom edge outside, so that adjacent polygons do not overlap.
void fill_edges(Painter& p, const std::vector<Edge>& edges, FillRule rule) {
    if (edges.empty()) return;
    double ymin = edges[0].y0, ymax = edges[0].y0;
    for (const Edge& e : edges) {
        ymin = std::min({ymin, e.y0, e.y1});
        ymax = std::max({ymax, e.y0, e.y1});
    }
    const double ya = std::max(std::ceil(ymin), 0.0);
    const double yb = std::min(std::ceil(ymax) - 1, static_cast<double>(p.height() - 1));
    std::vector<std::pair<double, int>> xs;
    for (double y = ya; y <= yb; ++y) {
        xs.clear();
        for (const Edge& e : edges) {
            const bool down = e.y0 < e.y1;
            const double top = down ? e.y0 : e.y1;
            const double bottom = down ? e.y1 : e.y0;
            if (!(y >= top && y < bottom)) continue;
            const double x = e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
            xs.emplace_back(x, down ? 1 : -1);
        }
        std::sort(xs.begin(), xs.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            winding += rule == FillRule::EvenOdd ? (winding ? -1 : 1) : xs[i].second;
            if (winding == 0) continue;
            const double xa = std::max(std::ceil(xs[i].first), -1.0);
            const double xb = std::min(std::ceil(xs[i + 1].first) - 1, double(p.width()));
            if (xa <= xb)
                p.span(static_cast<int64_t>(y), static_cast<int64_t>(xa), static_cast<int64_t>(xb));
        }
    }
}

int64_t round_coord(double v) {
    // Far outside any image either way; keeps the conversions defined.
    return static_cast<int64_t>(std::floor(std::clamp(v, -4e18, 4e18) + 0.5));
}

// One pixel per step along the longer axis, the other coordinate rounded; only the steps that
// can land inside the image are walked.
void thin_line(Painter& p, PointF a, PointF b) {
    const int64_t x0 = round_coord(a.x), y0 = round_coord(a.y);
    const int64_t x1 = round_coord(b.x), y1 = round_coord(b.y);
    const int64_t dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0) {
        p.dot(x0, y0);
        return;
    }
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    const int64_t steps = x_major ? std::llabs(dx) : std::llabs(dy);
    const int64_t major0 = x_major ? x0 : y0;
    const int sign = (x_major ? dx : dy) > 0 ? 1 : -1;
    const int64_t limit = x_major ? p.width() : p.height();
    // Steps i with 0 <= major0 + sign * i < limit.
    int64_t first = sign > 0 ? -major0 : major0 - (limit - 1);
    int64_t last = sign > 0 ? limit - 1 - major0 : major0;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, steps);
    const double slope = static_cast<double>(x_major ? dy : dx) / static_cast<double>(steps);
    const double minor0 = static_cast<double>(x_major ? y0 : x0);
    for (int64_t i = first; i <= last; ++i) {
        const int64_t major = major0 + sign * i;
        const int64_t minor = round_coord(minor0 + slope * static_cast<double>(i));
        if (x_major)
            p.dot(major, minor);
        else
            p.dot(minor, major);
    }
}

void wide_line(Painter& p, PointF a, PointF b, int width) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    if (!(len > 0)) {
        const double r = width / 2.0;
        fill_edges(p,
                   {{a.x - r, a.y - r, a.x + r, a.y - r},
                    {a.x + r, a.y - r, a.x + r, a.y + r},
                    {a.x + r, a.y + r, a.x - r, a.y + r},
                    {a.x - r, a.y + r, a.x - r, a.y - r}},
                   FillRule::NonZero);
        return;
    }
    // Half a pixel beyond each end and width / 2 to each side: with centre sampling that covers
    // exactly `width` rows (or columns) and both end pixels of an axis-parallel line.
    const double ux = dx / len, uy = dy / len;
    const double ex = ux * 0.5, ey = uy * 0.5;
    const double nx = -uy * width / 2.0, ny = ux * width / 2.0;
    const PointF c[4] = {{a.x - ex + nx, a.y - ey + ny},
                         {b.x + ex + nx, b.y + ey + ny},
                         {b.x + ex - nx, b.y + ey - ny},
                         {a.x - ex - nx, a.y - ey - ny}};
    std::vector<Edge> edges;
    for (int i = 0; i < 4; ++i)
        edges.push_back({c[i].x, c[i].y, c[(i + 1) % 4].x, c[(i + 1) % 4].y});
    fill_edges(p, edges, FillRule::NonZero);
}

}  // namespace

void fill_rectangle(Image& image, const ShapeBox& box, const Pixel& colour) {
    Painter p(image, colour);
    const ShapeBox b = normalised(box);
    fill_box(p, b.x0, b.y0, b.x1, b.y1);
}

void draw_rectangle(Image& image, const ShapeBox& box, const Pixel& colour, int width) {
    if (width < 1) return;
    Painter p(image, colour);
    const ShapeBox b = normalised(box);
    const int64_t w = width;
    if (int64_t{b.x1} - b.x0 + 1 <= 2 * w || int64_t{b.y1} - b.y0 + 1 <= 2 * w) {
        fill_box(p, b.x0, b.y0, b.x1, b.y1);
        return;
    }
    fill_box(p, b.x0, b.y0, b.x1, b.y0 + w - 1);
    fill_box(p, b.x0, b.y1 - w + 1, b.x1, b.y1);
    fill_box(p, b.x0, b.y0 + w, b.x0 + w - 1, b.y1 - w);
    fill_box(p, b.x1 - w + 1, b.y0 + w, b.x1, b.y1 - w);
}

void fill_ellipse(Image& image, const ShapeBox& box, const Pixel& colour) {
    Painter p(image, colour);
    const ShapeBox b = ellipse_box(box);
    const int64_t ya = std::max<int64_t>(b.y0, 0);
    const int64_t yb = std::min<int64_t>(b.y1, image.height() - 1);
    for (int64_t y = ya; y <= yb; ++y) {
        int64_t xa, xb;
        if (ellipse_row(b, y, &xa, &xb)) p.span(y, xa, xb);
    }
}

void draw_ellipse(Image& image, const ShapeBox& box, const Pixel& colour, int width) {
    if (width < 1) return;
    Painter p(image, colour);
    const ShapeBox b = ellipse_box(box);
    const int64_t w = width;
    const bool has_hole = int64_t{b.x1} - b.x0 + 1 > 2 * w && int64_t{b.y1} - b.y0 + 1 > 2 * w;
    const ShapeBox inner = has_hole
                               ? ShapeBox{static_cast<int>(b.x0 + w), static_cast<int>(b.y0 + w),
                                          static_cast<int>(b.x1 - w), static_cast<int>(b.y1 - w)}
                               : ShapeBox{};
    const int64_t ya = std::max<int64_t>(b.y0, 0);
    const int64_t yb = std::min<int64_t>(b.y1, image.height() - 1);
    for (int64_t y = ya; y <= yb; ++y) {
        int64_t xa, xb, ia, ib;
        if (!ellipse_row(b, y, &xa, &xb)) continue;
        if (has_hole && y >= inner.y0 && y <= inner.y1 && ellipse_row(inner, y, &ia, &ib)) {
            p.span(y, xa, ia - 1);
            p.span(y, ib + 1, xb);
        } else {
            p.span(y, xa, xb);
        }
    }
}

void draw_line(Image& image, PointF from, PointF to, const Pixel& colour, int width) {
    if (width < 1 || !finite(from) || !finite(to)) return;
    Painter p(image, colour);
    if (width == 1)
        thin_line(p, from, to);
    else
        wide_line(p, from, to, width);
}

void fill_polygon(Image& image, std::span<const PointF> points, const Pixel& colour,
                  FillRule rule) {
    if (points.empty() || !std::all_of(points.begin(), points.end(), finite)) return;
    Painter p(image, colour);
    std::vector<Edge> edges;
    for (size_t i = 0; i < points.size(); ++i) {
        const PointF& a = points[i];
        const PointF& b = points[(i + 1) % points.size()];
        edges.push_back({a.x, a.y, b.x, b.y});
    }
    fill_edges(p, edges, rule);
    for (const Edge& e : edges)
        thin_line(p, {e.x0, e.y0}, {e.x1, e.y1});
}

void draw_polygon(Image& image, std::span<const PointF> points, const Pixel& colour) {
    if (points.empty() || !std::all_of(points.begin(), points.end(), finite)) return;
    Painter p(image, colour);
    for (size_t i = 0; i < points.size(); ++i)
        thin_line(p, points[i], points[(i + 1) % points.size()]);
}

}  // namespace imaging
