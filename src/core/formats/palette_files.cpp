// Adobe colour tables and RIFF palettes, both ways.
#include "core/formats/palette_files.h"

#include <algorithm>
#include <string>

#include "core/formats/load_rules.h"
#include "imaging/codecs/io.h"
#include "imaging/error.h"
#include "imaging/file_io.h"

namespace core {
namespace {

constexpr size_t ACT_COLOURS_SIZE = 768;
constexpr size_t ACT_SIZE = 772;
constexpr size_t PAL_HEADER_SIZE = 24;
constexpr int MAX_COLOURS = 256;

int checked_count(const imaging::Palette& palette) {
    const int n = palette.size();
    if (n > MAX_COLOURS) throw imaging::Error("a palette has at most 256 colours");
    return n;
}

}  // namespace

PaletteFileFormat palette_file_format(const std::filesystem::path& path) {
    return file_extension(path) == ".pal" ? PaletteFileFormat::pal : PaletteFileFormat::act;
}

imaging::Bytes act_bytes(const imaging::Palette& palette) {
    const int n = checked_count(palette);
    imaging::Bytes out(ACT_SIZE, 0);
    std::copy_n(palette.rgb.begin(), 3 * static_cast<size_t>(n), out.begin());
    out[768] = static_cast<uint8_t>(n >> 8);
    out[769] = static_cast<uint8_t>(n & 0xff);
    out[770] = 0xff;
    out[771] = 0xff;
    return out;
}

imaging::Bytes pal_bytes(const imaging::Palette& palette) {
    const int n = checked_count(palette);
    const auto entries = static_cast<uint32_t>(n);
    // Filled in place: GCC 12 warns falsely about inserting into a reserved vector here.
    imaging::Bytes out(PAL_HEADER_SIZE + 4 * static_cast<size_t>(n), 0);
    auto put_text = [&out](size_t at, const char(&text)[5]) { std::copy_n(text, 4, &out[at]); };
    auto put_u32le = [&out](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put_text(0, "RIFF");
    put_u32le(4, 4 * entries + 16);
    put_text(8, "PAL ");
    put_text(12, "data");
    put_u32le(16, 4 * entries + 4);
    out[20] = 0x00;  // version 0x0300
    out[21] = 0x03;
    out[22] = static_cast<uint8_t>(entries & 0xff);
    out[23] = static_cast<uint8_t>(entries >> 8);
    for (int i = 0; i < n; ++i)
        std::copy_n(palette.rgb.begin() + 3 * i, 3, out.begin() + PAL_HEADER_SIZE + 4 * i);
    return out;
}

imaging::Palette palette_from_act(std::span<const uint8_t> data) {
    const int count = data.size() >= ACT_COLOURS_SIZE + 2
                          ? imaging::codec::load_u16be(data.data() + ACT_COLOURS_SIZE)
                          : MAX_COLOURS;
    if (count == 0) throw imaging::Error("the file holds no colours");
    // A count above 256 cannot fit in the 768 colour bytes, so it fails here too.
    if (count > MAX_COLOURS || data.size() < 3 * static_cast<size_t>(count))
        throw imaging::Error("file too short for " + std::to_string(count) + " colours");
    imaging::Palette palette;
    palette.rgb.assign(data.begin(), data.begin() + 3 * count);
    return palette;
}

imaging::Palette palette_from_pal(std::span<const uint8_t> data) {
    if (data.size() < PAL_HEADER_SIZE) throw imaging::Error("file too short for a RIFF palette");
    const std::span<const uint8_t> entries = data.subspan(PAL_HEADER_SIZE);
    // Whole 4-byte entries, plus a last one that lost only its flags byte.
    size_t count = entries.size() / 4 + (entries.size() % 4 == 3 ? 1 : 0);
    count = std::min<size_t>(count, MAX_COLOURS);
    if (count == 0) throw imaging::Error("the file holds no colours");
    imaging::Palette palette;
    palette.rgb.resize(3 * count);
    for (size_t i = 0; i < count; ++i)
        std::copy_n(entries.begin() + 4 * i, 3, palette.rgb.begin() + 3 * i);
    return palette;
}

imaging::Palette read_palette_file(const std::filesystem::path& path) {
    const imaging::Bytes data = imaging::read_file(path);
    return palette_file_format(path) == PaletteFileFormat::pal ? palette_from_pal(data)
                                                               : palette_from_act(data);
}

void write_palette_file(const std::filesystem::path& path, const imaging::Palette& palette) {
    const imaging::Bytes data = palette_file_format(path) == PaletteFileFormat::pal
                                    ? pal_bytes(palette)
                                    : act_bytes(palette);
    imaging::replace_file(path, data);
}

}  // namespace core
