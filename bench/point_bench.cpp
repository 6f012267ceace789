// Point, blend, tone and drawing rows of the benchmark table (bench/pillow_point.py has the
// Pillow side under the same names).
#include "bench.h"
#include "imaging/ops/autocontrast.h"
#include "imaging/ops/blend.h"
#include "imaging/ops/composite.h"
#include "imaging/ops/draw.h"
#include "imaging/ops/enhance.h"
#include "imaging/ops/equalize.h"
#include "imaging/ops/invert.h"
#include "imaging/ops/point.h"
#include "imaging/ops/posterize.h"
#include "imaging/ops/solarize.h"

using namespace imaging;

namespace bench {

std::vector<Op> point_ops() {
    std::vector<Op> ops;
    ops.push_back({"point_rgb", [](const Inputs& in) {
                       return point(in.rgb, make_lut([](int v) { return v * 1.2 - 10; }));
                   }});
    ops.push_back({"point_rgb_bands", [](const Inputs& in) {
                       const Lut t[] = {make_lut([](int v) { return v * 0.9; }), identity_lut(),
                                        make_lut([](int v) { return v * 0.8; })};
                       return point(in.rgb, t);
                   }});
    ops.push_back({"invert_rgb", [](const Inputs& in) { return invert(in.rgb); }});
    ops.push_back({"posterize_rgb", [](const Inputs& in) { return posterize(in.rgb, 3); }});
    ops.push_back({"solarize_rgb", [](const Inputs& in) { return solarize(in.rgb, 128); }});
    ops.push_back({"autocontrast_rgb", [](const Inputs& in) { return autocontrast(in.rgb, 2.0); }});
    ops.push_back({"equalize_rgb", [](const Inputs& in) { return equalize(in.rgb); }});
    ops.push_back({"blend_rgb", [](const Inputs& in) { return blend(in.rgb, in.rgb, 0.3); }});
    ops.push_back({"multiply_rgb", [](const Inputs& in) { return multiply(in.rgb, in.rgb); }});
    ops.push_back(
        {"composite_rgb_l", [](const Inputs& in) { return composite(in.rgb, in.rgb, in.l); }});
    ops.push_back({"alpha_composite_rgba",
                   [](const Inputs& in) { return alpha_composite(in.rgba, in.rgba); }});
    ops.push_back(
        {"brightness_rgb", [](const Inputs& in) { return enhance_brightness(in.rgb, 1.3); }});
    ops.push_back(
        {"contrast_rgb", [](const Inputs& in) { return enhance_contrast(in.rgb, 0.65); }});
    ops.push_back({"color_rgb", [](const Inputs& in) { return enhance_color(in.rgb, 1.5); }});
    ops.push_back(
        {"sharpness_rgb", [](const Inputs& in) { return enhance_sharpness(in.rgb, 2.0); }});
    // Circles of radius 6 every 9 pixels over the whole photo, as a pointillism effect draws.
    ops.push_back({"circles_rgb", [](const Inputs& in) {
                       Image out = in.rgb.copy();
                       for (int y = 6; y < out.height(); y += 9)
                           for (int x = 6; x < out.width(); x += 9)
                               fill_ellipse(out, {x - 6, y - 6, x + 6, y + 6},
                                            Pixel::of({double(x & 255), double(y & 255), 0}));
                       return out;
                   }});
    return ops;
}

}  // namespace bench
