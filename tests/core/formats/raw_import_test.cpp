#include "core/formats/raw_import.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

using core::RawError;
using core::RawLayout;
using core::RawProposal;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes floats(std::initializer_list<float> values, bool big_endian = false) {
    Bytes out;
    for (float f : values) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        if (big_endian) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

Image decoded(const Bytes& file, const RawLayout& layout) {
    auto result = core::decode_raw(file, layout);
    if (std::holds_alternative<RawError>(result)) {
        ADD_FAILURE() << "decode error";
        return {};
    }
    return std::get<Image>(std::move(result));
}

std::optional<RawError> error_of(const Bytes& file, const RawLayout& layout) {
    auto result = core::decode_raw(file, layout);
    if (const RawError* e = std::get_if<RawError>(&result)) return *e;
    return std::nullopt;
}

RawLayout layout(int bpp, long long width = 2, long long height = 1) {
    RawLayout l;
    l.bpp = bpp;
    l.width = width;
    l.height = height;
    return l;
}

TEST(RawImport, ProposalFromTheFileLength) {
    const struct {
        uint64_t size;
        RawProposal proposal;
    } cases[] = {
        {65536, {32, 128, 128}},
        {65025, {8, 255, 255}},
        {196608, {24, 256, 256}},
        {40000, {32, 100, 100}},
        {120000, {24, 200, 200}},
        {1000001, {8, std::nullopt, std::nullopt}},
        {300 * 3, {8, 30, 30}},                      // 900 is a square itself
        {3 * 24, {24, std::nullopt, std::nullopt}},  // 24 pixels: no square
        {4 * 50, {32, std::nullopt, std::nullopt}},  // 200 bytes, 50 pixels: no square
        {4 * 49 * 5, {32, std::nullopt, std::nullopt}},
        {4 * 121, {8, 22, 22}},  // a square whose side is not divisible by 4: bytes
        {0, {8, std::nullopt, std::nullopt}},
        {1, {8, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::propose_raw_layout(c.size), c.proposal) << c.size;
}

TEST(RawImport, EveryDepthAndOptionDecodesToItsPixels) {
    const Bytes bytes8{1, 2, 3, 4, 5, 6, 7, 8};
    // 16-bit little-endian samples whose high bytes are 0x10, 0x20, ... 0x80.
    Bytes bytes16;
    for (int i = 1; i <= 8; ++i)
        bytes16.insert(bytes16.end(),
                       {static_cast<uint8_t>(0x0F * i), static_cast<uint8_t>(0x10 * i)});
    const struct {
        const char* name;
        int bpp;
        bool interleaved, bgr, alpha, cmyk;
        Bytes data;
        Mode mode;
        Pixel first, second;
    } cases[] = {
        {"8", 8, true, false, false, false, bytes8, Mode::L, Pixel::of({1}), Pixel::of({2})},
        {"8 planar", 8, false, false, false, false, bytes8, Mode::L, Pixel::of({1}),
         Pixel::of({2})},
        {"16", 16, true, false, false, false, bytes8, Mode::LA, Pixel::of({1, 2}),
         Pixel::of({3, 4})},
        {"16 planar", 16, false, false, false, false, bytes8, Mode::LA, Pixel::of({1, 3}),
         Pixel::of({2, 4})},
        {"24", 24, true, false, false, false, bytes8, Mode::RGB, Pixel::of({1, 2, 3}),
         Pixel::of({4, 5, 6})},
        {"24 bgr", 24, true, true, false, false, bytes8, Mode::RGB, Pixel::of({3, 2, 1}),
         Pixel::of({6, 5, 4})},
        {"24 planar", 24, false, false, false, false, bytes8, Mode::RGB, Pixel::of({1, 3, 5}),
         Pixel::of({2, 4, 6})},
        {"24 planar bgr", 24, false, true, false, false, bytes8, Mode::RGB, Pixel::of({5, 3, 1}),
         Pixel::of({6, 4, 2})},
        {"32", 32, true, false, false, false, bytes8, Mode::RGB, Pixel::of({1, 2, 3}),
         Pixel::of({5, 6, 7})},
        {"32 bgr", 32, true, true, false, false, bytes8, Mode::RGB, Pixel::of({3, 2, 1}),
         Pixel::of({7, 6, 5})},
        {"32 alpha", 32, true, false, true, false, bytes8, Mode::RGBA, Pixel::of({1, 2, 3, 4}),
         Pixel::of({5, 6, 7, 8})},
        {"32 alpha bgr", 32, true, true, true, false, bytes8, Mode::RGBA, Pixel::of({3, 2, 1, 4}),
         Pixel::of({7, 6, 5, 8})},
        {"32 cmyk ignores bgr and alpha", 32, true, true, true, true, bytes8, Mode::CMYK,
         Pixel::of({1, 2, 3, 4}), Pixel::of({5, 6, 7, 8})},
        {"32 planar", 32, false, false, false, false, bytes8, Mode::RGB, Pixel::of({1, 3, 5}),
         Pixel::of({2, 4, 6})},
        {"32 planar alpha bgr", 32, false, true, true, false, bytes8, Mode::RGBA,
         Pixel::of({5, 3, 1, 7}), Pixel::of({6, 4, 2, 8})},
        {"32 planar cmyk", 32, false, false, false, true, bytes8, Mode::CMYK,
         Pixel::of({1, 3, 5, 7}), Pixel::of({2, 4, 6, 8})},
        {"48", 48, true, false, false, false, bytes16, Mode::RGB, Pixel::of({0x10, 0x20, 0x30}),
         Pixel::of({0x40, 0x50, 0x60})},
        {"48 planar bgr", 48, false, true, false, false, bytes16, Mode::RGB,
         Pixel::of({0x50, 0x30, 0x10}), Pixel::of({0x60, 0x40, 0x20})},
        {"64", 64, true, false, false, false, bytes16, Mode::RGB, Pixel::of({0x10, 0x20, 0x30}),
         Pixel::of({0x50, 0x60, 0x70})},
        {"64 alpha bgr", 64, true, true, true, false, bytes16, Mode::RGBA,
         Pixel::of({0x30, 0x20, 0x10, 0x40}), Pixel::of({0x70, 0x60, 0x50, 0x80})},
        {"64 planar alpha", 64, false, false, true, false, bytes16, Mode::RGBA,
         Pixel::of({0x10, 0x30, 0x50, 0x70}), Pixel::of({0x20, 0x40, 0x60, 0x80})},
    };
    for (const auto& c : cases) {
        RawLayout l = layout(c.bpp);
        l.interleaved = c.interleaved;
        l.bgr = c.bgr;
        l.alpha = c.alpha;
        l.cmyk = c.cmyk;
        const Image img = decoded(c.data, l);
        ASSERT_EQ(img.mode(), c.mode) << c.name;
        ASSERT_EQ(img.width(), 2) << c.name;
        EXPECT_EQ(img.get_pixel(0, 0), c.first) << c.name;
        EXPECT_EQ(img.get_pixel(1, 0), c.second) << c.name;
    }
}

TEST(RawImport, OneBitRowsArePaddedToWholeBytesAndSetBitsAreWhite) {
    // 10 x 2: two bytes per row; the second row's pixel 9 is bit 6 of its second byte.
    const Bytes data{0x80, 0x00, 0x00, 0x40};
    const Image img = decoded(data, layout(1, 10, 2));
    ASSERT_EQ(img.mode(), Mode::One);
    EXPECT_EQ(img.get_pixel(0, 0), Pixel::of({255}));
    EXPECT_EQ(img.get_pixel(1, 0), Pixel::of({0}));
    EXPECT_EQ(img.get_pixel(9, 1), Pixel::of({255}));
    EXPECT_EQ(img.get_pixel(8, 1), Pixel::of({0}));
}

TEST(RawImport, FloatsAreScaledWrappedAndGammaCorrected) {
    // 1.0, 0.5, 0.0 -> 255, 128, 0 -> gamma 1/2.2 -> 255, 186, 0. 1.5 -> round(382.5) = 382
    // (half to even), low byte 126 -> 185. Alpha goes through the curve too.
    const struct {
        const char* name;
        int bpp;
        bool interleaved, alpha, big_endian;
        Bytes data;
        Mode mode;
        Pixel first, second;
    } cases[] = {
        {"128 alpha", 128, true, true, false, floats({1.0f, 0.5f, 0.0f, 1.0f, 1.5f, 0, 0, 0.5f}),
         Mode::RGBA, Pixel::of({255, 186, 0, 255}), Pixel::of({185, 0, 0, 186})},
        {"128 alpha big-endian", 128, true, true, true,
         floats({1.0f, 0.5f, 0.0f, 1.0f, 1.5f, 0, 0, 0.5f}, true), Mode::RGBA,
         Pixel::of({255, 186, 0, 255}), Pixel::of({185, 0, 0, 186})},
        {"128 fourth ignored", 128, true, false, false,
         floats({1.0f, 0.5f, 0.0f, 99.0f, 0, 0, 1.0f, 99.0f}), Mode::RGB, Pixel::of({255, 186, 0}),
         Pixel::of({0, 0, 255})},
        {"96 planar", 96, false, false, false, floats({1.0f, 0, 0.5f, 0, 0, 1.0f}), Mode::RGB,
         Pixel::of({255, 186, 0}), Pixel::of({0, 0, 255})},
    };
    for (const auto& c : cases) {
        RawLayout l = layout(c.bpp);
        l.interleaved = c.interleaved;
        l.alpha = c.alpha;
        l.big_endian = c.big_endian;
        const Image img = decoded(c.data, l);
        ASSERT_EQ(img.mode(), c.mode) << c.name;
        EXPECT_EQ(img.get_pixel(0, 0), c.first) << c.name;
        EXPECT_EQ(img.get_pixel(1, 0), c.second) << c.name;
    }
}

TEST(RawImport, NotANumberOrTheWrongByteOrderIsADecodeError) {
    EXPECT_EQ(
        error_of(floats({1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f}), layout(96, 1)),
        core::RAW_ERROR_DECODE);
    EXPECT_EQ(error_of(floats({std::numeric_limits<float>::infinity(), 0, 0}), layout(96, 1)),
              core::RAW_ERROR_DECODE);
    RawLayout planar = layout(96, 1);
    planar.interleaved = false;
    EXPECT_EQ(error_of(floats({0, 0, std::numeric_limits<float>::quiet_NaN()}), planar),
              core::RAW_ERROR_DECODE);
}

TEST(RawImport, LengthCheckCountsHeaderAndRowPadding) {
    const struct {
        int bpp;
        long long width, height, header;
        size_t file;
        bool enough;
    } cases[] = {
        {24, 10, 10, 0, 299, false},     {24, 10, 10, 0, 300, true}, {24, 10, 10, 10, 309, false},
        {24, 10, 10, 10, 310, true},     {1, 10, 10, 0, 19, false},  {1, 10, 10, 0, 20, true},
        {8, 1, 1, 0, 0, false},          {8, 1, 1, 5, 3, false},     {128, 2, 2, 0, 63, false},
        {8, 1, 1, 1000000000, 1, false},
    };
    for (const auto& c : cases) {
        RawLayout l = layout(c.bpp, c.width, c.height);
        l.header = c.header;
        const Bytes file(c.file, 0);
        const std::optional<RawError> error = error_of(file, l);
        if (c.enough)
            EXPECT_FALSE(error) << c.bpp << " bpp, " << c.file << " bytes";
        else
            EXPECT_EQ(error, core::RAW_ERROR_NOT_ENOUGH) << c.bpp << " bpp, " << c.file << " bytes";
    }
}

TEST(RawImport, VerticalFlipPutsTheFirstStoredRowAtTheBottom) {
    RawLayout l = layout(8, 1, 2);
    l.vertical_flip = true;
    const Image img = decoded({1, 2}, l);
    EXPECT_EQ(img.get_pixel(0, 0), Pixel::of({2}));
    EXPECT_EQ(img.get_pixel(0, 1), Pixel::of({1}));
    // One row: nothing to flip.
    const Image row = decoded({1, 2}, [] {
        RawLayout one = layout(8, 2, 1);
        one.vertical_flip = true;
        return one;
    }());
    EXPECT_EQ(row.get_pixel(0, 0), Pixel::of({1}));
}

TEST(RawImport, EditsAreCheckedBeforeAnyDecoding) {
    const struct {
        const wchar_t *width, *height, *header;
        std::optional<RawError> error;
        long long w, h, head;
    } cases[] = {
        {L"640", L"480", L"", std::nullopt, 640, 480, 0},
        {L" 64 ", L"48", L"12", std::nullopt, 64, 48, 12},
        {L"", L"480", L"", core::RAW_ERROR_SIZE},
        {L"0", L"480", L"", core::RAW_ERROR_SIZE},
        {L"640", L"-3", L"", core::RAW_ERROR_SIZE},
        {L"6x0", L"480", L"", core::RAW_ERROR_SIZE},
        {L"640", L"480", L"-1", core::RAW_ERROR_HEADER},
        {L"640", L"480", L"ten", core::RAW_ERROR_HEADER},
        // Only seven characters are read: 12345678 is 1234567.
        {L"12345678", L"1", L"", std::nullopt, 1234567, 1, 0},
        {L"9999999", L"9999999", L"", core::raw_error_too_large(9999999, 9999999)},
    };
    for (const auto& c : cases) {
        RawLayout l;
        const std::optional<RawError> error = core::read_raw_sizes(c.width, c.height, c.header, l);
        EXPECT_EQ(error, c.error) << std::wstring(c.width) << L" " << c.height << L" " << c.header;
        if (!error && !c.error) {
            EXPECT_EQ(l.width, c.w);
            EXPECT_EQ(l.height, c.h);
            EXPECT_EQ(l.header, c.head);
        }
    }
}

TEST(RawImport, SizesBeyondThePixelBudgetAreRefusedBeforeReading) {
    RawLayout l = layout(8, 9999999, 9999999);
    EXPECT_EQ(error_of({1, 2, 3}, l), core::raw_error_too_large(9999999, 9999999));
}

}  // namespace
