// The photo effects of the Image menu, each a whole recipe on the photo (bench/pillow_effects.py
// has the same recipes written with Pillow's operations, under the same names).
#include "bench.h"
#include "core/adjust/photo_effects.h"

namespace bench {

std::vector<Op> effect_ops() {
    return {
        {"effect_lomograph", [](const Inputs& in) { return core::effect_lomograph(in.rgb); }},
        {"effect_polaroid", [](const Inputs& in) { return core::effect_polaroid(in.rgb); }},
        {"effect_sepia", [](const Inputs& in) { return core::effect_sepia(in.rgb); }},
        {"effect_vignette", [](const Inputs& in) { return core::effect_vignette(in.rgb); }},
        {"effect_pointillism", [](const Inputs& in) { return core::effect_pointillism(in.rgb); }},
    };
}

}  // namespace bench
