// The benchmark table, C++ side. Add a row here and a row with the same name in
// bench/pillow_ops.py; rows present on one side only are reported without a ratio.
#include "bench.h"
#include "imaging/ops/box_blur.h"
#include "imaging/ops/filter_kernels.h"
#include "imaging/ops/gaussian_blur.h"
#include "imaging/ops/resize.h"
#include "imaging/ops/transpose.h"
#include "imaging/ops/unsharp_mask.h"

using namespace imaging;

namespace bench {

std::vector<Op> all_ops() {
    std::vector<Op> ops;
    // Downscale to about a quarter and upscale by 1.5, the two cases a viewer meets most.
    const std::pair<const char*, Resample> filters[] = {
        {"bilinear", Resample::Bilinear},
        {"bicubic", Resample::Bicubic},
        {"lanczos", Resample::Lanczos},
    };
    for (auto [name, f] : filters) {
        ops.push_back({std::string("resize_") + name + "_down", [f](const Inputs& in) {
                           return resize(in.rgb, in.width() / 4, in.height() / 4, f);
                       }});
        ops.push_back({std::string("resize_") + name + "_up", [f](const Inputs& in) {
                           return resize(in.rgb, in.width() * 3 / 2, in.height() * 3 / 2, f);
                       }});
    }
    ops.push_back({"resize_bicubic_down_rgba", [](const Inputs& in) {
                       return resize(in.rgba, in.width() / 4, in.height() / 4, Resample::Bicubic);
                   }});
    ops.push_back({"resize_bicubic_down_l", [](const Inputs& in) {
                       return resize(in.l, in.width() / 4, in.height() / 4, Resample::Bicubic);
                   }});
    ops.push_back({"resize_nearest_down", [](const Inputs& in) {
                       return resize(in.rgb, in.width() / 4, in.height() / 4, Resample::Nearest);
                   }});
    for (auto& op : codec_ops())
        ops.push_back(std::move(op));
    for (auto& op : point_ops())
        ops.push_back(std::move(op));
    for (auto& op : convert_ops())
        ops.push_back(std::move(op));
    for (auto& op : effect_ops())
        ops.push_back(std::move(op));
    ops.push_back({"transpose_rotate_90",
                   [](const Inputs& in) { return transpose(in.rgb, Transpose::ROTATE_90); }});
    ops.push_back({"transpose_flip_left_right",
                   [](const Inputs& in) { return transpose(in.rgb, Transpose::FLIP_LEFT_RIGHT); }});
    ops.push_back(
        {"filter_blur", [](const Inputs& in) { return filter(in.rgb, BuiltinFilter::BLUR); }});
    ops.push_back({"filter_sharpen",
                   [](const Inputs& in) { return filter(in.rgb, BuiltinFilter::SHARPEN); }});
    // Two radii: the time should not depend on it.
    ops.push_back({"gaussian_blur_2", [](const Inputs& in) { return gaussian_blur(in.rgb, 2); }});
    ops.push_back({"gaussian_blur_20", [](const Inputs& in) { return gaussian_blur(in.rgb, 20); }});
    ops.push_back({"box_blur_5", [](const Inputs& in) { return box_blur(in.rgb, 5); }});
    ops.push_back({"unsharp_mask", [](const Inputs& in) { return unsharp_mask(in.rgb); }});
    return ops;
}

}  // namespace bench
