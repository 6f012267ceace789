// Adaptive palettes: Wu's box cuts on a colour histogram, refined by k-means.
#include "imaging/ops/adaptive_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "imaging/checked.h"
#include "imaging/ops/palette_match.h"

namespace imaging {
namespace {

// Exact colours of a picture that has at most `limit` of them, in order of first appearance;
// nullopt as soon as a colour beyond the limit shows up (a photo gives up within a few rows).
std::optional<Palette> few_colours(const Image& rgb, int limit) {
    constexpr uint32_t EMPTY = 0xFFFFFFFFu;
    constexpr uint32_t SLOTS = 1024;  // more than four times 256: short probe chains
    std::array<uint32_t, SLOTS> table;
    table.fill(EMPTY);
    Palette found;
    int count = 0;
    uint32_t last = EMPTY;
    for (int y = 0; y < rgb.height(); ++y) {
        const uint8_t* p = rgb.row(y);
        for (int x = 0; x < rgb.width(); ++x, p += 3) {
            const uint32_t key = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            if (key == last) continue;
            last = key;
            uint32_t slot = (key * 2654435761u) >> 22;  // top 10 bits of a Fibonacci hash
            while (table[slot] != EMPTY && table[slot] != key)
                slot = (slot + 1) & (SLOTS - 1);
            if (table[slot] == key) continue;
            if (++count > limit) return std::nullopt;
            table[slot] = key;
            found.rgb.insert(found.rgb.end(), {p[0], p[1], p[2]});
        }
    }
    return found;
}

// Moments of the pixels in one histogram cell, or (after accumulation) in the box from the
// origin to that cell: count, sums of each channel and sum of squared channels.
struct Moments {
    int64_t w = 0, r = 0, g = 0, b = 0, s = 0;
    Moments& operator+=(const Moments& o) {
        w += o.w, r += o.r, g += o.g, b += o.b, s += o.s;
        return *this;
    }
    Moments& operator-=(const Moments& o) {
        w -= o.w, r -= o.r, g -= o.g, b -= o.b, s -= o.s;
        return *this;
    }
};

constexpr int LEVELS = 32;        // histogram cells per channel: 8 values per cell
constexpr int SIDE = LEVELS + 1;  // a zero plane in front of each axis for the prefix sums

inline size_t at(int r, int g, int b) {
    return (static_cast<size_t>(r) * SIDE + static_cast<size_t>(g)) * SIDE + static_cast<size_t>(b);
}

// A box of cells: lower bounds exclusive, upper bounds inclusive (in 0..LEVELS).
struct Box {
    int lo[3] = {0, 0, 0};
    int hi[3] = {LEVELS, LEVELS, LEVELS};
    int64_t cells() const { return int64_t{hi[0] - lo[0]} * (hi[1] - lo[1]) * (hi[2] - lo[2]); }
};

class Wu {
  public:
    explicit Wu(const Image& rgb) : m_(static_cast<size_t>(SIDE) * SIDE * SIDE) {
        histogram(rgb);
        accumulate();
    }

    // Occupied cells before accumulation, for the k-means rounds.
    std::vector<Moments>& cells() { return cells_; }

    std::vector<Box> cut(int count) {
        std::vector<Box> boxes(1);
        std::vector<double> variance(static_cast<size_t>(count), 0.0);
        variance[0] = spread(boxes[0]);
        while (static_cast<int>(boxes.size()) < count) {
            // The box whose pixels vary most is cut next.
            size_t next = 0;
            for (size_t i = 1; i < boxes.size(); ++i)
                if (variance[i] > variance[next]) next = i;
            if (variance[next] <= 0) break;
            Box second;
            if (!split(boxes[next], second)) {
                variance[next] = 0;
                continue;
            }
            boxes.push_back(second);
            variance[next] = spread(boxes[next]);
            variance[boxes.size() - 1] = spread(second);
        }
        return boxes;
    }

    Moments sum(const Box& x) const {
        Moments v = m_[at(x.hi[0], x.hi[1], x.hi[2])];
        v -= m_[at(x.hi[0], x.hi[1], x.lo[2])];
        v -= m_[at(x.hi[0], x.lo[1], x.hi[2])];
        v += m_[at(x.hi[0], x.lo[1], x.lo[2])];
        v -= m_[at(x.lo[0], x.hi[1], x.hi[2])];
        v += m_[at(x.lo[0], x.hi[1], x.lo[2])];
        v += m_[at(x.lo[0], x.lo[1], x.hi[2])];
        v -= m_[at(x.lo[0], x.lo[1], x.lo[2])];
        return v;
    }

  private:
    void histogram(const Image& rgb) {
        for (int y = 0; y < rgb.height(); ++y) {
            const uint8_t* p = rgb.row(y);
            const int width = rgb.width();
            int x = 0;
            while (x < width) {
                // Runs of one colour are added at once.
                const uint8_t r = p[0], g = p[1], b = p[2];
                int64_t run = 1;
                p += 3;
                ++x;
                while (x < width && p[0] == r && p[1] == g && p[2] == b) {
                    p += 3;
                    ++x;
                    ++run;
                }
                Moments& c = m_[at((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1)];
                c.w += run;
                c.r += run * r;
                c.g += run * g;
                c.b += run * b;
                c.s += run * (r * r + g * g + b * b);
            }
        }
        for (const Moments& c : m_)
            if (c.w) cells_.push_back(c);
    }

    // In place, each cell becomes the sum of all cells up to it on every axis.
    void accumulate() {
        std::array<Moments, SIDE> area;
        for (int r = 1; r <= LEVELS; ++r) {
            area.fill(Moments{});
            for (int g = 1; g <= LEVELS; ++g) {
                Moments line;
                for (int b = 1; b <= LEVELS; ++b) {
                    Moments& c = m_[at(r, g, b)];
                    line += c;
                    area[b] += line;
                    c = m_[at(r - 1, g, b)];
                    c += area[b];
                }
            }
        }
    }

    // Sum of squared distances of the box's pixels from their mean (0 for a single cell, which
    // cannot be cut further).
    double spread(const Box& x) const {
        if (x.cells() <= 1) return 0.0;
        const Moments v = sum(x);
        if (v.w == 0) return 0.0;
        const double squares = static_cast<double>(v.r) * v.r + static_cast<double>(v.g) * v.g +
                               static_cast<double>(v.b) * v.b;
        return static_cast<double>(v.s) - squares / static_cast<double>(v.w);
    }

    // Cuts `first` where the two halves' squared means weigh most (which minimises the summed
    // variance), trying every plane along every axis; the upper half goes to `second`.
    bool split(Box& first, Box& second) const {
        const Moments whole = sum(first);
        double best = -1;
        int best_axis = -1, best_at = 0;
        for (int axis = 0; axis < 3; ++axis) {
            for (int cut = first.lo[axis] + 1; cut < first.hi[axis]; ++cut) {
                Box lower = first;
                lower.hi[axis] = cut;
                const Moments half = sum(lower);
                if (half.w == 0) continue;
                Moments rest = whole;
                rest -= half;
                if (rest.w == 0) continue;
                const double score =
                    (static_cast<double>(half.r) * half.r + static_cast<double>(half.g) * half.g +
                     static_cast<double>(half.b) * half.b) /
                        static_cast<double>(half.w) +
                    (static_cast<double>(rest.r) * rest.r + static_cast<double>(rest.g) * rest.g +
                     static_cast<double>(rest.b) * rest.b) /
                        static_cast<double>(rest.w);
                if (score > best) {
                    best = score;
                    best_axis = axis;
                    best_at = cut;
                }
            }
        }
        if (best_axis < 0) return false;
        second = first;
        first.hi[best_axis] = best_at;
        second.lo[best_axis] = best_at;
        return true;
    }

    std::vector<Moments> m_;
    std::vector<Moments> cells_;
};

uint8_t mean_of(int64_t sum, int64_t count) {
    return static_cast<uint8_t>(std::min<int64_t>(255, (2 * sum + count) / (2 * count)));
}

// Lloyd's k-means over the histogram cells (each cell its pixels' mean, weighted by their
// count), starting from `palette`; stops when no entry moves.
void refine(Palette& palette, const std::vector<Moments>& cells) {
    constexpr int ROUNDS = 8;
    const int n = palette.size();
    std::vector<std::array<uint8_t, 3>> means(cells.size());
    for (size_t i = 0; i < cells.size(); ++i)
        means[i] = {mean_of(cells[i].r, cells[i].w), mean_of(cells[i].g, cells[i].w),
                    mean_of(cells[i].b, cells[i].w)};
    std::vector<Moments> clusters(static_cast<size_t>(n));
    for (int round = 0; round < ROUNDS; ++round) {
        PaletteMatcher matcher(palette);
        std::fill(clusters.begin(), clusters.end(), Moments{});
        for (size_t i = 0; i < cells.size(); ++i)
            clusters[matcher.nearest(means[i][0], means[i][1], means[i][2])] += cells[i];
        bool moved = false;
        for (int k = 0; k < n; ++k) {
            const Moments& c = clusters[k];
            if (c.w == 0) continue;  // an entry nothing is near keeps its colour
            const uint8_t v[3] = {mean_of(c.r, c.w), mean_of(c.g, c.w), mean_of(c.b, c.w)};
            for (int j = 0; j < 3; ++j) {
                if (palette.rgb[3 * k + j] != v[j]) moved = true;
                palette.rgb[3 * k + j] = v[j];
            }
        }
        if (!moved) break;
    }
}

}  // namespace

void check_palette_size(int colors) {
    if (colors < 1 || colors > 256)
        throw Error("palette size must be 1 to 256 colours, not " + std::to_string(colors));
}

Palette adaptive_palette(const Image& rgb, int colors) {
    require_mode(rgb, {Mode::RGB}, "adaptive palette");
    check_palette_size(colors);
    if (rgb.empty()) return Palette{{0, 0, 0}};
    if (auto exact = few_colours(rgb, colors)) return *exact;
    Wu wu(rgb);
    Palette palette;
    for (const Box& box : wu.cut(colors)) {
        const Moments v = wu.sum(box);
        if (v.w == 0) continue;
        palette.rgb.insert(palette.rgb.end(),
                           {mean_of(v.r, v.w), mean_of(v.g, v.w), mean_of(v.b, v.w)});
    }
    refine(palette, wu.cells());
    return palette;
}

}  // namespace imaging
