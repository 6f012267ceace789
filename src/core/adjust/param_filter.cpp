// The parametric filters: slider arithmetic, the eight operations and the per-mode recipe.
#include "core/adjust/param_filter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/adjust/color_depth.h"
#include "core/rounding.h"
#include "imaging/ops/blend.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/gaussian_blur.h"
#include "imaging/ops/point.h"
#include "imaging/ops/posterize.h"
#include "imaging/ops/quantize.h"
#include "imaging/ops/solarize.h"
#include "imaging/ops/unsharp_mask.h"

namespace core {

using imaging::Image;
using imaging::Mode;

namespace {

constexpr std::array<ParamFilterInfo, PARAM_FILTER_COUNT> INFOS{{
    {L"Brightness", 500, L"0"},
    {L"Contrast", 500, L"0"},
    {L"Gamma Correction", 167, L"1.00"},
    {L"Gaussian Blur", 0, L"0"},
    {L"Posterize", 0, L"8"},
    {L"Saturation", 500, L"0"},
    {L"Solarize", 0, L"0"},
    {L"Unsharp Mask", 0, L"0 %"},
}};

double clamp_factor(double f) {
    if (std::isnan(f)) return 0;
    return std::clamp(f, -1.0, 1.0);
}

}  // namespace

const ParamFilterInfo& param_filter_info(ParamFilter filter) {
    return INFOS[static_cast<size_t>(filter)];
}

double filter_factor(int pos) {
    return (std::clamp(pos, 0, FILTER_SLIDER_MAX) - 500) / 500.0;
}

double brightness_offset(double f) {
    return 255 * clamp_factor(f);
}

double contrast_factor(double f) {
    return std::min(128.0, std::tan((clamp_factor(f) + 1) * std::numbers::pi / 4));
}

double gamma_value(double f) {
    return 0.1 + (clamp_factor(f) + 1) / 2 * 5.4;
}

double blur_radius(double f) {
    return (clamp_factor(f) + 1) * 2.5;
}

int posterize_bits(double f) {
    return std::clamp(static_cast<int>(std::trunc(8 - (clamp_factor(f) + 1) * 3.5)), 1, 8);
}

double saturation_alpha(double f) {
    return clamp_factor(f) + 1;
}

int solarize_threshold(double f) {
    return std::clamp(static_cast<int>(std::trunc(255 - (clamp_factor(f) + 1) * 255 / 2)), 0, 255);
}

int unsharp_percent(double f) {
    return std::clamp(round_to_int((clamp_factor(f) + 1) * 2.5 * 100), 0, 500);
}

std::wstring two_decimals(double value) {
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (ec != std::errc()) return L"?";
    std::wstring text(buffer, end);
    if (text == L"-0.00") text = L"0.00";
    return text;
}

std::optional<imaging::Lut> param_filter_lut(ParamFilter filter, double factor) {
    const double f = clamp_factor(factor);
    switch (filter) {
        case ParamFilter::Brightness: {
            const double offset = brightness_offset(f);
            return imaging::make_lut([&](int v) { return v + offset; });
        }
        case ParamFilter::Contrast: {
            const double k = contrast_factor(f);
            return imaging::make_lut([&](int v) { return 127 + (v - 127) * k; });
        }
        case ParamFilter::GammaCorrection: {
            const double g = gamma_value(f);
            return imaging::make_lut([&](int v) { return 255 * std::pow(v / 255.0, g); });
        }
        default:
            return std::nullopt;
    }
}

ParamAdjustment::ParamAdjustment(ParamFilter filter, std::shared_ptr<const Image> image,
                                 double scale)
    : filter_(filter), image_(std::move(image)), scale_(scale) {
    imaging::require_mode(*image_, {Mode::L, Mode::RGB}, "parametric filter");
    if (filter_ == ParamFilter::Saturation && image_->mode() == Mode::RGB)
        grey_ = imaging::convert(imaging::convert(*image_, Mode::L), Mode::RGB);
}

ParamAdjustment::Result ParamAdjustment::enhance(double factor) const {
    const double f = clamp_factor(factor);
    const Image& image = *image_;
    switch (filter_) {
        case ParamFilter::Brightness:
        case ParamFilter::Contrast:
            return {imaging::point(image, *param_filter_lut(filter_, f)), two_decimals(f)};
        case ParamFilter::GammaCorrection:
            return {imaging::point(image, *param_filter_lut(filter_, f)),
                    two_decimals(gamma_value(f))};
        case ParamFilter::GaussianBlur: {
            const double radius = blur_radius(f);
            return {imaging::gaussian_blur(image, radius * scale_), two_decimals(radius)};
        }
        case ParamFilter::Posterize: {
            const int bits = posterize_bits(f);
            return {imaging::posterize(image, bits), std::to_wstring(bits)};
        }
        case ParamFilter::Saturation: {
            // A grey picture has no colour to take away or add.
            if (!grey_) return {image.copy(), two_decimals(f)};
            return {imaging::blend(*grey_, image, saturation_alpha(f)), two_decimals(f)};
        }
        case ParamFilter::Solarize: {
            const int threshold = solarize_threshold(f);
            return {imaging::solarize(image, threshold), std::to_wstring(255 - threshold)};
        }
        case ParamFilter::UnsharpMask: {
            const int percent = unsharp_percent(f);
            return {imaging::unsharp_mask(image, imaging::UNSHARP_DEFAULT_RADIUS * scale_, percent,
                                          imaging::UNSHARP_DEFAULT_THRESHOLD),
                    std::to_wstring(percent) + L" %"};
        }
    }
    return {image.copy(), L""};
}

AdjustSource param_filter_source(const Image& document) {
    AdjustSource source;
    switch (document.mode()) {
        case Mode::L:
        case Mode::RGB:
            source.image = document.copy();
            break;
        case Mode::LA:
            source.alpha = imaging::get_channel(document, "A");
            source.image = imaging::convert(document, Mode::L);
            break;
        case Mode::RGBA:
        case Mode::PA:
            source.alpha = imaging::get_channel(document, "A");
            source.image = imaging::convert(document, Mode::RGB);
            break;
        default:
            source.image = imaging::convert(document, Mode::RGB);
            break;
    }
    return source;
}

std::optional<Image> apply_param_filter(const Image& document, ParamFilter filter, int pos) {
    if (pos == param_filter_info(filter).default_pos) return std::nullopt;
    const Mode mode = document.mode();
    // A table operation needs no conversion: one pass over the document, alpha mapped to itself.
    const std::optional<imaging::Lut> lut = param_filter_lut(filter, filter_factor(pos));
    if (lut && (mode == Mode::L || mode == Mode::LA || mode == Mode::RGB || mode == Mode::RGBA)) {
        std::vector<imaging::Lut> tables(static_cast<size_t>(document.bands()), *lut);
        if (imaging::mode_info(mode).has_alpha) tables.back() = imaging::identity_lut();
        return imaging::point(document, tables);
    }
    AdjustSource source = param_filter_source(document);
    const ParamAdjustment adjustment(filter,
                                     std::make_shared<const Image>(std::move(source.image)));
    Image result = adjustment.enhance(filter_factor(pos)).image;
    auto palette = [&](int colors) {
        Image p = imaging::quantize(result, colors);
        force_pal_size(p, colors);
        return p;
    };
    switch (mode) {
        case Mode::CMYK:
            return imaging::convert(result, Mode::CMYK);
        case Mode::PA:
            return imaging::put_alpha(palette(document.palette().size()), *source.alpha);
        case Mode::P:
            return palette(document.palette().size());
        case Mode::One:
            return palette(2);
        case Mode::LA:
        case Mode::RGBA:
            return imaging::put_alpha(result, *source.alpha);
        default:
            return result;
    }
}

}  // namespace core
