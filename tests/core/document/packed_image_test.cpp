#include "core/document/packed_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/document/spill_file.h"
#include "imaging/error.h"

using core::PackedImage;
using imaging::Image;
using imaging::Mode;

namespace {

// Frames that only remember that they were asked for.
class Frames : public imaging::FrameSource {
  public:
    int frame_count() const override { return 5; }
    void seek(Image&, int) override {}
};

uint8_t noise(uint64_t n) {
    n = (n ^ (n >> 31)) * 0x7fb5d329728ea185ULL;
    n = (n ^ (n >> 27)) * 0x81dadef4bc2dd44dULL;
    return static_cast<uint8_t>(n ^ (n >> 33));
}

// Smooth on the left half (the difference step meets runs), noise on the right.
Image picture(Mode mode, int w, int h) {
    Image img = Image::uninitialized(mode, w, h);
    const size_t row = img.stride();
    for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < row; ++i)
            img.row(y)[i] = i < row / 2 ? static_cast<uint8_t>(y + i / 7) : noise(y * row + i);
    if (imaging::mode_info(mode).has_palette)
        img.set_palette(imaging::Palette{{1, 2, 3, 200, 100, 50, 9, 8, 7}});
    img.info_set("transparency", 1);
    img.info_set("comment", "a picture");
    img.info_set("icc_profile", imaging::Bytes{0, 1, 2, 255});
    img.info_set("exif",
                 imaging::InfoMap{{"Make", "Velumo"}, {"Size", imaging::InfoValue::ints({w, h})}});
    img.set_format("GIF");
    return img;
}

void expect_same(const Image& a, const Image& b) {
    ASSERT_EQ(a.mode(), b.mode());
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.byte_size()));
    EXPECT_EQ(a.palette(), b.palette());
    EXPECT_EQ(a.info(), b.info());
    EXPECT_EQ(a.format(), b.format());
    EXPECT_EQ(a.frame_source(), b.frame_source());
    EXPECT_EQ(a.frame_index(), b.frame_index());
}

}  // namespace

TEST(PackedImage, EveryModeComesBackExactlyFromMemoryAndFromTheScratchFile) {
    auto file = core::SpillFile::create(std::filesystem::temp_directory_path());
    auto frames = std::make_shared<Frames>();
    for (int m = 0; m < imaging::MODE_COUNT; ++m) {
        const Mode mode = static_cast<Mode>(m);
        SCOPED_TRACE(imaging::mode_name(mode));
        Image original = picture(mode, 37, 23);
        original.set_frame_source(frames, 3);
        // Bands of three rows: several bands, the last one shorter.
        const PackedImage packed = core::pack_image(original, nullptr, 3 * original.stride());
        EXPECT_EQ(packed.band_sizes.size(), 8u);
        expect_same(core::unpack_image(packed), original);
        const PackedImage spilled = core::spill_packed_image(packed, file);
        EXPECT_EQ(spilled.memory_bytes(), 0u);
        expect_same(core::unpack_image(spilled), original);
    }
}

TEST(PackedImage, LargeImagesShrinkAndEqualInfoIsShared) {
    Image flat = Image::filled(Mode::RGB, 2000, 1500, imaging::Pixel::of({10, 20, 30}));
    flat.info_set("dpi", imaging::InfoValue::ints({72, 72}));
    const PackedImage first = core::pack_image(flat);
    EXPECT_LT(first.memory_bytes(), flat.byte_size() / 100);
    EXPECT_GT(first.band_sizes.size(), 1u);
    const PackedImage second = core::pack_image(flat, first.info);
    EXPECT_EQ(second.info, first.info);
    flat.info_set("dpi", imaging::InfoValue::ints({300, 300}));
    EXPECT_NE(core::pack_image(flat, first.info).info, first.info);
    expect_same(core::unpack_image(first), core::unpack_image(second));
}

TEST(PackedImage, DamagedDataIsAnErrorNotACrash) {
    const Image original = picture(Mode::RGBA, 64, 64);
    PackedImage packed = core::pack_image(original, nullptr, 16 * original.stride());
    std::vector<uint8_t> buffer;
    const std::span<const uint8_t> good = packed.bytes->get(buffer);
    for (size_t at : {size_t{0}, good.size() / 2, good.size() - 1}) {
        std::vector<uint8_t> bad(good.begin(), good.end());
        bad[at] ^= 0x5a;
        PackedImage damaged = packed;
        damaged.bytes = std::make_shared<const core::PackedBytes>(std::move(bad));
        EXPECT_THROW(core::unpack_image(damaged), imaging::Error) << at;
    }
    PackedImage short_data = packed;
    short_data.bytes = std::make_shared<const core::PackedBytes>(
        std::vector<uint8_t>(good.begin(), good.end() - 1));
    EXPECT_THROW(core::unpack_image(short_data), imaging::Error);
}

TEST(SpillFile, ReleasedSpaceIsReusedAndTheFileShrinksWhenEmpty) {
    auto file = core::SpillFile::create(std::filesystem::temp_directory_path());
    const std::vector<uint8_t> a(1000, 1), b(3000, 2), c(500, 3), d(2500, 4);
    const auto ea = file->write(a);
    const auto eb = file->write(b);
    const auto ec = file->write(c);
    EXPECT_EQ(file->file_size(), 4500u);
    file->release(eb);
    const auto ed = file->write(d);  // fits in b's place
    EXPECT_EQ(ed.offset, eb.offset);
    EXPECT_EQ(file->file_size(), 4500u);
    for (const auto& [extent, bytes] : {std::pair{ea, a}, std::pair{ec, c}, std::pair{ed, d}}) {
        std::vector<uint8_t> back(bytes.size());
        file->read(extent, back.data());
        EXPECT_EQ(back, bytes);
    }
    file->release(ea);
    file->release(ed);
    file->release(ec);
    EXPECT_EQ(file->file_size(), 0u);
}
