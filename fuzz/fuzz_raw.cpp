// Fuzz target for the raw pixel import: the first eight bytes choose the layout the user would
// confirm (size, header, depth and the five options), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "core/formats/raw_import.h"
#include "imaging/checked.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        imaging::set_pixel_budget(uint64_t{1} << 22);
        return true;
    }();
    (void)once;
    if (size < 8) return 0;
    core::RawLayout layout;
    layout.width = 1 + (data[0] | (data[1] & 0x0f) << 8);
    layout.height = 1 + (data[2] | (data[3] & 0x0f) << 8);
    layout.header = data[4];
    layout.bpp = core::RAW_BPPS[data[5] % core::RAW_BPPS.size()];
    const unsigned flags = data[6];
    layout.vertical_flip = flags & 1;
    layout.alpha = flags & 2;
    layout.big_endian = flags & 4;
    layout.interleaved = flags & 8;
    layout.bgr = flags & 16;
    layout.cmyk = flags & 32;
    const auto file = std::span(data + 8, size - 8);
    auto result = core::decode_raw(file, layout);
    if (auto* image = std::get_if<imaging::Image>(&result)) {
        // A decoded picture has the confirmed size and was read from bytes the file has.
        if (image->width() != layout.width || image->height() != layout.height) __builtin_trap();
        const auto needed = core::raw_bytes_needed(layout.width, layout.height, layout.bpp);
        if (!needed || *needed + static_cast<uint64_t>(layout.header) > file.size())
            __builtin_trap();
    }
    return 0;
}
