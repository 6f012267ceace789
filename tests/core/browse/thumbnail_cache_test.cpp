#include "core/browse/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "imaging/codecs/registry.h"
#include "temp_path.h"

namespace {

namespace fs = std::filesystem;
using core::ThumbnailCache;
using core::ThumbnailKey;
using imaging::Image;
using imaging::Mode;

class ThumbnailCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::remove_all(dir_); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A clock that moves a second on each use, so that the order of uses is exact.
    ThumbnailCache::Clock clock() {
        return [this] { return start_ + std::chrono::seconds(++ticks_); };
    }
    static Image picture(uint8_t grey) {
        const double g = grey;
        return Image::filled(Mode::RGB, 120, 90, imaging::Pixel::of({g, g, g}));
    }
    static ThumbnailKey key(const std::string& path) { return {path, 1000, 42}; }
    static int grey_of(const Image& img) { return img.row(45)[60 * 3]; }

    fs::path dir_ = velumo_test::temp_path("velumo-thumbnail-cache");
    fs::file_time_type start_ = fs::file_time_type::clock::now() - std::chrono::hours(1);
    int ticks_ = 0;
};

TEST_F(ThumbnailCacheTest, KeyedByPathSizeAndTime) {
    ThumbnailCache cache(dir_, 1 << 20, clock());
    cache.put(key("C:/photos/a.jpg"), picture(200));
    auto hit = cache.get(key("C:/photos/a.jpg"));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->width(), 120);
    EXPECT_EQ(hit->height(), 90);
    EXPECT_NEAR(grey_of(*hit), 200, 3);  // stored as a JPEG

    ThumbnailKey other = key("C:/photos/a.jpg");
    other.size = 1001;  // written since: another picture
    EXPECT_FALSE(cache.get(other));
    other = key("C:/photos/a.jpg");
    other.modified = 43;
    EXPECT_FALSE(cache.get(other));
    EXPECT_FALSE(cache.get(key("C:/photos/b.jpg")));
    // A picture that cannot be read is remembered as such.
    cache.put(key("C:/photos/broken.jpg"), Image());
    auto broken = cache.get(key("C:/photos/broken.jpg"));
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->empty());
}

TEST_F(ThumbnailCacheTest, KeptAcrossRunsAndTheKeyOfAFile) {
    fs::create_directories(dir_);
    const fs::path file = dir_ / "photo.png";
    imaging::save_file(picture(10), file, "PNG");
    const std::optional<ThumbnailKey> k = ThumbnailKey::of(file);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->size, fs::file_size(file));
    EXPECT_FALSE(ThumbnailKey::of(dir_ / "missing.png"));
    EXPECT_FALSE(ThumbnailKey::of(dir_));
    {
        ThumbnailCache cache(dir_ / "cache", 1 << 20, clock());
        cache.put(*k, picture(90));
    }
    ThumbnailCache again(dir_ / "cache", 1 << 20, clock());
    EXPECT_EQ(again.count(), 1u);
    auto hit = again.get(*k);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(grey_of(*hit), 90, 3);
}

TEST_F(ThumbnailCacheTest, LeastRecentlyUsedDroppedAtTheBound) {
    uint64_t entry_bytes;
    {
        ThumbnailCache probe(dir_ / "probe", 1 << 20, clock());
        probe.put(key("x"), picture(0));
        entry_bytes = probe.bytes();
    }
    // Room for four entries and a little.
    const uint64_t bound = entry_bytes * 4 + entry_bytes / 2;
    ThumbnailCache cache(dir_ / "lru", bound, clock());
    for (const char* name : {"a", "b", "c", "d"})
        cache.put(key(name), picture(0));
    EXPECT_EQ(cache.count(), 4u);
    ASSERT_TRUE(cache.get(key("a")));  // "a" used again: "b" is now the oldest
    cache.put(key("e"), picture(0));
    EXPECT_LE(cache.bytes(), bound);
    EXPECT_FALSE(cache.get(key("b")));
    EXPECT_TRUE(cache.get(key("a")));
    EXPECT_TRUE(cache.get(key("e")));

    // The order of use outlives the program: a new run drops the same way.
    ThumbnailCache next(dir_ / "lru", bound, clock());
    ASSERT_TRUE(next.get(key("c")));
    next.put(key("f"), picture(0));
    next.put(key("g"), picture(0));
    EXPECT_LE(next.bytes(), bound);
    EXPECT_TRUE(next.get(key("c")));
    EXPECT_TRUE(next.get(key("g")));
    EXPECT_FALSE(next.get(key("d")));
    // A run with a smaller bound trims the folder when it lists it.
    ThumbnailCache smaller(dir_ / "lru", entry_bytes * 2, clock());
    EXPECT_LE(smaller.bytes(), entry_bytes * 2);
    EXPECT_LE(fs::file_size(dir_ / "lru" / ThumbnailCache::entry_name(key("g"))), entry_bytes);
}

TEST_F(ThumbnailCacheTest, DamagedOrForeignEntriesAreMissesAndGo) {
    ThumbnailCache cache(dir_, 1 << 20, clock());
    cache.put(key("a"), picture(0));
    const fs::path entry = dir_ / ThumbnailCache::entry_name(key("a"));
    ASSERT_TRUE(fs::exists(entry));
    const uintmax_t size = fs::file_size(entry);
    struct Damage {
        const char* what;
        std::function<void()> apply;
    };
    const Damage damages[] = {
        {"cut short", [&] { fs::resize_file(entry, size / 2); }},
        {"not an entry", [&] { std::ofstream(entry, std::ios::binary) << "garbage"; }},
        {"a byte too many", [&] { std::ofstream(entry, std::ios::binary | std::ios::app) << 'x'; }},
    };
    for (const Damage& d : damages) {
        cache.put(key("a"), picture(0));
        d.apply();
        EXPECT_FALSE(cache.get(key("a"))) << d.what;
        EXPECT_FALSE(fs::exists(entry)) << d.what;
        EXPECT_EQ(cache.count(), 0u) << d.what;
    }
    // Another key under the same name (a hash collision, forged here) is no hit either.
    cache.put(key("b"), picture(0));
    fs::rename(dir_ / ThumbnailCache::entry_name(key("b")), entry);
    ThumbnailCache relisted(dir_, 1 << 20, clock());
    EXPECT_FALSE(relisted.get(key("a")));
}

}  // namespace
