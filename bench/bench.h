// The benchmark registry: named operations on the decoded photo, timed by main.cpp.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace bench {

// The photo in the modes the operations start from, decoded once by bench/prepare.py.
struct Inputs {
    imaging::Image rgb, rgba, l;
    int width() const { return rgb.width(); }
    int height() const { return rgb.height(); }
};

// One row of the table; `name` must match the key of the same operation in pillow_ops.py.
// `run` returns its result so that the work cannot be optimised away.
struct Op {
    std::string name;
    std::function<imaging::Image(const Inputs&)> run;
};

// All operations, in the order the report prints them (ops_bench.cpp).
std::vector<Op> all_ops();
// The codec rows (codecs_bench.cpp).
std::vector<Op> codec_ops();
// The point, blend, tone and drawing rows (point_bench.cpp).
std::vector<Op> point_ops();
// The mode conversion, palette, channel and histogram rows (convert_bench.cpp).
std::vector<Op> convert_ops();
// The photo effects (effects_bench.cpp).
std::vector<Op> effect_ops();

}  // namespace bench
