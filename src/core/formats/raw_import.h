// Raw pixel files: the layout proposed from a file's length, the checks of the layout the
// user confirms, and the decoding of the bytes into an image of the document's modes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "imaging/image.h"

namespace core {

// The depths the dialog offers, in the order its radio buttons are tested.
inline constexpr std::array<int, 9> RAW_BPPS{1, 8, 16, 24, 32, 48, 64, 96, 128};
// The depth read when no radio button is checked.
inline constexpr int RAW_DEFAULT_BPP = 24;
// How many characters of each edit the dialog reads.
inline constexpr size_t RAW_EDIT_CHARS = 7;
// The tone curve that brings floating-point (linear) samples to display values.
inline constexpr double RAW_FLOAT_GAMMA = 0.45454545454545453;

// What the dialog proposes for a file of `file_size` bytes: a depth and, when the length
// gives a square picture, its size.
struct RawProposal {
    int bpp = 8;
    std::optional<long long> width;
    std::optional<long long> height;
    bool operator==(const RawProposal&) const = default;
};
RawProposal propose_raw_layout(uint64_t file_size);

// The layout the user confirmed.
struct RawLayout {
    long long width = 0;
    long long height = 0;
    long long header = 0;
    int bpp = RAW_DEFAULT_BPP;
    bool vertical_flip = false;
    bool alpha = false;
    bool big_endian = false;
    bool interleaved = true;
    bool bgr = false;
    bool cmyk = false;
};

// Bytes of pixel data a layout needs after the header; nothing when the count does not fit
// 64 bits. 1 bit: each row a whole number of bytes.
std::optional<uint64_t> raw_bytes_needed(long long width, long long height, int bpp);

// Why a layout cannot be read, with the message and caption the dialog shows.
struct RawError {
    std::wstring text;
    std::wstring caption;
    bool operator==(const RawError&) const = default;
};

inline const RawError RAW_ERROR_SIZE{L"Both width and height must be specified and bigger than 0.",
                                     L"Invalid Settings"};
inline const RawError RAW_ERROR_HEADER{L"The header size must be a whole number of 0 or more.",
                                       L"Invalid Settings"};
inline const RawError RAW_ERROR_NOT_ENOUGH{L"Not enough image data for selected settings.",
                                           L"Wrong Settings"};
inline const RawError RAW_ERROR_DECODE{L"Decode error - maybe wrong Endianness specified.",
                                       L"Wrong Settings"};
inline const RawError RAW_ERROR_UNREADABLE{L"The file cannot be read.", L"Wrong Settings"};
// A size beyond what an image can hold.
RawError raw_error_too_large(long long width, long long height);

// The numbers of the three edits as the dialog reads them: empty is 0; anything but a whole
// number is nothing.
std::optional<long long> raw_edit_number(std::wstring_view text);

// Checks the edits' texts (first RAW_EDIT_CHARS characters each) and fills width, height and
// header of `layout`; the error to show otherwise. Sizes must be at least 1 and within the
// pixel budget; the header at least 0.
std::optional<RawError> read_raw_sizes(std::wstring_view width, std::wstring_view height,
                                       std::wstring_view header, RawLayout& layout);

// Decodes `file` (the whole file, header included) by `layout`. A '1', 'L', 'LA', 'RGB',
// 'RGBA' or 'CMYK' image, or the error to show (too little data, a float that is not a
// finite number, a size beyond the pixel budget).
std::variant<imaging::Image, RawError> decode_raw(std::span<const uint8_t> file,
                                                  const RawLayout& layout);

}  // namespace core
