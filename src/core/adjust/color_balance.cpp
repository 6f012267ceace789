// Colour balance: channel mappings, the preview and the per-mode recipe.
#include "core/adjust/color_balance.h"

#include <algorithm>

#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/quantize.h"

namespace core {

using imaging::Image;
using imaging::Mode;

imaging::Lut balance_lut(int s) {
    s = std::clamp(s, 0, BALANCE_SLIDER_MAX);
    if (s <= BALANCE_SLIDER_MIDDLE) return imaging::make_lut([s](int c) { return c * s / 100.0; });
    return imaging::make_lut([s](int c) { return 255 - (255 - c) * (200 - s) / 100.0; });
}

std::wstring balance_text(int s) {
    return std::to_wstring(std::clamp(s, 0, BALANCE_SLIDER_MAX) - BALANCE_SLIDER_MIDDLE);
}

AdjustSource color_balance_source(const Image& document) {
    AdjustSource source;
    const Mode mode = document.mode();
    if (mode == Mode::RGBA || mode == Mode::LA || mode == Mode::PA)
        source.alpha = imaging::get_channel(document, "A");
    source.image = mode == Mode::RGB ? document.copy() : imaging::convert(document, Mode::RGB);
    return source;
}

BalancePreview::BalancePreview(AdjustPreview preview) : alpha_(std::move(preview.alpha)) {
    std::vector<Image> bands = imaging::split(preview.image);
    for (size_t i = 0; i < 3; ++i) {
        channels_[i] = std::move(bands.at(i));
        current_[i] = channels_[i].copy();
    }
}

void BalancePreview::set(int channel, int s) {
    const auto i = static_cast<size_t>(std::clamp(channel, 0, 2));
    current_[i] = imaging::point(channels_[i], balance_lut(s));
}

void BalancePreview::reset() {
    for (size_t i = 0; i < 3; ++i)
        current_[i] = channels_[i].copy();
}

Image BalancePreview::image() const {
    if (alpha_)
        return imaging::merge(Mode::RGBA, {&current_[0], &current_[1], &current_[2], &*alpha_});
    return imaging::merge(Mode::RGB, {&current_[0], &current_[1], &current_[2]});
}

Image apply_color_balance(const Image& document, const BalancePositions& s) {
    const std::array<imaging::Lut, 3> tables{balance_lut(s[0]), balance_lut(s[1]),
                                             balance_lut(s[2])};
    // An 'RGB' or 'RGBA' document in one pass, alpha mapped to itself.
    if (document.mode() == Mode::RGB) return imaging::point(document, tables);
    if (document.mode() == Mode::RGBA) {
        const std::array<imaging::Lut, 4> with_alpha{tables[0], tables[1], tables[2],
                                                     imaging::identity_lut()};
        return imaging::point(document, with_alpha);
    }
    AdjustSource source = color_balance_source(document);
    Image rgb = imaging::point(source.image, tables);
    switch (document.mode()) {
        case Mode::CMYK:
            return imaging::convert(rgb, Mode::CMYK);
        case Mode::RGBA:
        case Mode::LA:
            return imaging::put_alpha(rgb, *source.alpha);
        case Mode::PA:
            return imaging::put_alpha(imaging::quantize(rgb), *source.alpha);
        case Mode::RGB:
            return rgb;
        default:
            return imaging::quantize(rgb);
    }
}

}  // namespace core
