// The benchmark table, C++ side. Add a row here and a row with the same name in
// bench/pillow_ops.py; rows present on one side only are reported without a ratio.
#include "bench.h"
#include "imaging/ops/resize.h"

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
    return ops;
}

}  // namespace bench
