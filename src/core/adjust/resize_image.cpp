// Resize: the dialog's size arithmetic and the resize operation.
#include "core/adjust/resize_image.h"

#include "core/dialog_input.h"
#include "imaging/checked.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/enhance.h"
#include "imaging/ops/resize.h"

namespace core {
namespace {

using imaging::Image;
using imaging::Mode;

constexpr std::array<imaging::Resample, RESAMPLE_FILTERS.size()> RESAMPLE_METHODS{
    imaging::Resample::Bicubic, imaging::Resample::Bilinear, imaging::Resample::Box,
    imaging::Resample::Hamming, imaging::Resample::Lanczos,  imaging::Resample::Nearest};

// The library sharpens grey and RGB images with or without alpha; the inks of a 'CMYK' image
// are sharpened one by one, which is the same per-band filter.
Image sharpen(const Image& image) {
    if (image.mode() != Mode::CMYK) return imaging::enhance_sharpness(image, RESIZE_SHARPEN_FACTOR);
    std::vector<Image> inks = imaging::split(image);
    std::vector<Image> sharpened;
    std::vector<const Image*> bands;
    sharpened.reserve(inks.size());
    for (const Image& ink : inks) {
        sharpened.push_back(imaging::enhance_sharpness(ink, RESIZE_SHARPEN_FACTOR));
        bands.push_back(&sharpened.back());
    }
    Image out = imaging::merge(Mode::CMYK, bands);
    out.info() = image.info();
    return out;
}

}  // namespace

long long round_ratio(long long value, long long numerator, long long denominator) {
    const __int128 product = static_cast<__int128>(value) * numerator;
    __int128 q = product / denominator;
    __int128 r = product % denominator;
    if (r < 0) {  // floor division, so that the rest is in 0..denominator-1
        q -= 1;
        r += denominator;
    }
    if (2 * r > denominator || (2 * r == denominator && (q & 1) != 0)) q += 1;
    return static_cast<long long>(q);
}

SizeEditUpdate size_edit_changed(std::wstring_view text, bool is_width, bool is_pixels,
                                 bool preserve, Size image) {
    SizeEditUpdate update;
    std::optional<long long> value = read_whole_number(text, RESIZE_EDIT_CHARS);
    if (!value) return update;
    if (is_pixels && *value > MAX_SIZE) {
        value = MAX_SIZE;
        update.same = MAX_SIZE;
    }
    if (preserve && image.width > 0 && image.height > 0) {
        update.other = is_width ? round_ratio(*value, image.height, image.width)
                                : round_ratio(*value, image.width, image.height);
    }
    return update;
}

std::optional<ResizeTarget> resize_target(std::wstring_view width_text,
                                          std::wstring_view height_text, bool is_pixels,
                                          Size image) {
    const std::optional<long long> w = read_whole_number(width_text, RESIZE_EDIT_CHARS);
    const std::optional<long long> h = read_whole_number(height_text, RESIZE_EDIT_CHARS);
    if (!w || !h) return std::nullopt;
    ResizeTarget target{*w, *h};
    if (!is_pixels) {
        target.width = round_ratio(*w, image.width, 100);
        target.height = round_ratio(*h, image.height, 100);
    }
    if (target.width < 1 || target.height < 1) return std::nullopt;
    return target;
}

std::wstring size_label(std::wstring_view prefix, Size size) {
    return std::wstring(prefix) + L": " + std::to_wstring(size.width) + L" x " +
           std::to_wstring(size.height) + L" Pixels";
}

Image resize_image(const Image& image, Size size, int method, bool sharpen_after) {
    if (method < 0 || method >= static_cast<int>(RESAMPLE_METHODS.size()))
        throw imaging::Error("resize: no method " + std::to_string(method));
    imaging::check_pixel_budget(size.width, size.height);
    const Mode mode = image.mode();
    const std::optional<Mode> through = mode == Mode::One  ? std::optional(Mode::L)
                                        : mode == Mode::P  ? std::optional(Mode::RGB)
                                        : mode == Mode::PA ? std::optional(Mode::RGBA)
                                                           : std::nullopt;
    Image converted;
    if (through) converted = imaging::convert(image, *through);
    const Image& source = through ? converted : image;
    Image out = imaging::resize(source, size.width, size.height, RESAMPLE_METHODS[method]);
    if (sharpen_after) out = sharpen(out);
    return out;
}

}  // namespace core
