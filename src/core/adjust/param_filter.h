// The parametric filters: eight adjustments driven by one slider (0..1000), the mapping from
// slider position to each filter's parameter, and how a document of each mode is adjusted.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/adjust/adjust_preview.h"
#include "imaging/image.h"
#include "imaging/ops/point.h"

namespace core {

enum class ParamFilter {
    Brightness,
    Contrast,
    GammaCorrection,
    GaussianBlur,
    Posterize,
    Saturation,
    Solarize,
    UnsharpMask,
};
inline constexpr int PARAM_FILTER_COUNT = 8;

inline constexpr int FILTER_SLIDER_MAX = 1000;

struct ParamFilterInfo {
    std::wstring_view title;
    // The position at which the filter changes nothing, and the text shown there.
    int default_pos;
    std::wstring_view default_display;
};
const ParamFilterInfo& param_filter_info(ParamFilter filter);

// f = (p - 500) / 500 for a position clamped to 0..1000: -1..1.
double filter_factor(int pos);

// The parameters, from a factor clamped to -1..1.
double brightness_offset(double f);  // -255..255
double contrast_factor(double f);    // 0..128
double gamma_value(double f);        // 0.1..5.5
double blur_radius(double f);        // 0..5
int posterize_bits(double f);        // 8..1
double saturation_alpha(double f);   // 0..2
int solarize_threshold(double f);    // 255..0
int unsharp_percent(double f);       // 0..500

// The lookup table of a table filter (Brightness, Contrast, Gamma Correction) for the factor,
// applied alike to every colour band; nothing for the other filters.
std::optional<imaging::Lut> param_filter_lut(ParamFilter filter, double factor);

// `value` with two decimals ("-0.50", "1.01").
std::wstring two_decimals(double value);

// One filter bound to one picture without alpha ('L' or 'RGB'; the callers keep alpha aside),
// adjusted with one factor after another as a slider moves; what depends only on the picture
// (the grey version for Saturation) is prepared once. On a reduced copy `scale` is its
// reduction (AdjustPreview::scale): the radii of Gaussian Blur and Unsharp Mask are measured
// in pixels of the whole picture and shrink with it, while the text keeps the whole picture's.
class ParamAdjustment {
  public:
    ParamAdjustment(ParamFilter filter, std::shared_ptr<const imaging::Image> image,
                    double scale = 1.0);

    struct Result {
        imaging::Image image;
        std::wstring text;  // the parameter as the dialog shows it
    };
    Result enhance(double factor) const;

  private:
    ParamFilter filter_;
    std::shared_ptr<const imaging::Image> image_;
    double scale_;
    // Saturation: the picture made grey, in the picture's own mode.
    std::optional<imaging::Image> grey_;
};

// What an adjustment of a document of this mode works on: 'CMYK', 'P', '1' and 'PA' in 'RGB',
// 'LA' in 'L', alpha kept aside.
AdjustSource param_filter_source(const imaging::Image& document);

// The document adjusted with the slider at `pos`, returned in the form of its mode: 'CMYK' stays
// 'CMYK', 'P' and 'PA' get an adaptive palette of their palette's length, '1' becomes 'P' with
// 2 colours, alpha comes back bit for bit. Nothing at the filter's default position.
std::optional<imaging::Image> apply_param_filter(const imaging::Image& document, ParamFilter filter,
                                                 int pos);

}  // namespace core
