// velumo-convert's batch rules: wildcards, name patterns, requested sizes and filter names.
#include "core/formats/batch_convert.h"

#include <gtest/gtest.h>

#include "imaging/error.h"
#include "imaging/file_io.h"
#include "temp_path.h"

namespace {

namespace fs = std::filesystem;

TEST(BatchConvert, WildcardsMatchAsOnTheCommandLine) {
    struct Case {
        const char* pattern;
        const char* name;
        bool ignore_case;
        bool match;
    } cases[] = {
        {"*.png", "a.png", false, true},
        {"*.png", "a.PNG", false, false},
        {"*.png", "a.PNG", true, true},
        {"*.png", "a.png.bak", false, false},
        {"img??.jpg", "img01.jpg", false, true},
        {"img??.jpg", "img1.jpg", false, false},
        {"*", "", false, true},
        {"a*b*c", "aXXbYYc", false, true},
        {"a*b*c", "aXXbYY", false, false},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaa", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::wildcard_match(c.pattern, c.name, c.ignore_case), c.match)
            << c.pattern << " " << c.name;
}

TEST(BatchConvert, InputsExpandInNameOrderAndUnmatchedPatternsAreReported) {
    const fs::path dir = velumo_test::temp_path("batch_inputs");
    fs::create_directories(dir / "sub.png");  // a folder is never an input
    for (const char* name : {"b.png", "a.png", "c.jpg"})
        imaging::replace_file(dir / name, imaging::Bytes{1});
    std::vector<fs::path> unmatched;
    const std::vector<fs::path> files =
        core::expand_inputs({dir / "*.png", dir / "c.jpg", dir / "*.gif"}, false, unmatched);
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "a.png", dir / "b.png", dir / "c.jpg"}));
    EXPECT_EQ(unmatched, std::vector<fs::path>{dir / "*.gif"});
    fs::remove_all(dir);
}

TEST(BatchConvert, NamePatterns) {
    struct Case {
        const char* pattern;
        const char* name;
    } cases[] = {
        {"{name}.{ext}", "holiday.jpg"},       {"{name}_small.{ext}", "holiday_small.jpg"},
        {"photo-{n}.{ext}", "photo-7.jpg"},    {"{n:3}-{name}.{ext}", "007-holiday.jpg"},
        {"{{{name}}}.{ext}", "{holiday}.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::output_name(c.pattern, "holiday", "jpg", 7), c.name) << c.pattern;
    for (const char* bad :
         {"{nam}.{ext}", "{name", "name}", "{n:0}", "", "{name}/x.{ext}", "..\\{name}"})
        EXPECT_THROW(core::check_name_pattern(bad), imaging::Error) << bad;
}

TEST(BatchConvert, RequestedSizes) {
    struct Case {
        const char* text;
        bool fit;
        int width, height;  // of the picture
        core::PixelSize size;
    } cases[] = {
        {"800x600", false, 4000, 3000, {800, 600}},
        {"800x", false, 4000, 3000, {800, 600}},
        {"x300", false, 4000, 3000, {400, 300}},
        {"50%", false, 4001, 3001, {2001, 1501}},
        {"12.5%", false, 80, 8, {10, 1}},
        {"1%", false, 10, 10, {1, 1}},
        {"1000x1000", true, 4000, 3000, {1000, 750}},
        {"1000x500", true, 4000, 3000, {667, 500}},
        {"1000x1000", true, 100, 50, {1000, 500}},
        {"10x10", true, 1000, 1, {10, 1}},
    };
    for (const Case& c : cases) {
        auto request = c.fit ? core::parse_fit(c.text) : core::parse_resize(c.text);
        ASSERT_TRUE(request) << c.text;
        EXPECT_EQ(core::requested_size(*request, c.width, c.height), c.size) << c.text;
    }
    for (const char* bad : {"", "x", "800", "0x10", "-5x10", "10x10x", "0%", "%", "abc%"})
        EXPECT_FALSE(core::parse_resize(bad)) << bad;
    for (const char* bad : {"800x", "x600", "50%"})
        EXPECT_FALSE(core::parse_fit(bad)) << bad;
    EXPECT_THROW(core::requested_size(*core::parse_resize("1000000x1000000"), 10, 10),
                 imaging::Error);
}

TEST(BatchConvert, FilterNamesIgnoreCase) {
    EXPECT_EQ(core::resample_filter_index("lanczos"), 4);
    EXPECT_EQ(core::resample_filter_index("BICUBIC"), 0);
    EXPECT_FALSE(core::resample_filter_index("sinc"));
}

}  // namespace
