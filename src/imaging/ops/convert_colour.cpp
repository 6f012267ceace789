// Per-pixel colour formulas: JPEG YCbCr, HSV and CIE L*a*b* against RGB.
#include "imaging/ops/convert_colour.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace imaging {
namespace {

uint8_t clamp_round(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v + 0.5);
}

}  // namespace

void rgb_to_ycbcr(const uint8_t* rgb, uint8_t* ycc) {
    ycbcr_of(rgb[0], rgb[1], rgb[2], ycc);
}

void ycbcr_to_rgb(const uint8_t* ycc, uint8_t* rgb) {
    const int32_t y = ycc[0] << 16, cb = ycc[1] - 128, cr = ycc[2] - 128;
    rgb[0] = clamp_shift16(y + 91881 * cr + 32768);
    rgb[1] = clamp_shift16(y - 22554 * cb - 46802 * cr + 32768);
    rgb[2] = clamp_shift16(y + 116130 * cb + 32768);
}

// Hue as a fraction of the full turn, saturation and value, each scaled to 0..255.
void rgb_to_hsv(const uint8_t* rgb, uint8_t* hsv) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    const int top = std::max({r, g, b}), bottom = std::min({r, g, b});
    hsv[2] = static_cast<uint8_t>(top);
    if (top == bottom) {
        hsv[0] = hsv[1] = 0;
        return;
    }
    const double delta = top - bottom;
    double h;
    if (r == top)
        h = (g - b) / delta;
    else if (g == top)
        h = 2.0 + (b - r) / delta;
    else
        h = 4.0 + (r - g) / delta;
    h /= 6.0;
    if (h < 0) h += 1.0;
    const int hue = static_cast<int>(h * 255.0 + 0.5);
    hsv[0] = static_cast<uint8_t>(hue > 255 ? 0 : hue);  // a full turn is hue 0 again
    hsv[1] = clamp_round(delta * 255.0 / top);
}

void hsv_to_rgb(const uint8_t* hsv, uint8_t* rgb) {
    const double v = hsv[2];
    if (hsv[1] == 0) {
        rgb[0] = rgb[1] = rgb[2] = hsv[2];
        return;
    }
    const double s = hsv[1] / 255.0;
    const double h = hsv[0] / 255.0 * 6.0;
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
    double c[3];
    switch (sector) {
        case 0:
            c[0] = v, c[1] = t, c[2] = p;
            break;
        case 1:
            c[0] = q, c[1] = v, c[2] = p;
            break;
        case 2:
            c[0] = p, c[1] = v, c[2] = t;
            break;
        case 3:
            c[0] = p, c[1] = q, c[2] = v;
            break;
        case 4:
            c[0] = t, c[1] = p, c[2] = v;
            break;
        default:
            c[0] = v, c[1] = p, c[2] = q;
            break;
    }
    for (int i = 0; i < 3; ++i)
        rgb[i] = clamp_round(c[i]);
}

namespace {

// sRGB (IEC 61966-2-1) with the D65 white point; CIE constants 216/24389 and 24389/27.
constexpr double WHITE_X = 0.95047, WHITE_Z = 1.08883;
constexpr double EPSILON = 216.0 / 24389.0, KAPPA = 24389.0 / 27.0;

const std::array<double, 256>& linear_table() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

double lab_f(double t) {
    return t > EPSILON ? std::cbrt(t) : (KAPPA * t + 16.0) / 116.0;
}

double lab_f_inverse(double f) {
    const double cube = f * f * f;
    return cube > EPSILON ? cube : (116.0 * f - 16.0) / KAPPA;
}

uint8_t encode_srgb(double c) {
    c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(std::max(c, 0.0), 1.0 / 2.4) - 0.055;
    return clamp_round(c * 255.0);
}

}  // namespace

void rgb_to_lab(const uint8_t* rgb, uint8_t* lab) {
    const auto& lin = linear_table();
    const double r = lin[rgb[0]], g = lin[rgb[1]], b = lin[rgb[2]];
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / WHITE_X;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / WHITE_Z;
    const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
    lab[0] = clamp_round((116.0 * fy - 16.0) * 2.55);
    lab[1] = clamp_round(500.0 * (fx - fy) + 128.0);
    lab[2] = clamp_round(200.0 * (fy - fz) + 128.0);
}

void lab_to_rgb(const uint8_t* lab, uint8_t* rgb) {
    const double l = lab[0] / 2.55, a = lab[1] - 128.0, b = lab[2] - 128.0;
    const double fy = (l + 16.0) / 116.0;
    const double x = lab_f_inverse(fy + a / 500.0) * WHITE_X;
    const double y = lab_f_inverse(fy);
    const double z = lab_f_inverse(fy - b / 200.0) * WHITE_Z;
    rgb[0] = encode_srgb(3.2404542 * x - 1.5371385 * y - 0.4985314 * z);
    rgb[1] = encode_srgb(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z);
    rgb[2] = encode_srgb(0.0556434 * x - 0.2040259 * y + 1.0572252 * z);
}

}  // namespace imaging
