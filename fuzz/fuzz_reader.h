// The body of every reader's fuzz target: decode the input with that reader only, then make
// every frame current and read its pixels, so lazily decoded frames are exercised too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/checked.h"
#include "imaging/codecs/registry.h"

namespace velumo_fuzz {

inline int read_with(const char* format, const uint8_t* data, size_t size) {
    // Small enough that a hostile header cannot make a single input exhaust the fuzzer's
    // memory limit; large enough for every real decoder path.
    static const bool once = [] {
        imaging::set_pixel_budget(uint64_t{1} << 22);
        return true;
    }();
    (void)once;
    const std::vector<std::string> only{format};
    try {
        imaging::Image image = imaging::open_memory(std::span(data, size), only);
        const int frames = std::min(image.frame_count(), 256);
        volatile unsigned sum = 0;
        for (int i = 0; i < frames; ++i) {
            image.seek(i);
            const uint8_t* p = image.data();
            for (size_t k = 0; k < image.byte_size(); k += 61) sum = sum + p[k];
        }
    } catch (const imaging::Error&) {
        // Rejected input is the expected outcome for most mutations.
    }
    return 0;
}

}  // namespace velumo_fuzz
