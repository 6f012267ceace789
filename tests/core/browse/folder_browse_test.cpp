#include "core/browse/folder_browse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "core/formats/program_codecs.h"
#include "temp_path.h"

namespace {

namespace fs = std::filesystem;
using core::BrowseStep;

std::vector<fs::path> paths(std::initializer_list<const char*> names) {
    std::vector<fs::path> out;
    for (const char* n : names)
        out.emplace_back(fs::path("/pics") / n);
    return out;
}

std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const fs::path& p : files)
        out.push_back(p.filename().string());
    return out;
}

TEST(FolderBrowse, NaturalCompareTable) {
    struct Case {
        const char32_t* a;
        const char32_t* b;
        int order;
    } cases[] = {
        {U"img2", U"img10", -1},
        {U"IMG2", U"img10", -1},  // case does not decide before the number
        {U"Zebra", U"apple", 1},  // letters ignore case
        {U"a1", U"a01", -1},      // equal value: fewer leading zeros first
        {U"a01", U"a2", -1},      // ...but value goes first
        {U"a007b", U"a7a", 1},    // the text after the number decides before zeros
        {U"x0", U"x000", -1},
        {U"x99999999999999999999999", U"x100000000000000000000000", -1},  // past 64 bits
        {U"x000000000000000000000000000002", U"x10", -1},
        {U"a", U"a0", -1},     // a prefix first
        {U"a b", U"a1", -1},   // a blank before a digit, as by code point
        {U"Été", U"été", -1},  // same name apart from case: upper case first
        {U"ÉTA", U"étb", -1},
        {U"Ωmega", U"ωmegb", -1},
        {U"Дом2", U"дом10", -1},
        {U"same", U"same", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << fs::path(std::u32string(c.a)).string() << " vs "
                                        << fs::path(std::u32string(c.b)).string());
        EXPECT_EQ(core::natural_compare(c.a, c.b), c.order);
        EXPECT_EQ(core::natural_compare(c.b, c.a), -c.order);
    }
    EXPECT_TRUE(core::same_file_name(U"Été.JPG", U"été.jpg"));
    EXPECT_FALSE(core::same_file_name(U"a1.jpg", U"a01.jpg"));
}

TEST(FolderBrowse, SortsAFolderAsExplorerShowsIt) {
    const std::vector<fs::path> expected =
        paths({"img.jpg", "img (2).jpg", "img (10).jpg", "img1.png", "IMG2.png", "img02.png",
               "img3.gif", "img10.png", "img10.tif", "Img11.png", "photo.jpg", "Photo1.jpg"});
    std::vector<fs::path> shuffled = expected;
    std::mt19937 rng(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        core::sort_natural(shuffled);
        EXPECT_EQ(names(shuffled), names(expected));
    }
}

TEST(FolderBrowse, StepsStopAtTheEnds) {
    const std::vector<fs::path> files = paths({"a.png", "b.png", "c.png", "d.png"});
    struct Case {
        const char* current;
        BrowseStep step;
        std::vector<std::string> tried;
    } cases[] = {
        {"b.png", BrowseStep::next, {"c.png", "d.png"}},
        {"b.png", BrowseStep::previous, {"a.png"}},
        {"c.png", BrowseStep::first, {"a.png", "b.png"}},
        {"b.png", BrowseStep::last, {"d.png", "c.png"}},
        {"d.png", BrowseStep::next, {}},
        {"d.png", BrowseStep::last, {}},
        {"a.png", BrowseStep::previous, {}},
        {"a.png", BrowseStep::first, {}},
        {"C.PNG", BrowseStep::next, {"d.png"}},  // the current file named in another case
        // The current file is gone: steps go from where it was.
        {"bb.png", BrowseStep::next, {"c.png", "d.png"}},
        {"bb.png", BrowseStep::previous, {"b.png", "a.png"}},
        {"0.png", BrowseStep::previous, {}},
        {"z.png", BrowseStep::last, {}},
        {"z.png", BrowseStep::first, {"a.png", "b.png", "c.png", "d.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " step " << static_cast<int>(c.step));
        EXPECT_EQ(names(core::step_candidates(files, fs::path("/pics") / c.current, c.step)),
                  c.tried);
    }
}

TEST(FolderBrowse, StatesAndNeighboursFollowThePlace) {
    const std::vector<fs::path> files = paths({"a.png", "b.png", "c.png"});
    using S = core::BrowseStates;
    EXPECT_EQ(core::browse_states(files, "/pics/a.png"), (S{false, true}));
    EXPECT_EQ(core::browse_states(files, "/pics/b.png"), (S{true, true}));
    EXPECT_EQ(core::browse_states(files, "/pics/c.png"), (S{true, false}));
    EXPECT_EQ(core::browse_states(files, "/pics/ab.png"), (S{true, true}));
    EXPECT_EQ(core::browse_states(paths({"a.png"}), "/pics/a.png"), (S{false, false}));
    EXPECT_EQ(core::browse_states(files, ""), (S{false, false}));

    EXPECT_EQ(names(core::neighbours(files, "/pics/b.png")),
              (std::vector<std::string>{"c.png", "a.png"}));
    EXPECT_EQ(names(core::neighbours(files, "/pics/c.png")), (std::vector<std::string>{"b.png"}));
    EXPECT_EQ(names(core::neighbours(files, "/pics/bb.png")),
              (std::vector<std::string>{"c.png", "b.png"}));
}

TEST(FolderBrowse, ListsOnlyPicturesTheProgramOpens) {
    core::register_program_codecs();
    const std::set<std::string> exts = core::browsable_extensions();
    for (const char* e : {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".qim", ".cur"})
        EXPECT_TRUE(exts.count(e)) << e;
    for (const char* e : {".heic", ".heif", ".hif", ".avif"})  // photos of phones and the web
        EXPECT_TRUE(exts.count(e)) << e;
    for (const char* e : {".txt", ".raw", ".lnk", ".pdf"})  // PDF is only written
        EXPECT_FALSE(exts.count(e)) << e;

    const fs::path dir = velumo_test::temp_path("velumo-folder-browse");
    fs::remove_all(dir);
    fs::create_directories(dir / "sub.png");
    for (const char* n : {"img10.png", "IMG2.JPG", "notes.txt", "img1.qim", "scan.raw", "x.pdf"})
        std::ofstream(dir / n) << "x";
    EXPECT_EQ(names(core::list_browsable_files(dir, exts)),
              (std::vector<std::string>{"img1.qim", "IMG2.JPG", "img10.png"}));
    fs::remove_all(dir);
    EXPECT_TRUE(core::list_browsable_files(dir, exts).empty());  // a folder that is gone
}

TEST(FolderBrowse, ReadAheadBudget) {
    constexpr uint64_t MB = 1 << 20;
    const uint64_t photo = 3840ull * 2400 * 3 * 2;  // picture and its display bitmap
    EXPECT_TRUE(core::preload_fits(photo, 0, 0, photo));
    EXPECT_TRUE(core::preload_fits(photo, 1, photo, photo));
    EXPECT_FALSE(core::preload_fits(photo, 2, 2 * photo, 1));  // a fourth picture
    EXPECT_TRUE(core::preload_fits(100 * MB, 1, 200 * MB, 212 * MB));
    EXPECT_FALSE(core::preload_fits(100 * MB, 1, 200 * MB, 212 * MB + 1));
    EXPECT_FALSE(core::preload_fits(0, 0, 0, UINT64_MAX));
    EXPECT_FALSE(core::preload_fits(UINT64_MAX - 1, 0, 0, 2));
}

}  // namespace
