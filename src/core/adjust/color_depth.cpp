// Colour depth conversion: the dialog's rules and the conversion steps per target.
#include "core/adjust/color_depth.h"

#include <algorithm>

#include "core/bpp.h"
#include "core/dialog_input.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"

namespace core {
namespace {

using imaging::ConvertOptions;
using imaging::Dither;
using imaging::Image;
using imaging::Mode;
using imaging::PaletteKind;

bool has_alpha(Mode mode) {
    return mode == Mode::RGBA || mode == Mode::LA || mode == Mode::PA;
}

bool is_palette_target(DepthTarget t) {
    return t == DepthTarget::P256 || t == DepthTarget::P16 || t == DepthTarget::P2 ||
           t == DepthTarget::PCustom;
}

Dither dither_of(bool dither) {
    return dither ? Dither::FloydSteinberg : Dither::None;
}

// The library's palette chosen from the picture, at most `colors` entries.
Image adaptive(const Image& image, int colors, bool dither) {
    ConvertOptions options;
    options.palette_kind = PaletteKind::Adaptive;
    options.colors = colors;
    options.dither = dither_of(dither);
    return imaging::convert(image, Mode::P, options);
}

// The library's own choice for a grey source: a greyscale palette of `colors` levels.
Image plain_p(const Image& image, int colors = 256) {
    ConvertOptions options;
    options.colors = colors;
    return imaging::convert(image, Mode::P, options);
}

// `converted` with the alpha band of `source` put back unchanged, when it has one: a mode
// conversion must not touch transparency.
Image with_alpha_of(const Image& source, Image converted) {
    if (!has_alpha(source.mode())) return converted;
    return imaging::put_alpha(converted, imaging::get_channel(source, "A"));
}

Image to_palette(const Image& image, int colors, bool dither, bool lengthen) {
    const bool grey = image.mode() == Mode::L || image.mode() == Mode::LA;
    if (grey) return plain_p(image, colors);
    Image out = adaptive(image, colors, dither);
    if (lengthen) force_pal_size(out, colors);
    return out;
}

}  // namespace

DepthDialogStart depth_dialog_start(const Image& image) {
    DepthDialogStart start;
    start.enabled.fill(true);
    auto disable = [&](DepthTarget t) { start.enabled[static_cast<int>(t)] = false; };
    const Mode mode = image.mode();
    if (!has_alpha(mode)) {
        disable(DepthTarget::RGBA);
        disable(DepthTarget::LA);
        disable(DepthTarget::PA);
    }
    switch (mode) {
        case Mode::RGBA:
            disable(DepthTarget::RGBA);
            break;
        case Mode::CMYK:
            disable(DepthTarget::CMYK);
            break;
        case Mode::RGB:
            disable(DepthTarget::RGB);
            break;
        case Mode::LA:
            disable(DepthTarget::LA);
            break;
        case Mode::PA:
            disable(DepthTarget::PA);
            break;
        case Mode::L:
            disable(DepthTarget::L);
            break;
        case Mode::One:
            disable(DepthTarget::One);
            break;
        case Mode::P:
            switch (get_bpp(image)) {
                case 1:
                    disable(DepthTarget::P2);
                    break;
                case 4:
                    disable(DepthTarget::P16);
                    break;
                default:
                    disable(DepthTarget::P256);
                    break;
            }
            break;
        default:
            break;
    }
    start.checked = mode == Mode::RGB ? DepthTarget::L : DepthTarget::RGB;
    return start;
}

std::optional<int> custom_color_count(std::wstring_view text) {
    const std::optional<long long> n = read_whole_number(text, CUSTOM_COLORS_CHARS);
    if (!n) return std::nullopt;
    return static_cast<int>(std::clamp<long long>(*n, 2, 256));
}

void force_pal_size(Image& image, int size) {
    imaging::Palette palette = image.palette();
    if (palette.size() >= size) return;
    palette.rgb.resize(static_cast<size_t>(size) * 3, 0);
    image.set_palette(std::move(palette));
}

Image change_depth(const Image& image, DepthTarget target, bool dither, int colors) {
    // Palette targets are chosen from true colour: a palette of another size is not a subset
    // of the old one, and the library quantises 'RGB'.
    Image expanded;
    const Mode mode = image.mode();
    const bool expand =
        is_palette_target(target) && (mode == Mode::CMYK || mode == Mode::One || mode == Mode::P);
    if (expand) expanded = imaging::convert(image, Mode::RGB);
    const Image& source = expand ? expanded : image;

    switch (target) {
        case DepthTarget::RGBA:
            return with_alpha_of(source, imaging::convert(source, Mode::RGBA));
        case DepthTarget::CMYK:
            return imaging::convert(source, Mode::CMYK);
        case DepthTarget::RGB:
            return imaging::convert(source, Mode::RGB);
        case DepthTarget::LA:
            return with_alpha_of(source, imaging::convert(source, Mode::LA));
        case DepthTarget::PA: {
            Image indices =
                source.mode() == Mode::LA ? plain_p(source) : adaptive(source, 256, dither);
            if (!has_alpha(source.mode())) return imaging::convert(indices, Mode::PA);
            return with_alpha_of(source, std::move(indices));
        }
        case DepthTarget::L:
            return imaging::convert(source, Mode::L);
        case DepthTarget::P256:
            return to_palette(source, 256, dither, true);
        case DepthTarget::P16:
            return to_palette(source, 16, dither, true);
        case DepthTarget::P2:
            return to_palette(source, 2, dither, false);
        case DepthTarget::PCustom:
            return to_palette(source, std::clamp(colors, 2, 256), dither, true);
        case DepthTarget::One: {
            ConvertOptions options;
            options.dither = dither_of(dither);
            return imaging::convert(source, Mode::One, options);
        }
    }
    throw imaging::Error("change depth: unknown target");
}

}  // namespace core
