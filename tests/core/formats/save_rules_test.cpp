// Mode rules before writing and the writable-format table.
#include "core/formats/save_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace core {
namespace {

using imaging::Mode;

struct RuleCase {
    const char* format;
    Mode mode;
    std::optional<Mode> expected;
};

TEST(SaveRules, ModeRules) {
    const RuleCase cases[] = {
        {"JPEG", Mode::RGBA, Mode::RGB},    {"BMP", Mode::LA, Mode::RGBA},
        {"JPEG", Mode::LA, Mode::L},        {"PNG", Mode::PA, Mode::RGBA},
        {"JPEG", Mode::PA, Mode::RGB},      {"TIFF", Mode::PA, std::nullopt},
        {"PNG", Mode::One, Mode::RGB},      {"TIFF", Mode::One, Mode::RGB},
        {"BMP", Mode::One, std::nullopt},   {"MSP", Mode::RGB, Mode::One},
        {"XBM", Mode::One, Mode::One},      {"BLP", Mode::RGBA, Mode::P},
        {"GIF", Mode::CMYK, Mode::RGB},     {"QOI", Mode::L, Mode::RGB},
        {"JPEG", Mode::P, Mode::RGB},       {"PNG", Mode::RGBA, std::nullopt},
        {"JPEG", Mode::CMYK, std::nullopt}, {"PCX", Mode::LA, Mode::L},
        {"JXL", Mode::CMYK, Mode::RGB},     {"JXL", Mode::PA, Mode::RGBA},
        {"JXL", Mode::RGBA, std::nullopt},  {"JXL", Mode::LA, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(save_mode_for(c.format, c.mode), c.expected)
            << c.format << " " << imaging::mode_name(c.mode);
}

TEST(SaveRules, FormatTableIsSortedAndIndexed) {
    auto rows = formats_save();
    ASSERT_EQ(rows.size(), 26u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1].name, rows[i].name);
    EXPECT_EQ(save_filter_index("PNG"), 17);
    EXPECT_EQ(save_filter_index("JXL"), 13);
    EXPECT_EQ(save_filter_index("AVIF"), 1);
    EXPECT_EQ(save_filter_index("FOO"), 0);
    ASSERT_NE(find_save_format("JPEG"), nullptr);
    EXPECT_EQ(find_save_format("JPEG")->patterns.size(), 4u);
}

}  // namespace
}  // namespace core
