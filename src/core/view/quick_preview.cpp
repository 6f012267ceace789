#include "core/view/quick_preview.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/codecs/jpeg.h"
#include "imaging/metadata/orientation.h"

namespace core {

int preview_denominator(Size full, Size room) {
    if (full.width < 1 || full.height < 1 || room.width < 1 || room.height < 1) return 1;
    if (static_cast<long long>(full.width) * full.height < QUICK_PREVIEW_MIN_PIXELS) return 1;
    const double zoom = std::min({1.0, static_cast<double>(room.width) / full.width,
                                  static_cast<double>(room.height) / full.height});
    const double shown_w = std::floor(full.width * zoom), shown_h = std::floor(full.height * zoom);
    for (int d : {8, 4, 2}) {
        const int w = (full.width + d - 1) / d, h = (full.height + d - 1) / d;
        if (w >= shown_w && h >= shown_h) return d;
    }
    return 1;
}

namespace {

// The size in a JPEG's header, read from memory or from its file; nullopt for anything else.
template <class Input>
std::optional<Size> jpeg_stated_size(const Input& input) {
    try {
        const imaging::JpegSize size = imaging::jpeg_size(input);
        if (size.width < 1 || size.height < 1) return std::nullopt;
        return Size{size.width, size.height};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Size> stored_picture_size(std::span<const uint8_t> data) {
    static constexpr uint8_t PNG_START[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                            0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (data.size() >= 24 && std::equal(std::begin(PNG_START), std::end(PNG_START), data.begin())) {
        auto u32 = [&](size_t at) {
            return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 |
                   uint32_t{data[at + 2]} << 8 | uint32_t{data[at + 3]};
        };
        const uint32_t w = u32(16), h = u32(20);
        if (w < 1 || h < 1 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
        return Size{static_cast<int>(w), static_cast<int>(h)};
    }
    return jpeg_stated_size(data);
}

namespace {

// The orientation in a PNG's eXIf chunk when one comes before the image data in `data`.
int png_orientation(std::span<const uint8_t> data) {
    static constexpr uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() < 8 || !std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), data.begin()))
        return 1;
    size_t at = 8;
    while (data.size() - at >= 12) {
        const uint32_t length = uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 |
                                uint32_t{data[at + 2]} << 8 | uint32_t{data[at + 3]};
        const std::string_view type(reinterpret_cast<const char*>(data.data()) + at + 4, 4);
        if (type == "IDAT" || length > data.size() - at - 12) return 1;
        if (type == "eXIf") return imaging::exif_orientation(data.subspan(at + 8, length));
        at += size_t{12} + length;
    }
    return 1;
}

}  // namespace

int stored_orientation(std::span<const uint8_t> data) {
    if (const int png = png_orientation(data); png != 1) return png;
    try {
        return imaging::jpeg_size(data).orientation;
    } catch (const std::exception&) {
        return 1;
    }
}

int stored_orientation(const std::filesystem::path& file) {
    // A PNG's chunks before its pixels are small; 64 KiB holds them but for a large profile.
    std::vector<uint8_t> head(65536);
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.size() >= 8 && head[0] == 0x89) return png_orientation(head);
    try {
        return imaging::jpeg_size(file).orientation;
    } catch (const std::exception&) {
        return 1;
    }
}

std::optional<Size> opened_picture_size(const std::filesystem::path& file, bool auto_rotate) {
    std::optional<Size> size = stored_picture_size(file);
    if (size && auto_rotate && imaging::orientation_swaps_sides(stored_orientation(file)))
        std::swap(size->width, size->height);
    return size;
}

std::optional<Size> stored_picture_size(const std::filesystem::path& file) {
    uint8_t head[24] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const std::optional<Size> png =
        stored_picture_size(std::span<const uint8_t>(head, static_cast<size_t>(in.gcount())));
    return png ? png : jpeg_stated_size(file);
}

}  // namespace core
