// Fuzz target for the palette files: the same bytes read as an Adobe colour table and as a
// RIFF palette; whatever is read must survive being written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/formats/palette_files.h"
#include "imaging/error.h"

namespace {

template <typename Read, typename Write>
void read_and_round_trip(std::span<const uint8_t> data, Read read, Write write) {
    imaging::Palette palette;
    try {
        palette = read(data);
    } catch (const imaging::Error&) {
        return;
    }
    if (palette.size() < 1 || palette.size() > 256) __builtin_trap();
    const imaging::Bytes bytes = write(palette);
    if (read(std::span<const uint8_t>(bytes)).rgb != palette.rgb) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bytes = std::span(data, size);
    read_and_round_trip(bytes, core::palette_from_act, core::act_bytes);
    read_and_round_trip(bytes, core::palette_from_pal, core::pal_bytes);
    return 0;
}
