// The histogram dialog's numbers.
#include "core/adjust/histogram.h"

#include <algorithm>
#include <string>

#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/stats.h"

namespace core {
namespace {

HistogramCounts counts_of(const imaging::Image& single) {
    const std::vector<int64_t> all = imaging::histogram(single);
    HistogramCounts out{};
    std::copy_n(all.begin(), std::min<size_t>(all.size(), out.size()), out.begin());
    return out;
}

bool is_palette(imaging::Mode mode) {
    return mode == imaging::Mode::P || mode == imaging::Mode::PA;
}

}  // namespace

HistogramChoices histogram_choices(imaging::Mode mode) {
    using imaging::Mode;
    HistogramChoices c;
    switch (mode) {
        case Mode::LA:
            c.fourth = true;
            break;
        case Mode::CMYK:
            c.colours = c.fourth = true;
            c.captions = {L"Cyan", L"Magenta", L"Yellow", L"Black"};
            break;
        case Mode::RGB:
            c.colours = true;
            break;
        case Mode::P:
            c.colours = c.fourth = true;
            c.captions[3] = L"Index";
            break;
        case Mode::RGBA:
        case Mode::PA:
            c.colours = c.fourth = true;
            break;
        default:
            break;
    }
    return c;
}

HistogramSource::HistogramSource(const imaging::Image& image) : image_(image) {
    if (image.mode() == imaging::Mode::P)
        colours_ = imaging::convert(image, imaging::Mode::RGB);
    else if (image.mode() == imaging::Mode::PA)
        colours_ = imaging::convert(image, imaging::Mode::RGBA);
}

HistogramCounts HistogramSource::counts(HistogramChannel channel) const {
    const imaging::Mode mode = image_.mode();
    if (channel == HistogramChannel::Gray) {
        if (mode == imaging::Mode::L) return counts_of(image_);
        return counts_of(imaging::convert(image_, imaging::Mode::L));
    }
    if (channel == HistogramChannel::Fourth) {
        if (mode == imaging::Mode::P) return counts_of(image_);
        return counts_of(imaging::get_channel(image_, mode == imaging::Mode::CMYK ? "K" : "A"));
    }
    const int index = static_cast<int>(channel) - static_cast<int>(HistogramChannel::First);
    const std::string_view names = mode == imaging::Mode::CMYK ? "CMY" : "RGB";
    const imaging::Image& source = is_palette(mode) ? *colours_ : image_;
    return counts_of(imaging::get_channel(source, names.substr(static_cast<size_t>(index), 1)));
}

HistogramBars histogram_bars(const HistogramCounts& counts) {
    HistogramBars bars{};
    const int64_t max = *std::max_element(counts.begin(), counts.end());
    if (max <= 0) return bars;
    for (size_t v = 0; v < counts.size(); ++v)
        bars[v] = static_cast<int>(counts[v] * HISTOGRAM_BAR_MAX / max);
    return bars;
}

}  // namespace core
