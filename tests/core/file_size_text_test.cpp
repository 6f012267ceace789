#include "core/file_size_text.h"

#include <gtest/gtest.h>

namespace {

TEST(FileSizeText, PicksTheFirstUnitBelow1024) {
    struct Case {
        uint64_t n;
        const char* text;
    } cases[] = {
        {0, "0.00 B"},
        {1023, "1023.00 B"},
        {1024, "1.00 KiB"},
        {1536, "1.50 KiB"},
        {1048575, "1024.00 KiB"},  // rounds up in print but is still below 1024 KiB
        {1048576, "1.00 MiB"},
        {1073741824, "1.00 GiB"},
        {1099511627776ULL * 3, "3072.00 GiB"},  // no unit beyond GiB
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::format_filesize(c.n), c.text) << c.n;
}

TEST(FileSizeText, UsesTheGivenDecimalPoint) {
    EXPECT_EQ(core::format_filesize(1536, ","), "1,50 KiB");
}

TEST(FileSizeText, GroupsDigitsInThrees) {
    EXPECT_EQ(core::group_digits(0), "0");
    EXPECT_EQ(core::group_digits(999), "999");
    EXPECT_EQ(core::group_digits(1000), "1,000");
    EXPECT_EQ(core::group_digits(30000), "30,000");
    EXPECT_EQ(core::group_digits(1234567, "."), "1.234.567");
    EXPECT_EQ(core::group_digits(UINT64_MAX), "18,446,744,073,709,551,615");
}

}  // namespace
