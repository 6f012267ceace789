// Monochrome cursor files built in memory: the XOR mask has a set bit where x == y, the AND
// mask where x == 0 (the screen left alone there).
#pragma once

#include <vector>

#include "imaging/codecs/io.h"

namespace velumo_test {

using imaging::Bytes;
using imaging::codec::put_u16le;
using imaging::codec::put_u32le;
using imaging::codec::put_u8;

struct Entry {
    int width, height;
    int hot_x = 0, hot_y = 0;
    int bit_count = 1;
};

inline size_t mask_bytes(int w, int h) {
    return size_t((w + 31) / 32) * 4 * h;
}

inline Bytes entry_data(const Entry& e) {
    Bytes out;
    put_u32le(out, 40);
    put_u32le(out, e.width);
    put_u32le(out, 2 * e.height);
    put_u16le(out, 1);
    put_u16le(out, e.bit_count);
    out.resize(40, 0);
    put_u32le(out, 0x000000);
    put_u32le(out, 0xFFFFFF);
    const size_t row = size_t((e.width + 31) / 32) * 4;
    for (int mask = 0; mask < 2; ++mask)
        for (int file_row = 0; file_row < e.height; ++file_row) {
            const int y = e.height - 1 - file_row;  // bottom row first
            Bytes bits(row, 0);
            for (int x = 0; x < e.width; ++x)
                if (mask == 0 ? x == y : x == 0) bits[x / 8] |= uint8_t(0x80 >> (x % 8));
            out.insert(out.end(), bits.begin(), bits.end());
        }
    return out;
}

inline Bytes cursor_file(const std::vector<Entry>& entries) {
    Bytes out = {0, 0, 2, 0};
    put_u16le(out, unsigned(entries.size()));
    std::vector<Bytes> data;
    size_t offset = 6 + 16 * entries.size();
    for (const Entry& e : entries) {
        data.push_back(entry_data(e));
        put_u8(out, e.width & 0xff);
        put_u8(out, e.height & 0xff);
        put_u8(out, 2);
        put_u8(out, 0);
        put_u16le(out, e.hot_x);
        put_u16le(out, e.hot_y);
        put_u32le(out, uint32_t(data.back().size()));
        put_u32le(out, uint32_t(offset));
        offset += data.back().size();
    }
    for (const Bytes& d : data)
        out.insert(out.end(), d.begin(), d.end());
    return out;
}

}  // namespace velumo_test
