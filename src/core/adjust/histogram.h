// The histogram dialog's numbers: which channels a document offers, the counts of the chosen
// one and their bar heights.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "imaging/image.h"

namespace core {

// Height in pixels of the bar of the most frequent value.
inline constexpr int HISTOGRAM_BAR_MAX = 200;

// The dialog's radio buttons in order: the greyscale version, three colour channels and the
// fourth (alpha, black or palette index).
enum class HistogramChannel { Gray, First, Second, Third, Fourth };

// Which radio buttons a mode enables, and the captions of those that are relabelled (nothing
// keeps the template's caption).
struct HistogramChoices {
    bool colours = false;
    bool fourth = false;
    std::array<std::optional<std::wstring_view>, 4> captions;
};
HistogramChoices histogram_choices(imaging::Mode mode);

using HistogramCounts = std::array<int64_t, 256>;
using HistogramBars = std::array<int, 256>;

// The counts of one choice for one image. A palette image's colours are counted in its 'RGB'
// conversion (with alpha for 'PA'), made once; its fourth choice counts the indices.
class HistogramSource {
  public:
    explicit HistogramSource(const imaging::Image& image);
    HistogramCounts counts(HistogramChannel channel) const;

  private:
    const imaging::Image& image_;
    std::optional<imaging::Image> colours_;
};

// Bar heights: count x 200 / the largest count, truncated; all 0 for no pixels.
HistogramBars histogram_bars(const HistogramCounts& counts);

}  // namespace core
