// Raw pixel fixtures written by data/make_reference.py: bytes only, sizes known to the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace fixtures {

inline std::string data_path(const std::string& name) {
    return std::string(VELUMO_SOURCE_DIR) + "/tests/imaging/data/" + name + ".raw";
}

// Loads `name` as a `mode` image of w x h; an assertion fails when the size does not match.
inline imaging::Image load_raw(const std::string& name, imaging::Mode mode, int w, int h) {
    std::ifstream f(data_path(name), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
    imaging::Image img(mode, w, h);
    EXPECT_EQ(bytes.size(), img.byte_size()) << name;
    if (bytes.size() == img.byte_size()) std::memcpy(img.data(), bytes.data(), bytes.size());
    return img;
}

// The 31 x 23 test picture in the given mode.
inline imaging::Image source(imaging::Mode mode) {
    return load_raw("input/" + std::string(imaging::mode_name(mode)), mode, 31, 23);
}

// Largest absolute difference between two images' samples (bytes); -1 when shapes differ.
inline int max_diff(const imaging::Image& a, const imaging::Image& b) {
    if (a.mode() != b.mode() || a.width() != b.width() || a.height() != b.height()) return -1;
    int d = 0;
    for (size_t i = 0; i < a.byte_size(); ++i)
        d = std::max(d, std::abs(int(a.data()[i]) - int(b.data()[i])));
    return d;
}

}  // namespace fixtures
