#include "imaging/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "imaging/checked.h"

using namespace imaging;

TEST(Image, ModeTableRoundTripsNames) {
    for (int i = 0; i < MODE_COUNT; ++i) {
        auto mode = static_cast<Mode>(i);
        EXPECT_EQ(mode_from_name(mode_name(mode)), mode);
    }
    EXPECT_FALSE(mode_from_name("RGBa"));
    EXPECT_THROW(parse_mode("XYZ"), Error);
}

TEST(Image, NewImageIsZeroedWithGreyPaletteForP) {
    Image img(Mode::P, 5, 3);
    EXPECT_EQ(img.stride(), 5u);
    EXPECT_EQ(img.palette().size(), 256);
    EXPECT_EQ(img.get_pixel(4, 2), Pixel::of({0}));
    EXPECT_TRUE(img.format().empty());
    EXPECT_EQ(img.frame_count(), 1);
}

// Large pixel blocks are recycled: a new image must still start zeroed, and threads that make
// and drop images at once must each get a block of their own.
TEST(Image, RecycledPixelBlocksStartZeroedAndAreNotShared) {
    for (int round = 0; round < 3; ++round) {
        Image used(Mode::RGBA, 1024, 600);  // 2.4 MB: above what the allocator recycles
        std::memset(used.data(), 0xab, used.byte_size());
    }
    Image fresh(Mode::RGBA, 1000, 600);
    EXPECT_EQ(std::count(fresh.data(), fresh.data() + fresh.byte_size(), 0),
              static_cast<std::ptrdiff_t>(fresh.byte_size()));
    std::vector<std::thread> threads;
    std::atomic<int> mixed{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &mixed] {
            for (int i = 0; i < 20; ++i) {
                Image img = Image::uninitialized(Mode::RGB, 800, 600);
                std::memset(img.data(), t, img.byte_size());
                std::this_thread::yield();
                if (std::count(img.data(), img.data() + img.byte_size(), t) !=
                    static_cast<std::ptrdiff_t>(img.byte_size()))
                    ++mixed;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mixed, 0);
}

TEST(Image, FilledAndPixelAccessPerMode) {
    struct Case {
        Mode mode;
        Pixel in;
        Pixel out;
    } cases[] = {
        {Mode::One, Pixel::of({1}), Pixel::of({255})},
        {Mode::L, Pixel::of({300}), Pixel::of({255})},
        {Mode::RGB, Pixel::of({1, 2, 3}), Pixel::of({1, 2, 3})},
        {Mode::RGBA, Pixel::of({1, 2, 3}), Pixel::of({1, 2, 3, 255})},
        {Mode::I, Pixel::of({-70000}), Pixel::of({-70000})},
        {Mode::F, Pixel::of({0.5}), Pixel::of({0.5})},
        {Mode::I16, Pixel::of({65535}), Pixel::of({65535})},
    };
    for (const auto& c : cases) {
        Image img = Image::filled(c.mode, 3, 2, c.in);
        EXPECT_EQ(img.get_pixel(2, 1), c.out) << mode_name(c.mode);
    }
}

TEST(Image, RefusesSizesOverTheBudgetBeforeAllocating) {
    EXPECT_THROW(Image(Mode::RGBA, 60000, 60000), Error);
    EXPECT_THROW(Image(Mode::L, -1, 5), Error);
    EXPECT_THROW(checked_mul(SIZE_MAX / 2, 3), Error);
    uint64_t old = pixel_budget();
    set_pixel_budget(100);
    EXPECT_THROW(Image(Mode::L, 11, 10), Error);
    EXPECT_NO_THROW(Image(Mode::L, 10, 10));
    set_pixel_budget(old);
}

TEST(Image, CopyIsDeepAndDropsFormat) {
    Image a = Image::filled(Mode::RGB, 2, 2, Pixel::of({9, 8, 7}));
    a.set_format("PNG");
    a.info_set("dpi", InfoValue::ints({72, 72}));
    Image b = a.copy();
    b.put_pixel(0, 0, Pixel::of({0, 0, 0}));
    EXPECT_EQ(a.get_pixel(0, 0), Pixel::of({9, 8, 7}));
    EXPECT_TRUE(b.format().empty());
    EXPECT_EQ(b.info_get("dpi")->as_ints(), (std::vector<int64_t>{72, 72}));
}

TEST(Image, PaletteSizeIsChecked) {
    Image img(Mode::P, 1, 1);
    EXPECT_THROW(img.set_palette(Palette{}), Error);
    EXPECT_THROW(img.set_palette(Palette{std::vector<uint8_t>(3 * 257)}), Error);
    img.set_palette(Palette{{1, 2, 3}});
    EXPECT_EQ(img.palette().size(), 1);
    Image rgb(Mode::RGB, 1, 1);
    EXPECT_THROW(rgb.set_palette(Palette{{1, 2, 3}}), ModeError);
}

namespace {

// Frame i is a 1x1 L image of value 10 * i.
class CountingFrames : public FrameSource {
  public:
    int frame_count() const override { return 3; }
    void seek(Image& image, int index) override {
        image.reset(Mode::L, 1, 1);
        image.put_pixel(0, 0, Pixel::of({10.0 * index}));
    }
};

}  // namespace

TEST(Image, SeekChangesTheSameObjectAndRefusesFramesOutside) {
    Image img(Mode::L, 1, 1);
    img.set_frame_source(std::make_shared<CountingFrames>());
    Image* same = &img;
    img.seek(2);
    EXPECT_EQ(same->frame_index(), 2);
    EXPECT_EQ(same->get_pixel(0, 0), Pixel::of({20}));
    EXPECT_THROW(img.seek(3), Error);
    EXPECT_THROW(img.seek(-1), Error);
    EXPECT_EQ(img.frame_index(), 2);
}
