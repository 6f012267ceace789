// Mode conversion, palette, channel and histogram rows of the benchmark table
// (bench/pillow_convert.py has the Pillow side under the same names).
#include "bench.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/stats.h"

using namespace imaging;

namespace bench {
namespace {

// The photo reduced to 256 colours, made on first use: the first run of its row pays for it
// and the median leaves that run out.
const Image& palette_photo(const Inputs& in) {
    static const Image p = [&] {
        ConvertOptions adaptive;
        adaptive.palette_kind = PaletteKind::Adaptive;
        return convert(in.rgb, Mode::P, adaptive);
    }();
    return p;
}

}  // namespace

std::vector<Op> convert_ops() {
    std::vector<Op> ops;
    ops.push_back({"convert_rgb_l", [](const Inputs& in) { return convert(in.rgb, Mode::L); }});
    ops.push_back(
        {"convert_rgb_rgba", [](const Inputs& in) { return convert(in.rgb, Mode::RGBA); }});
    ops.push_back(
        {"convert_rgba_rgb", [](const Inputs& in) { return convert(in.rgba, Mode::RGB); }});
    ops.push_back(
        {"convert_p_rgb", [](const Inputs& in) { return convert(palette_photo(in), Mode::RGB); }});
    ops.push_back({"convert_rgb_p_adaptive", [](const Inputs& in) {
                       ConvertOptions adaptive;
                       adaptive.palette_kind = PaletteKind::Adaptive;
                       return convert(in.rgb, Mode::P, adaptive);
                   }});
    ops.push_back(
        {"convert_rgb_p_web_dither", [](const Inputs& in) { return convert(in.rgb, Mode::P); }});
    ops.push_back(
        {"convert_rgb_1_dither", [](const Inputs& in) { return convert(in.rgb, Mode::One); }});
    ops.push_back(
        {"convert_rgb_cmyk", [](const Inputs& in) { return convert(in.rgb, Mode::CMYK); }});
    ops.push_back(
        {"convert_rgb_ycbcr", [](const Inputs& in) { return convert(in.rgb, Mode::YCbCr); }});
    ops.push_back({"split_rgb", [](const Inputs& in) { return std::move(split(in.rgb)[0]); }});
    ops.push_back({"merge_rgb", [](const Inputs& in) {
                       return merge(Mode::RGB, {&in.l, &in.l, &in.l});
                   }});
    ops.push_back({"put_alpha_rgb", [](const Inputs& in) { return put_alpha(in.rgb, in.l); }});
    ops.push_back({"histogram_rgb", [](const Inputs& in) {
                       Image counts(Mode::I, 768, 1);  // something to return
                       const auto h = histogram(in.rgb);
                       for (int i = 0; i < 768; ++i)
                           counts.put_pixel(i, 0, Pixel::of({double(h[i])}));
                       return counts;
                   }});
    return ops;
}

}  // namespace bench
