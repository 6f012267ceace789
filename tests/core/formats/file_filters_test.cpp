#include "core/formats/file_filters.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "imaging/codecs/registry.h"

using core::FileFilter;
using namespace std::string_literals;

namespace {

using Registry = std::vector<std::pair<std::string, std::string>>;

const Registry REGISTRY{
    {".png", "PNG"},      {".bmp", "BMP"}, {".eps", "EPS"},   {".apng", "PNG"}, {".jpg", "JPEG"},
    {".jp2", "JPEG2000"}, {".ps", "EPS"},  {".jpeg", "JPEG"}, {".qim", "QIM"},  {".cur", "CUR"},
};

TEST(FileFilters, OpenGroupsByFormatInNameOrder) {
    EXPECT_EQ(core::build_filter_open(REGISTRY, false),
              (std::vector<FileFilter>{
                  {"Supported Files", "*.bmp;*.cur;*.jpg;*.jpeg;*.jp2;*.png;*.apng;*.qim"},
                  {"BMP (*.bmp)", "*.bmp"},
                  {"CUR (*.cur)", "*.cur"},
                  {"JPEG (*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
                  {"JPEG2000 (*.jp2)", "*.jp2"},
                  {"PNG (*.png;*.apng)", "*.png;*.apng"},
                  {"QIM (*.qim)", "*.qim"},
              }));
}

TEST(FileFilters, OpenKeepsEpsWhenItCanBeRead) {
    const std::vector<FileFilter> lines = core::build_filter_open(REGISTRY, true);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].patterns, "*.bmp;*.cur;*.eps;*.ps;*.jpg;*.jpeg;*.jp2;*.png;*.apng;*.qim");
    EXPECT_EQ(lines[3], (FileFilter{"EPS (*.eps;*.ps)", "*.eps;*.ps"}));
}

TEST(FileFilters, OpenFromTheLibrarysRegistry) {
    imaging::register_extensions("ZZTEST", {".zzt", ".zzu"});
    const std::vector<FileFilter> lines = core::build_filter_open();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].name, "Supported Files");
    EXPECT_NE(lines[0].patterns.find("*.zzt;*.zzu"), std::string::npos);
    // The program's own readers by name, and every file, close the list.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 3], (FileFilter{"Raw pixel data (*.raw)", "*.raw"}));
    EXPECT_EQ(lines[lines.size() - 2], (FileFilter{"Text files (*.txt)", "*.txt"}));
    EXPECT_EQ(lines.back(), (FileFilter{"All files (*.*)", "*.*"}));
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), FileFilter{"ZZTEST (*.zzt;*.zzu)", "*.zzt;*.zzu"}),
        lines.end());
}

TEST(FileFilters, OpenListsHeifFilesAmongTheSupportedOnes) {
    const std::vector<FileFilter> lines = core::build_filter_open();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].patterns.find("*.heic;*.heif;*.hif"), std::string::npos);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        FileFilter{"HEIF (*.heic;*.heif;*.hif)", "*.heic;*.heif;*.hif"}),
              lines.end());
}

TEST(FileFilters, SaveListsTheWritableFormatsInFilterIndexOrder) {
    const std::vector<FileFilter> lines = core::build_filter_save();
    ASSERT_EQ(lines.size(), core::formats_save().size());
    EXPECT_EQ(lines[0], (FileFilter{"AVIF (*.avif;*.avifs)", "*.avif;*.avifs"}));
    for (const char* format : {"JPEG", "PNG", "QIM", "XBM"}) {
        const int index = core::save_filter_index(format);
        ASSERT_GT(index, 0) << format;
        EXPECT_EQ(lines[index - 1].name.rfind(std::string(format) + " (", 0), 0u) << format;
    }
    // A row with a name of its own: JPEG XL, written by the "JXL" encoder.
    EXPECT_EQ(lines[core::save_filter_index("JXL") - 1], (FileFilter{"JPEG XL (*.jxl)", "*.jxl"}));
}

TEST(FileFilters, DialogTextIsNulSeparatedWithAFinalNul) {
    const std::vector<FileFilter> lines{{"A (*.a)", "*.a"}, {"B (*.b;*.c)", "*.b;*.c"}};
    EXPECT_EQ(core::filter_text(lines), "A (*.a)\0*.a\0B (*.b;*.c)\0*.b;*.c\0\0"s);
    EXPECT_EQ(core::filter_text({}), std::string(1, '\0'));
}

}  // namespace
