// A camera DNG of any size made in memory, as tests/data/codecs/camera_raw/make_fixtures.py
// makes the small ones: 16-bit RGGB sensor data, uncompressed, in IFD0, with Make, Model and an
// orientation, and a JPEG preview of half the size in a SubIFD. For tests that need a picture
// too large to keep as a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/codecs/registry.h"
#include "imaging/image.h"

namespace velumo_test {

inline imaging::Bytes camera_dng(int width, int height, int orientation = 1) {
    using imaging::Bytes;
    // The scene: smooth ramps, bright enough to develop to more than black.
    auto scene = [&](int x, int y, int c) {
        const double v = c == 0 ? double(x) / width : c == 1 ? double(y) / height : 0.5;
        return 0.1 + 0.8 * v;
    };
    imaging::Image small(imaging::Mode::RGB, width / 2, height / 2);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            for (int c = 0; c < 3; ++c)
                small.row(y)[3 * x + c] = static_cast<uint8_t>(255 * scene(2 * x, 2 * y, c));
    const Bytes jpeg = imaging::save_memory(small, "JPEG", {{"quality", 85}});

    struct Entry {
        uint16_t tag, type;
        std::vector<uint32_t> values;  // SHORT, LONG, BYTE values; RATIONALs as pairs
        std::string text;              // ASCII
    };
    const uint16_t BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SRATIONAL = 10;
    const uint32_t raw_size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 2;
    // XYZ (D65) -> linear sRGB, in ten-thousandths: the camera sees linear sRGB.
    const int matrix[9] = {32405, -15371, -4985, -9693, 18760, 416, 556, -2040, 10572};
    std::vector<uint32_t> colour;
    for (int m : matrix) {
        colour.push_back(static_cast<uint32_t>(m));
        colour.push_back(10000);
    }
    std::vector<Entry> ifd0 = {
        {254, LONG, {0}, {}},
        {256, LONG, {static_cast<uint32_t>(width)}, {}},
        {257, LONG, {static_cast<uint32_t>(height)}, {}},
        {258, SHORT, {16}, {}},
        {259, SHORT, {1}, {}},
        {262, SHORT, {32803}, {}},
        {271, ASCII, {}, "Velumo Test"},
        {272, ASCII, {}, "Big Cam"},
        {273, LONG, {0}, {}},  // StripOffsets: set below
        {274, SHORT, {static_cast<uint32_t>(orientation)}, {}},
        {277, SHORT, {1}, {}},
        {278, LONG, {static_cast<uint32_t>(height)}, {}},
        {279, LONG, {raw_size}, {}},
        {330, LONG, {0}, {}},  // SubIFDs: set below
        {33421, SHORT, {2, 2}, {}},
        {33422, BYTE, {0, 1, 1, 2}, {}},
        {50706, BYTE, {1, 4, 0, 0}, {}},
        {50708, ASCII, {}, "Velumo Test Big Cam"},
        {50717, LONG, {65535}, {}},
        {50721, SRATIONAL, colour, {}},
        {50728, RATIONAL, {1, 1, 1, 1, 1, 1}, {}},
        {50778, SHORT, {21}, {}},
    };
    std::vector<Entry> sub = {
        {254, LONG, {1}, {}},
        {256, LONG, {static_cast<uint32_t>(small.width())}, {}},
        {257, LONG, {static_cast<uint32_t>(small.height())}, {}},
        {258, SHORT, {8, 8, 8}, {}},
        {259, SHORT, {7}, {}},
        {262, SHORT, {6}, {}},
        {273, LONG, {0}, {}},
        {277, SHORT, {3}, {}},
        {278, LONG, {static_cast<uint32_t>(small.height())}, {}},
        {279, LONG, {static_cast<uint32_t>(jpeg.size())}, {}},
    };
    auto value_bytes = [&](const Entry& e) {
        Bytes v;
        if (e.type == ASCII) {
            v.assign(e.text.begin(), e.text.end());
            v.push_back(0);
        } else {
            const int size = e.type == BYTE ? 1 : e.type == SHORT ? 2 : 4;
            for (uint32_t n : e.values)
                for (int i = 0; i < size; ++i)
                    v.push_back(static_cast<uint8_t>(n >> (8 * i)));
        }
        return v;
    };
    auto count = [&](const Entry& e) {
        if (e.type == ASCII) return static_cast<uint32_t>(e.text.size() + 1);
        if (e.type == RATIONAL || e.type == SRATIONAL)
            return static_cast<uint32_t>(e.values.size() / 2);
        return static_cast<uint32_t>(e.values.size());
    };
    auto ifd_size = [&](const std::vector<Entry>& ifd) {
        size_t size = 2 + 12 * ifd.size() + 4;
        for (const Entry& e : ifd)
            if (const size_t n = value_bytes(e).size(); n > 4) size += n + (n & 1);
        return size;
    };
    const size_t ifd0_at = 8, sub_at = ifd0_at + ifd_size(ifd0), raw_at = sub_at + ifd_size(sub),
                 jpeg_at = raw_at + raw_size;
    for (Entry& e : ifd0) {
        if (e.tag == 273) e.values = {static_cast<uint32_t>(raw_at)};
        if (e.tag == 330) e.values = {static_cast<uint32_t>(sub_at)};
    }
    for (Entry& e : sub)
        if (e.tag == 273) e.values = {static_cast<uint32_t>(jpeg_at)};

    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    for (const std::vector<Entry>* ifd : {&ifd0, &sub}) {
        const size_t at = out.size();
        size_t extra_at = at + 2 + 12 * ifd->size() + 4;
        Bytes extra;
        put16(static_cast<uint32_t>(ifd->size()));
        for (const Entry& e : *ifd) {
            put16(e.tag);
            put16(e.type);
            put32(count(e));
            Bytes v = value_bytes(e);
            if (v.size() <= 4) {
                v.resize(4, 0);
                out.insert(out.end(), v.begin(), v.end());
            } else {
                put32(static_cast<uint32_t>(extra_at + extra.size()));
                extra.insert(extra.end(), v.begin(), v.end());
                if (v.size() & 1) extra.push_back(0);
            }
        }
        put32(0);
        out.insert(out.end(), extra.begin(), extra.end());
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = (y & 1) + (x & 1);  // RGGB: 0 red, 1 green, 2 blue
            put16(static_cast<uint32_t>(65535 * scene(x, y, c)));
        }
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    return out;
}

}  // namespace velumo_test
