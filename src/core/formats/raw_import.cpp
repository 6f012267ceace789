// Raw pixel files: proposal, checks and decoding. Interleaved layouts are one raw mode of the
// image library; planar ones are read plane by plane as grey images and merged.
#include "core/formats/raw_import.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "core/adjust/photo_effects.h"
#include "core/dialog_input.h"
#include "imaging/checked.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/point.h"
#include "imaging/ops/raw.h"
#include "imaging/ops/transpose.h"

namespace core {
namespace {

uint64_t isqrt(uint64_t n) {
    uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (s * s > n)
        --s;
    while ((s + 1) * (s + 1) <= n)
        ++s;
    return s;
}

std::optional<uint64_t> square_side(uint64_t n) {
    const uint64_t s = isqrt(n);
    if (s * s == n) return s;
    return std::nullopt;
}

// What a depth and its options make: the image's mode, how many channels are stored per
// pixel, how many of them are read, and the bytes of one sample.
struct Shape {
    imaging::Mode mode;
    int stored;
    int read;
    int sample_bytes;
};

Shape shape_of(const RawLayout& l) {
    using imaging::Mode;
    const int sample = l.bpp == 48 || l.bpp == 64 ? 2 : l.bpp >= 96 ? 4 : 1;
    const int stored = l.bpp / (8 * sample);
    switch (stored) {
        case 1:
            return {Mode::L, 1, 1, sample};
        case 2:
            return {Mode::LA, 2, 2, sample};
        case 3:
            return {Mode::RGB, 3, 3, sample};
        default:
            if (l.bpp == 32 && l.cmyk) return {Mode::CMYK, 4, 4, sample};
            if (l.alpha) return {Mode::RGBA, 4, 4, sample};
            return {Mode::RGB, 4, 3, sample};
    }
}

std::string sample_suffix(const RawLayout& l, int sample_bytes) {
    if (sample_bytes == 2) return ";16L";
    if (sample_bytes == 4) return l.big_endian ? ";32BF" : ";32F";
    return "";
}

std::string interleaved_letters(const RawLayout& l, const Shape& s) {
    switch (s.mode) {
        case imaging::Mode::L:
            return "L";
        case imaging::Mode::LA:
            return "LA";
        case imaging::Mode::CMYK:
            return "CMYK";
        case imaging::Mode::RGBA:
            return l.bgr ? "BGRA" : "RGBA";
        default:
            return std::string(l.bgr ? "BGR" : "RGB") + (s.stored == 4 ? "X" : "");
    }
}

imaging::Image decode_planar(std::span<const uint8_t> data, const RawLayout& l, const Shape& s,
                             int width, int height) {
    const size_t plane =
        imaging::checked_mul(static_cast<size_t>(width), static_cast<size_t>(height),
                             static_cast<size_t>(s.sample_bytes));
    const std::string raw = "L" + sample_suffix(l, s.sample_bytes);
    std::vector<imaging::Image> planes;
    planes.reserve(static_cast<size_t>(s.read));
    for (int k = 0; k < s.read; ++k)
        planes.push_back(imaging::frombytes(imaging::Mode::L, width, height,
                                            data.subspan(static_cast<size_t>(k) * plane, plane),
                                            raw));
    std::vector<const imaging::Image*> bands;
    for (const imaging::Image& p : planes)
        bands.push_back(&p);
    const bool colour = s.mode == imaging::Mode::RGB || s.mode == imaging::Mode::RGBA;
    if (colour && l.bgr) std::swap(bands[0], bands[2]);
    return imaging::merge(s.mode, bands);
}

}  // namespace

RawProposal propose_raw_layout(uint64_t n) {
    if (n == 0) return {};
    if (std::optional<uint64_t> s = square_side(n)) {
        if (*s % 4 == 0) {
            const auto side = static_cast<long long>(*s / 2);
            return {32, side, side};
        }
        const auto side = static_cast<long long>(*s);
        return {8, side, side};
    }
    if (n % 3 == 0) {
        const uint64_t p = n / 3;
        if (std::optional<uint64_t> s = square_side(p)) {
            const auto side = static_cast<long long>(*s);
            return {24, side, side};
        }
        // No 4:3 guess: 4k x 3k pixels take 36 k^2 bytes, a square, which the first rule
        // has proposed already, so a length here never comes from such a picture.
        return {24, std::nullopt, std::nullopt};
    }
    if (n % 4 == 0) {
        if (std::optional<uint64_t> s = square_side(n / 4)) {
            const auto side = static_cast<long long>(*s);
            return {32, side, side};
        }
        return {32, std::nullopt, std::nullopt};
    }
    return {};
}

std::optional<uint64_t> raw_bytes_needed(long long width, long long height, int bpp) {
    if (width < 0 || height < 0) return std::nullopt;
    const auto w = static_cast<unsigned __int128>(width);
    const auto h = static_cast<unsigned __int128>(height);
    const unsigned __int128 bytes =
        bpp == 1 ? (w + 7) / 8 * h : w * h * static_cast<unsigned>(bpp / 8);
    if (bytes > UINT64_MAX) return std::nullopt;
    return static_cast<uint64_t>(bytes);
}

RawError raw_error_too_large(long long width, long long height) {
    return {L"An image of " + std::to_wstring(width) + L" x " + std::to_wstring(height) +
                L" pixels is larger than an image can be.",
            L"Invalid Settings"};
}

std::optional<long long> raw_edit_number(std::wstring_view text) {
    if (text.find_first_not_of(L" \t") == std::wstring_view::npos) return 0;
    return parse_whole_number(text);
}

std::optional<RawError> read_raw_sizes(std::wstring_view width, std::wstring_view height,
                                       std::wstring_view header, RawLayout& layout) {
    const std::optional<long long> w = raw_edit_number(leading_chars(width, RAW_EDIT_CHARS));
    const std::optional<long long> h = raw_edit_number(leading_chars(height, RAW_EDIT_CHARS));
    if (!w || !h || *w < 1 || *h < 1) return RAW_ERROR_SIZE;
    if (!fits_pixel_budget(*w, *h)) return raw_error_too_large(*w, *h);
    const std::optional<long long> head = raw_edit_number(leading_chars(header, RAW_EDIT_CHARS));
    if (!head || *head < 0) return RAW_ERROR_HEADER;
    layout.width = *w;
    layout.height = *h;
    layout.header = *head;
    return std::nullopt;
}

std::variant<imaging::Image, RawError> decode_raw(std::span<const uint8_t> file,
                                                  const RawLayout& l) {
    if (l.width < 1 || l.height < 1) return RAW_ERROR_SIZE;
    if (l.header < 0) return RAW_ERROR_HEADER;
    if (!fits_pixel_budget(l.width, l.height)) return raw_error_too_large(l.width, l.height);
    const std::optional<uint64_t> needed = raw_bytes_needed(l.width, l.height, l.bpp);
    const auto header = static_cast<uint64_t>(l.header);
    if (!needed || header > file.size() || file.size() - header < *needed)
        return RAW_ERROR_NOT_ENOUGH;
    const std::span<const uint8_t> data = file.subspan(static_cast<size_t>(header));
    const int width = static_cast<int>(l.width);
    const int height = static_cast<int>(l.height);

    imaging::Image img;
    if (l.bpp == 1) {
        img = imaging::frombytes(imaging::Mode::One, width, height, data, "1");
    } else {
        const Shape s = shape_of(l);
        const bool floats = s.sample_bytes == 4;
        try {
            if (l.interleaved || s.stored == 1)
                img = imaging::frombytes(
                    s.mode, width, height, data,
                    interleaved_letters(l, s) + sample_suffix(l, s.sample_bytes));
            else
                img = decode_planar(data, l, s, width, height);
        } catch (const imaging::Error&) {
            // The only bytes that can be wrong are floats that are no finite number.
            if (floats) return RAW_ERROR_DECODE;
            throw;
        }
        if (floats) img = gamma_correction(img, RAW_FLOAT_GAMMA);
    }
    if (l.vertical_flip) img = imaging::transpose(img, imaging::Transpose::FLIP_TOP_BOTTOM);
    return img;
}

}  // namespace core
