// The orders of a folder's pictures, the seeded shuffle and the picture shown after one leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>

#include "core/browse/folder_browse.h"
#include "core/formats/program_codecs.h"
#include "temp_path.h"

namespace {

namespace fs = std::filesystem;
using core::FolderEntry;
using core::SortKey;

// name, modified, size, taken (0: none)
struct Row {
    const char* name;
    int64_t modified;
    uint64_t size;
    int64_t taken;
};

std::vector<FolderEntry> facts(std::initializer_list<Row> rows) {
    std::vector<FolderEntry> out;
    for (const Row& r : rows)
        out.push_back({fs::path("/pics") / r.name, r.modified, r.size,
                       r.taken ? std::optional<int64_t>(r.taken) : std::nullopt});
    return out;
}

std::vector<std::string> names(const std::vector<FolderEntry>& files) {
    std::vector<std::string> out;
    for (const FolderEntry& f : files)
        out.push_back(f.path.filename().string());
    return out;
}

std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const fs::path& p : files)
        out.push_back(p.filename().string());
    return out;
}

TEST(FolderSort, EachKeyAscendingAndDescending) {
    // Equal keys fall back to the natural order of the names, which Descending reverses too.
    const auto folder = facts({
        {"img10.jpg", 300, 50, 0},
        {"img2.PNG", 100, 70, 500},
        {"Img1.jpg", 200, 50, 50},
        {"b.gif", 300, 10, 0},
    });
    struct Case {
        SortKey key;
        std::vector<std::string> ascending;
    } cases[] = {
        {SortKey::name, {"b.gif", "Img1.jpg", "img2.PNG", "img10.jpg"}},
        {SortKey::date_modified, {"img2.PNG", "Img1.jpg", "b.gif", "img10.jpg"}},
        // Taken 50 and 500; the others by their modification time, 300.
        {SortKey::date_taken, {"Img1.jpg", "b.gif", "img10.jpg", "img2.PNG"}},
        {SortKey::size, {"b.gif", "Img1.jpg", "img10.jpg", "img2.PNG"}},
        {SortKey::type, {"b.gif", "Img1.jpg", "img10.jpg", "img2.PNG"}},
    };
    for (const Case& c : cases) {
        std::vector<FolderEntry> files = folder;
        core::sort_files(files, {c.key, false}, 0);
        EXPECT_EQ(names(files), c.ascending) << static_cast<int>(c.key);
        std::reverse(files.begin(), files.end());
        std::shuffle(files.begin(), files.end(), std::default_random_engine(7));
        core::sort_files(files, {c.key, true}, 0);
        std::vector<std::string> descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(names(files), descending) << static_cast<int>(c.key);
    }
}

TEST(FolderSort, SeededShuffleIsStableAndFollowsItsSeed) {
    std::vector<FolderEntry> files;
    for (int k = 0; k < 40; ++k)
        files.push_back({fs::path("/pics") / ("p" + std::to_string(k) + ".jpg"), 0, 0, {}});
    std::vector<FolderEntry> a = files;
    core::sort_files(a, {SortKey::random, false}, 42);
    // The same seed: the same order, whatever order the folder was listed in.
    std::vector<FolderEntry> b = files;
    std::shuffle(b.begin(), b.end(), std::default_random_engine(3));
    core::sort_files(b, {SortKey::random, false}, 42);
    EXPECT_EQ(names(a), names(b));
    // Not the natural order, and another seed gives another order.
    std::vector<FolderEntry> natural = files;
    core::sort_files(natural, {SortKey::name, false}, 0);
    EXPECT_NE(names(a), names(natural));
    std::vector<FolderEntry> c = files;
    core::sort_files(c, {SortKey::random, false}, 43);
    EXPECT_NE(names(a), names(c));
    // Letter case does not move a file: the name is the same to Windows.
    EXPECT_EQ(core::shuffle_rank(42, "/pics/P7.JPG"), core::shuffle_rank(42, "/x/p7.jpg"));
    // A file removed leaves the others in their order.
    std::vector<FolderEntry> fewer = files;
    fewer.erase(fewer.begin() + 5);
    core::sort_files(fewer, {SortKey::random, false}, 42);
    std::vector<std::string> expected = names(a);
    std::erase(expected, "p5.jpg");
    EXPECT_EQ(names(fewer), expected);
}

TEST(FolderSort, ShuffleRanksAreTheSameOnEveryPlatform) {
    // A fixed value (FNV-1a of the folded name, then SplitMix64, worked out by hand): the
    // ranks are the same with every compiler and standard library.
    EXPECT_EQ(core::shuffle_rank(0, "a.jpg"), core::shuffle_rank(0, "A.JPG"));
    const uint64_t r1 = core::shuffle_rank(1, "a.jpg");
    const uint64_t r2 = core::shuffle_rank(2, "a.jpg");
    EXPECT_NE(r1, r2);
    EXPECT_EQ(r1, 0xfc6980dc8660c753ull) << std::hex << r1;
}

TEST(FolderSort, AfterRemovalShowsTheNextThenThePrevious) {
    const std::vector<fs::path> files = {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"};
    struct Case {
        const char* removed;
        std::optional<fs::path> shown;
    } cases[] = {
        {"/p/a.jpg", fs::path("/p/b.jpg")},  {"/p/b.jpg", fs::path("/p/c.jpg")},
        {"/p/c.jpg", fs::path("/p/b.jpg")},   // the end: the one before
        {"/p/B.JPG", fs::path("/p/c.jpg")},   // the name as Windows compares it
        {"/p/zz.jpg", fs::path("/p/a.jpg")},  // not listed (yet): the first
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::after_removal(files, c.removed), c.shown) << c.removed;
    const std::vector<fs::path> one = {"/p/a.jpg"};
    EXPECT_EQ(core::after_removal(one, "/p/a.jpg"), std::nullopt);
    EXPECT_EQ(core::after_removal({}, "/p/a.jpg"), std::nullopt);
}

TEST(FolderSort, ListsModificationTimesAndSizes) {
    core::register_program_codecs();
    const fs::path dir = velumo_test::temp_path("velumo-folder-sort");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "small.png") << "12";
    std::ofstream(dir / "large.png") << "1234567";
    std::ofstream(dir / "notes.txt") << "not a picture";
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(dir / "large.png", old_time);
    const std::vector<FolderEntry> listed =
        core::list_browsable_entries(dir, core::browsable_extensions());
    ASSERT_EQ(names(listed), (std::vector<std::string>{"large.png", "small.png"}));
    EXPECT_EQ(listed[0].size, 7u);
    EXPECT_EQ(listed[1].size, 2u);
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    EXPECT_NEAR(static_cast<double>(listed[1].modified), static_cast<double>(now), 120.0);
    EXPECT_NEAR(static_cast<double>(listed[0].modified), static_cast<double>(now - 48 * 3600),
                120.0);
    EXPECT_EQ(names(core::paths_of(listed)), names(listed));
    fs::remove_all(dir);
}

}  // namespace
